// The colour scheme of a picture beside the picture itself: PictureColours
// and RenderFramePixels over the same sets at the same size. "Time" is
// wall-clock time for one set (the renderer uses several cores at this size,
// the scheme one); compare those.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Palette.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"

namespace {

struct TPaletteCase {
  const char *Name;
  uint8_t MinSources, MaxSources, SoftnessRange;
  uint64_t Seed;
};

constexpr int32_t Width = 3840, Height = 2160;
constexpr int SetCount = 8;

// The benchmark lambdas keep references to these entries and run long after registration, so the
// array must have static lifetime. The first case uses the same source settings, seed and frame
// size as the "uhd" case in RenderBench.cpp.
const TPaletteCase PaletteCases[] = {
    {"uhd", 15, 20, 2, 3003},
    {"uhd-dense", 50, 51, 255, 4004},
};

// One generator runs through all the sets, so each set depends on the draws before it. Both
// benchmarks of a case call this with the same seed before their timed loops, so they work on
// equal inputs and the drawing is not measured.
std::vector<TLightSourceSet> Sets(const TPaletteCase &c) {
  TSettings settings;
  settings.MinSources = c.MinSources;
  settings.MaxSources = c.MaxSources;
  settings.SoftnessRange = c.SoftnessRange;
  TRandom random(c.Seed);
  std::vector<TLightSourceSet> sets(SetCount);
  for (TLightSourceSet &set : sets) GenerateSources(settings, Width, Height, random, set);
  return sets;
}

void Colours(benchmark::State &state, const TPaletteCase &c) {
  const std::vector<TLightSourceSet> sets = Sets(c);
  size_t next = 0;
  for (auto _ : state) {
    TPalette palette = PictureColours(sets[next], Width, Height);
    benchmark::DoNotOptimize(palette);
    // One set per iteration, in rotation: after 10 iterations sets 0 and 1 have run twice and the
    // other six once.
    next = (next + 1) % sets.size();
  }
}

void Frame(benchmark::State &state, const TPaletteCase &c) {
  const std::vector<TLightSourceSet> sets = Sets(c);
  std::vector<uint32_t> pixels(size_t{Width} * Height);
  size_t next = 0;
  for (auto _ : state) {
    RenderFramePixels(sets[next], Width, Height, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    // Makes the compiler treat the pixel writes as seen, so it cannot drop them as dead stores.
    benchmark::ClobberMemory();
    next = (next + 1) % sets.size();
  }
}

// Registers during static initialisation, before the main in RenderBench.cpp runs the benchmarks;
// the bool exists only to give the lambda a place to run.
const bool Registered = [] {
  for (const TPaletteCase &c : PaletteCases) {
    const std::string name = c.Name;
    benchmark::RegisterBenchmark(("BM_PictureColours/" + name).c_str(),
                                 [&c](benchmark::State &s) { Colours(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PictureColoursFrame/" + name).c_str(),
                                 [&c](benchmark::State &s) { Frame(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
