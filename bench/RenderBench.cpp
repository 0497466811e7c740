// Frame rendering speed: the reference renderer, the fast renderer and, as
// the yardstick, one plain pass writing every pixel of the frame bitmap.
//
// Every benchmark of a case works through the same fixed source sets, all of
// them once per iteration. "Time" is wall-clock time per iteration (the fast
// renderer uses several cores on large frames); compare those.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/BitmapRenderer.h"
#include "pictures/FrameBitmap.h"
#include "settings/Settings.h"
#include "synthesis/DesignedSize.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"

namespace {

struct TBenchCase {
  const char *Name;
  int32_t Width, Height;  // window and bitmap
  uint8_t MinSources, MaxSources, SoftnessRange;
  int SetCount;
  uint64_t Seed;
};

const TBenchCase BenchCases[] = {
    {"default", DesignedWidth, DesignedHeight, 15, 20, 2, 6, 1001},
    {"dense", DesignedWidth, DesignedHeight, 50, 51, 255, 6, 2002},
    {"uhd", 3840, 2160, 15, 20, 2, 3, 3003},
};

std::vector<TLightSourceSet> SourceSets(const TBenchCase &c) {
  TSettings settings;
  settings.MinSources = c.MinSources;
  settings.MaxSources = c.MaxSources;
  settings.SoftnessRange = c.SoftnessRange;
  TRandom random(c.Seed);
  std::vector<TLightSourceSet> sets(static_cast<size_t>(c.SetCount));
  for (TLightSourceSet &set : sets) GenerateSources(settings, c.Width, c.Height, random, set);
  return sets;
}

TFrameBitmap DisplayBitmap(const TBenchCase &c) {
  TFrameBitmap bitmap;
  bitmap.SetWidth(c.Width);
  bitmap.SetHeight(c.Height);
  return bitmap;
}

void Render(benchmark::State &state, const TBenchCase &c,
            void (*render)(const TLightSourceSet &, TFrameBitmap &)) {
  const std::vector<TLightSourceSet> sets = SourceSets(c);
  TFrameBitmap bitmap = DisplayBitmap(c);
  for (auto _ : state) {
    for (const TLightSourceSet &set : sets) render(set, bitmap);
    benchmark::DoNotOptimize(bitmap.Pixel(0, 0));
    benchmark::ClobberMemory();
  }
}

// As many frames as the renderers draw per iteration, each a plain pass of
// SetRow over every row from a ready buffer of different colours.
void Fill(benchmark::State &state, const TBenchCase &c) {
  TFrameBitmap bitmap = DisplayBitmap(c);
  const auto width = static_cast<size_t>(c.Width);
  std::vector<uint32_t> pixels(width * static_cast<size_t>(c.Height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  for (auto _ : state) {
    for (int frame = 0; frame < c.SetCount; ++frame)
      for (int y = 0; y < c.Height; ++y) bitmap.SetRow(y, pixels.data() + static_cast<size_t>(y) * width);
    benchmark::DoNotOptimize(bitmap.Pixel(0, 0));
    benchmark::ClobberMemory();
  }
}

void RegisterAll() {
  for (const TBenchCase &c : BenchCases) {
    const std::string name = c.Name;
    // The reference needs seconds per iteration; a first iteration longer
    // than the minimum time is the only one.
    benchmark::RegisterBenchmark(("BM_RenderReference/" + name).c_str(), [&c](benchmark::State &s) {
      Render(s, c, RenderReference);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_RenderFrame/" + name).c_str(), [&c](benchmark::State &s) {
      Render(s, c, RenderFrame);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_FillFrame/" + name).c_str(), [&c](benchmark::State &s) {
      Fill(s, c);
    })->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char **argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
