// A crossfade frame on one core: blending two 3840x2160 frames into a third
// (two frames read, one written) beside copying one frame (one read, one
// written), the cheapest pass that puts a frame in place.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "synthesis/FrameBlend.h"

namespace {

constexpr size_t Width = 3840, Height = 2160;

std::vector<uint32_t> Frame(uint32_t seed) {
  std::vector<uint32_t> frame(Width * Height);
  for (size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint32_t>((i * 2654435761u) ^ seed) & 0xFFFFFF;
  return frame;
}

void BM_FadeFrame4K(benchmark::State &state) {
  const std::vector<uint32_t> older = Frame(1), newer = Frame(2);
  std::vector<uint32_t> out(Width * Height);
  uint32_t weight = 0;
  for (auto _ : state) {
    BlendFrames(older.data(), newer.data(), out.data(), out.size(), weight);
    weight = (weight + 7) % (FadeSteps + 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size() * 4));
}

void BM_CopyFrame4K(benchmark::State &state) {
  const std::vector<uint32_t> source = Frame(1);
  std::vector<uint32_t> out(Width * Height);
  for (auto _ : state) {
    std::memcpy(out.data(), source.data(), out.size() * sizeof(uint32_t));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size() * 4));
}

}  // namespace

BENCHMARK(BM_FadeFrame4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFrame4K)->Unit(benchmark::kMillisecond);
