// The fast renderer's vector kernels, compiled for every instruction set
// Highway supports; the best one for the running processor is picked at run
// time. The planning (FastRenderer.cpp) hands them one row at a time.
//
// Why a ring term here rounds as the reference's does:
// - In the ring e^(k*d2) = e^(k*dx^2) * e^(k*dy^2): one table of column weights
//   per source and one weight per row, so a pixel costs a multiplication.
//   Both weights are computed in double precision (wherever a term can round
//   to anything but 0 their arguments are at most ln(2 * 255) < 6.3 in
//   magnitude, so each is within 1.2e-15 relative of the exact value) and
//   stored in single precision. Storing the two weights, their product and
//   the product with the colour weight each round by at most 2^-24 relative:
//   together under 2.39e-7, so the scaled weight is within 6.1e-5 of the
//   reference's extended-precision value (at most 255).
// - A term whose single-precision scaled weight lies within
//   SingleRoundingGuard (1e-4) of a half is computed again in double
//   precision from one exponential of k*d2 (within 1.3e-12 after scaling),
//   and one still within RoundingGuard (1e-7) of a half exactly as the
//   reference computes it (SourceTerm). Every other term rounds as the
//   reference's does.
// - Weights below WeightFloor are stored as 0, so no product is subnormal;
//   their terms round to 0 in the reference as well.
// - Terms are never negative, so a channel's clipped running sum equals
//   min(255, sum of its rounded terms), in any order: the kernels add a row's
//   terms up unclipped, exactly (whole numbers below 2^24), and clip once.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "synthesis/FastRenderShared.h"
#include "synthesis/FastRenderer.h"
#include "synthesis/Renderer.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "synthesis/FastRenderKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// After foreach_target.h, which includes this file once per target.
#include <hwy/highway.h>

#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace fast_render {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The most lanes of this target's vectors.
constexpr size_t MaxDoubleLanes = HWY_MAX_BYTES / sizeof(double);
constexpr size_t MaxFloatLanes = HWY_MAX_BYTES / sizeof(float);
static_assert(MaxFloatLanes <= Padding);

void ExpArray(const double *in, double *out, size_t count) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) hn::StoreU(hn::Exp(d, hn::LoadU(d, in + i)), d, out + i);
  if (i == count) return;
  HWY_ALIGN double tail[MaxDoubleLanes] = {};
  std::memcpy(tail, in + i, (count - i) * sizeof(double));
  hn::Store(hn::Exp(d, hn::Load(d, tail)), d, tail);
  std::memcpy(out + i, tail, (count - i) * sizeof(double));
}

// The terms of one pixel whose single-precision estimate came too near a
// half: again in double precision, and where that is too near one as well,
// exactly as the reference computes them.
void CheckedTerms(const TRowJob &job, const TRingSpan &span, int32_t x, float *terms) {
  const auto dx = static_cast<double>(int64_t{x} - span.CentreX);
  const double weight = std::exp(span.Falloff * (dx * dx + span.RowSquare));
  for (int c = 0; c < ChannelCount; ++c) {
    const double scaled = weight * static_cast<double>(span.Colour[c]);
    const double nearest = std::floor(scaled + 0.5);
    terms[c] = std::fabs(scaled - nearest) < 0.5 - RoundingGuard
                   ? static_cast<float>(nearest)
                   : static_cast<float>(SourceTerm(*job.Set, span.Source, c + 1, x, job.Row));
  }
}

