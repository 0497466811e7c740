// The crossfade's vector code, compiled for every instruction set Highway
// supports; the best one for the running processor is picked at run time.
//
// A byte's blend, old·(256 - w) + new·w + 128, is at most 255·256 + 128 and
// fits 16 bits, so the bytes are widened to 16-bit lanes, blended exactly and
// narrowed back: the same integers the scalar definition gives.

#include "synthesis/FrameBlend.h"

#include <algorithm>
#include <cmath>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synthesis/FrameBlend.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// After foreach_target.h, which includes this file once per target.
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace frame_blend {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void BlendBytes(const uint8_t *older, const uint8_t *newer, uint8_t *out, size_t count, uint32_t weight) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;  // as many bytes as 16-bit lanes
  const hn::RebindToSigned<decltype(d16)> di16;
  const size_t lanes = hn::Lanes(d16);
  const auto newWeight = hn::Set(d16, static_cast<uint16_t>(weight));
  const auto oldWeight = hn::Set(d16, static_cast<uint16_t>(FadeSteps - weight));
  const auto half = hn::Set(d16, static_cast<uint16_t>(FadeSteps / 2));
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto o = hn::PromoteTo(d16, hn::LoadU(d8, older + i));
    const auto n = hn::PromoteTo(d16, hn::LoadU(d8, newer + i));
    const auto sum = hn::Add(hn::Add(hn::Mul(o, oldWeight), hn::Mul(n, newWeight)), half);
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, hn::ShiftRight<8>(sum))), d8, out + i);
  }
  for (; i < count; ++i)
    out[i] = static_cast<uint8_t>((older[i] * (FadeSteps - weight) + newer[i] * weight + FadeSteps / 2) >> 8);
}

}  // namespace HWY_NAMESPACE
}  // namespace frame_blend
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace frame_blend {
HWY_EXPORT(BlendBytes);
}  // namespace frame_blend

uint32_t FadeWeight(double t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return FadeSteps;
  return static_cast<uint32_t>(std::lround(t * FadeSteps));
}

uint32_t BlendPixel(uint32_t older, uint32_t newer, uint32_t weight) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t o = (older >> shift) & 0xFF;
    const uint32_t n = (newer >> shift) & 0xFF;
    out |= ((o * (FadeSteps - weight) + n * weight + FadeSteps / 2) / FadeSteps) << shift;
  }
  return out;
}

void BlendFrames(const uint32_t *older, const uint32_t *newer, uint32_t *out, size_t count, uint32_t weight) {
  weight = std::min(weight, FadeSteps);
  HWY_DYNAMIC_DISPATCH(frame_blend::BlendBytes)
  (reinterpret_cast<const uint8_t *>(older), reinterpret_cast<const uint8_t *>(newer),
   reinterpret_cast<uint8_t *>(out), count * sizeof(uint32_t), weight);
}

#endif  // HWY_ONCE
