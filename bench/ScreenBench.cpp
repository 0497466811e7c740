// Frames at screen sizes, as chromulet-saver makes them: the fast renderer
// into a frame buffer of 3840x2160 and 7680x4320 pixels, next to fill passes
// of the same size, each on one core and on all cores:
//   BM_ScreenFill        writes every pixel of a plain buffer once, the
//                        cheapest possible pass over the screen
//   BM_ScreenFillBitmap  one plain pass of SetRow over a frame bitmap of the
//                        same size, as BM_FillFrame measures at the window's
//                        size (one core only: the bitmap is one object)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pictures/FrameBitmap.h"
#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"

namespace {

struct TScreen {
  const char *Name;
  int Width, Height;
};

const TScreen Screens[] = {{"3840x2160", 3840, 2160}, {"7680x4320", 7680, 4320}};

// The renderer's worker counts: one core, and 0 for all of them.
const unsigned WorkerCounts[] = {1, 0};

constexpr int SetsPerIteration = 2;
constexpr uint64_t SetSeed = 4004;

std::vector<TLightSourceSet> SourceSets(const TScreen &screen) {
  TRandom random(SetSeed);
  std::vector<TLightSourceSet> sets(SetsPerIteration);
  for (TLightSourceSet &set : sets) GenerateSources(TSettings{}, screen.Width, screen.Height, random, set);
  return sets;
}

std::unique_ptr<uint32_t[]> FrameBuffer(const TScreen &screen) {
  return std::make_unique<uint32_t[]>(static_cast<size_t>(screen.Width) * static_cast<size_t>(screen.Height));
}

void Frame(benchmark::State &state, const TScreen &screen, unsigned workers) {
  const std::vector<TLightSourceSet> sets = SourceSets(screen);
  const std::unique_ptr<uint32_t[]> pixels = FrameBuffer(screen);
  for (auto _ : state) {
    for (const TLightSourceSet &set : sets)
      RenderFramePixels(set, screen.Width, screen.Height, pixels.get(), workers);
    benchmark::DoNotOptimize(pixels[0]);
    benchmark::ClobberMemory();
  }
}

// Rows first..last of a colour that changes from pixel to pixel.
void FillRows(uint32_t *pixels, int width, int first, int last) {
  for (int y = first; y < last; ++y) {
    uint32_t *row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x)
      row[x] = (static_cast<uint32_t>(x) * 0x010203u + static_cast<uint32_t>(y) * 0x030201u) & 0xFFFFFFu;
  }
}

// As many passes per iteration as frames, over bands of rows, one band per
// worker as the renderer splits its work.
void Fill(benchmark::State &state, const TScreen &screen, unsigned workers) {
  const std::unique_ptr<uint32_t[]> pixels = FrameBuffer(screen);
  const unsigned threads = workers == 0 ? std::max(1u, std::thread::hardware_concurrency()) : workers;
  const int band = (screen.Height + static_cast<int>(threads) - 1) / static_cast<int>(threads);
  for (auto _ : state) {
    for (int frame = 0; frame < SetsPerIteration; ++frame) {
      std::vector<std::thread> helpers;
      for (unsigned t = 1; t < threads; ++t) {
        const int first = static_cast<int>(t) * band;
        helpers.emplace_back(FillRows, pixels.get(), screen.Width, first,
                             std::min(screen.Height, first + band));
      }
      FillRows(pixels.get(), screen.Width, 0, std::min(screen.Height, band));
      for (std::thread &helper : helpers) helper.join();
    }
    benchmark::DoNotOptimize(pixels[0]);
    benchmark::ClobberMemory();
  }
}

void FillBitmap(benchmark::State &state, const TScreen &screen) {
  TFrameBitmap bitmap;
  bitmap.SetWidth(screen.Width);
  bitmap.SetHeight(screen.Height);
  const std::unique_ptr<uint32_t[]> pixels = FrameBuffer(screen);
  FillRows(pixels.get(), screen.Width, 0, screen.Height);
  for (auto _ : state) {
    for (int frame = 0; frame < SetsPerIteration; ++frame)
      for (int y = 0; y < screen.Height; ++y)
        bitmap.SetRow(y, pixels.get() + static_cast<size_t>(y) * static_cast<size_t>(screen.Width));
    benchmark::DoNotOptimize(bitmap.Pixel(0, 0));
    benchmark::ClobberMemory();
  }
}

std::string CoresName(unsigned workers) { return workers == 0 ? "all-cores" : "one-core"; }

const bool Registered = [] {
  for (const TScreen &screen : Screens) {
    benchmark::RegisterBenchmark(("BM_ScreenFillBitmap/" + std::string(screen.Name) + "/one-core").c_str(),
                                 [&screen](benchmark::State &s) { FillBitmap(s, screen); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (const unsigned workers : WorkerCounts) {
      const std::string suffix = std::string(screen.Name) + "/" + CoresName(workers);
      benchmark::RegisterBenchmark(("BM_ScreenFrame/" + suffix).c_str(),
                                   [&screen, workers](benchmark::State &s) { Frame(s, screen, workers); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("BM_ScreenFill/" + suffix).c_str(),
                                   [&screen, workers](benchmark::State &s) { Fill(s, screen, workers); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();
}  // namespace