// Adds one source's rounded terms for columns first..end-1 to the sums of the
// chunk that starts at column chunkStart; or, when `start`, sets those sums to
// the row's base plus the terms.
template <bool start>
void AddRing(const TRowJob &job, const TRingSpan &span, int32_t first, int32_t end, int32_t chunkStart) {
  const hn::ScalableTag<float> d;
  using TVector = hn::Vec<decltype(d)>;
  const size_t lanes = hn::Lanes(d);
  const auto rowWeight = hn::Set(d, span.RowWeight);
  const auto nearHalf = hn::Set(d, 0.5f - SingleRoundingGuard);
  TVector colour[ChannelCount], base[ChannelCount];
  float *sum[ChannelCount];
  for (int c = 0; c < ChannelCount; ++c) {
    colour[c] = hn::Set(d, span.Colour[c]);
    base[c] = hn::Set(d, job.Base[c]);
    sum[c] = job.Sums[c] + (first - chunkStart);
  }
  const float *columnWeight = span.ColumnWeight + (first - span.FirstColumn);
  const auto count = static_cast<size_t>(end - first);

  // Adds the terms of columns first+i.. for the weights of a whole vector.
  const auto addTerms = [&](size_t i, TVector weight) HWY_ATTR {
    TVector term[ChannelCount];
    auto worst = hn::Zero(d);  // the largest distance of a scaled weight to its term
    for (int c = 0; c < ChannelCount; ++c) {
      const auto scaled = hn::Mul(weight, colour[c]);
      term[c] = hn::Round(scaled);
      worst = hn::Max(worst, hn::Abs(hn::Sub(scaled, term[c])));
    }
    if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Ge(worst, nearHalf)))) {
      HWY_ALIGN float checked[ChannelCount][MaxFloatLanes];
      HWY_ALIGN float distance[MaxFloatLanes];
      for (int c = 0; c < ChannelCount; ++c) hn::Store(term[c], d, checked[c]);
      hn::Store(worst, d, distance);
      const size_t valid = std::min(lanes, count - i);
      for (size_t j = 0; j < valid; ++j) {
        if (distance[j] < 0.5f - SingleRoundingGuard) continue;
        float terms[ChannelCount];
        CheckedTerms(job, span, first + static_cast<int32_t>(i + j), terms);
        for (int c = 0; c < ChannelCount; ++c) checked[c][j] = terms[c];
      }
      for (int c = 0; c < ChannelCount; ++c) term[c] = hn::Load(d, checked[c]);
    }
    for (int c = 0; c < ChannelCount; ++c)
      hn::StoreU(hn::Add(start ? base[c] : hn::LoadU(d, sum[c] + i), term[c]), d, sum[c] + i);
  };

  size_t i = 0;
  for (; i + lanes <= count; i += lanes) addTerms(i, hn::Mul(hn::LoadU(d, columnWeight + i), rowWeight));
  // Lanes past the span get weight 0: terms 0, never near a half.
  if (i < count)
    addTerms(
        i, hn::IfThenElseZero(hn::FirstN(d, count - i), hn::Mul(hn::LoadU(d, columnWeight + i), rowWeight)));
}

// Sets the sums of the chunk's `count` columns to the row's base.
void StartChunk(const TRowJob &job, size_t count) {
  const hn::ScalableTag<float> d;
  const size_t lanes = hn::Lanes(d);
  for (int c = 0; c < ChannelCount; ++c) {
    const auto base = hn::Set(d, job.Base[c]);
    for (size_t i = 0; i < count; i += lanes) hn::StoreU(base, d, job.Sums[c] + i);
  }
}

