// chromulet-render's picture files: encoding one 3840x2160 picture as BMP and
// as PNG (libspng at several zlib levels and row-filter choices, and Qt's
// image writer over libpng at several qualities), and whole 4K pictures per
// second as the tool makes them in a batch. Run beside BM_RenderFrame/uhd
// (same program): --benchmark_filter='uhd|Encode|Batch'.
//
// The "bytes" counter is the size of one encoded picture.

#include <benchmark/benchmark.h>
#include <spng.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pictures/PictureFiles.h"
#include "pictures/PngFiles.h"
#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourcesFile.h"

namespace {

constexpr int Width = 3840, Height = 2160;
constexpr uint64_t Seed = 3003;
constexpr int BatchPictures = 4;

TLightSourceSet DrawSet(uint64_t seed) {
  TSettings settings;
  TRandom random(seed);
  TLightSourceSet set;
  GenerateSources(settings, Width, Height, random, set);
  return set;
}

const std::vector<uint32_t> &Pixels() {
  static const std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> p(static_cast<size_t>(Width) * Height);
    RenderFramePixels(DrawSet(Seed), Width, Height, p.data());
    return p;
  }();
  return pixels;
}

// Counts the bytes and keeps the last ones, as a file would take them.
class TCountingSink : public TPictureSink {
 public:
  void Write(std::string_view bytes) override {
    Total += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  size_t Total = 0;
};

void BM_EncodeBmp(benchmark::State &state) {
  const std::vector<uint32_t> &pixels = Pixels();
  size_t bytes = 0;
  for (auto _ : state) {
    TCountingSink sink;
    WriteBmp(pixels.data(), Width, Height, sink);
    bytes = sink.Total;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeBmp)->Name("BM_EncodeBmp/uhd")->Unit(benchmark::kMillisecond);

// The tool's PNG writer (libspng) with a zlib level, a choice of row
// filters (8 none, 16 sub, 32 up, 128 Paeth, 248 any, chosen per row) and a
// zlib strategy (0 default, 1 filtered, 3 run-length). The tool's own
// settings are 1/32/3.
void BM_EncodePngSpng(benchmark::State &state) {
  const std::vector<uint32_t> &pixels = Pixels();
  const TRecipe recipe{FormatSources(DrawSet(Seed)), Seed};
  const TPngSettings settings{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                              static_cast<int>(state.range(2))};
  size_t bytes = 0;
  for (auto _ : state) {
    TCountingSink sink;
    WritePng(pixels.data(), Width, Height, recipe, sink, settings);
    bytes = sink.Total;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngSpng)
    ->Name("BM_EncodePngSpng/uhd/level/filter/strategy")
    ->ArgsProduct({{1, 3, 6, 9}, {SPNG_FILTER_CHOICE_ALL}, {Z_DEFAULT_STRATEGY}})
    ->ArgsProduct({{1, 6},
                   {SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP, SPNG_FILTER_CHOICE_PAETH},
                   {Z_DEFAULT_STRATEGY}})
    ->ArgsProduct({{1}, {SPNG_FILTER_CHOICE_UP}, {Z_FILTERED}})
    ->ArgsProduct({{1}, {SPNG_FILTER_CHOICE_UP, SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL}, {Z_RLE}})
    ->Unit(benchmark::kMillisecond);

// Qt's image writer over libpng, the pixels wrapped without a copy; quality
// -1 is Qt's default.
void BM_EncodePngQt(benchmark::State &state) {
  const std::vector<uint32_t> &pixels = Pixels();
  const QImage image(reinterpret_cast<const uchar *>(pixels.data()), Width, Height, Width * 4,
                     QImage::Format_RGB32);
  const QString sources = QString::fromStdString(FormatSources(DrawSet(Seed)));
  size_t bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(static_cast<int>(state.range(0)));
    writer.setText(SourcesKeyword, sources);
    if (!writer.write(image)) state.SkipWithError("Qt could not write the PNG");
    bytes = static_cast<size_t>(buffer.size());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodePngQt)
    ->Name("BM_EncodePngQt/uhd/quality")
    ->Arg(-1)
    ->Arg(0)
    ->Arg(50)
    ->Arg(90)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

// Whole pictures as a batch makes them: draw, render, encode as PNG. Either
// one picture per core, each rendered by its own thread alone (the renderer's
// splitting off), or one picture at a time on all cores.
void RenderWithWorkers(const TLightSourceSet &set, uint32_t *out, bool ownThreadOnly) {
  RenderFramePixels(set, Width, Height, out, ownThreadOnly ? 1 : 0);
}

void MakePicture(uint64_t seed, std::vector<uint32_t> &pixels, bool ownThreadOnly) {
  const TLightSourceSet set = DrawSet(seed);
  RenderWithWorkers(set, pixels.data(), ownThreadOnly);
  TCountingSink sink;
  WritePng(pixels.data(), Width, Height, TRecipe{FormatSources(set), seed}, sink);
}

void BM_BatchPictures(benchmark::State &state) {
  const bool perCore = state.range(0) == 1;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    if (perCore) {
      std::atomic<int> next{0};
      std::vector<std::thread> threads;
      for (unsigned t = 0; t < cores; ++t)
        threads.emplace_back([&next] {
          std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
          for (int i = next++; i < BatchPictures; i = next++) MakePicture(Seed + i, pixels, true);
        });
      for (std::thread &thread : threads) thread.join();
    } else {
      std::vector<uint32_t> pixels(static_cast<size_t>(Width) * Height);
      for (int i = 0; i < BatchPictures; ++i) MakePicture(Seed + i, pixels, false);
    }
  }
  state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * BatchPictures,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchPictures)
    ->Name("BM_BatchPictures/uhd/per_core")
    ->Arg(1)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