// Clips each channel of columns chunkStart..chunkStart+count-1 to 255 and
// writes the pixels 0x00RRGGBB.
void PackChunk(const TRowJob &job, int32_t chunkStart, size_t count) {
  const hn::ScalableTag<float> d;
  const hn::RebindToSigned<decltype(d)> di;
  const size_t lanes = hn::Lanes(d);
  const auto channelMax = hn::Set(d, static_cast<float>(ChannelMax));
  const auto redScale = hn::Set(d, 65536.0f);
  const auto greenScale = hn::Set(d, 256.0f);
  uint32_t *out = job.Out + chunkStart;
  auto *outLanes = reinterpret_cast<int32_t *>(out);

  // The pixels of columns i.. for a whole vector.
  const auto pack = [&](size_t i) HWY_ATTR {
    hn::Vec<decltype(d)> value[ChannelCount];
    for (int c = 0; c < ChannelCount; ++c) {
      value[c] = hn::LoadU(d, job.Sums[c] + i);
      if (job.Extra[c] != nullptr) value[c] = hn::Add(value[c], hn::LoadU(d, job.Extra[c] + chunkStart + i));
      value[c] = hn::Min(value[c], channelMax);
    }
    // Whole numbers up to 2^24 - 1: exact in single precision.
    return hn::ConvertTo(di, hn::MulAdd(value[0], redScale, hn::MulAdd(value[1], greenScale, value[2])));
  };
  // The first `part` pixels of the vector at column i, through a small buffer.
  HWY_ALIGN int32_t partial[MaxFloatLanes];
  const auto writePart = [&](size_t i, size_t part) HWY_ATTR {
    hn::Store(pack(i), di, partial);
    for (size_t j = 0; j < part; ++j) out[i + j] = static_cast<uint32_t>(partial[j]);
  };

  size_t i = 0;
  if (job.StreamOut) {
    // Streamed stores need vector-aligned places: the columns before the
    // first such place go the ordinary way.
    const size_t vectorBytes = lanes * sizeof(int32_t);
    const size_t misalignment = reinterpret_cast<uintptr_t>(out) % vectorBytes;
    const size_t head =
        std::min(count, misalignment == 0 ? 0 : (vectorBytes - misalignment) / sizeof(int32_t));
    if (head > 0) writePart(0, head);
    for (i = head; i + lanes <= count; i += lanes) hn::Stream(pack(i), di, outLanes + i);
  } else {
    for (; i + lanes <= count; i += lanes) hn::StoreU(pack(i), di, outLanes + i);
  }
  if (i < count) writePart(i, count - i);
}

// Sums and writes one row, a chunk of columns at a time. A chunk's sums
// start with the first source whose span covers the whole chunk (the broad
// glows cover whole rows), or else with the row's base alone. Lanes past a
// span add 0, and columns past the chunk are never packed.
void RenderRow(const TRowJob &job) {
  for (int32_t chunkStart = 0; chunkStart < job.Width; chunkStart += ChunkColumns) {
    const int32_t chunkEnd = std::min(job.Width, chunkStart + ChunkColumns);
    size_t covering = job.SpanCount;
    for (size_t s = 0; s < job.SpanCount && covering == job.SpanCount; ++s)
      if (job.Spans[s].FirstColumn <= chunkStart && job.Spans[s].EndColumn >= chunkEnd) covering = s;
    if (covering < job.SpanCount)
      AddRing<true>(job, job.Spans[covering], chunkStart, chunkEnd, chunkStart);
    else
      StartChunk(job, static_cast<size_t>(chunkEnd - chunkStart));
    for (size_t s = 0; s < job.SpanCount; ++s) {
      if (s == covering) continue;
      const TRingSpan &span = job.Spans[s];
      const int32_t first = std::max(span.FirstColumn, chunkStart);
      const int32_t end = std::min(span.EndColumn, chunkEnd);
      if (first < end) AddRing<false>(job, span, first, end, chunkStart);
    }
    PackChunk(job, chunkStart, static_cast<size_t>(chunkEnd - chunkStart));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace fast_render
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace fast_render {

HWY_EXPORT(ExpArray);
HWY_EXPORT(RenderRow);

void DispatchExpArray(const double *in, double *out, size_t count) {
  HWY_DYNAMIC_DISPATCH(ExpArray)(in, out, count);
}

void DispatchRenderRow(const TRowJob &job) { HWY_DYNAMIC_DISPATCH(RenderRow)(job); }

}  // namespace fast_render

void FastExp(const double *in, double *out, size_t count) { fast_render::DispatchExpArray(in, out, count); }

#endif  // HWY_ONCE
