// The fast renderer's vector kernels, compiled for every instruction set
// Highway supports; the best one for the running processor is picked at run
// time. The planning (FastRenderer.cpp) hands them one row at a time.
//
// Why a ring term here rounds as the reference's does:
// - In the ring e^(k*d2) = e^(k*dx^2) * e^(k*dy^2): one table of column weights
//   per source and one weight per row, so a pixel costs a multiplication. The
//   double-precision result differs from the reference's extended-precision
//   one by a few units in the last place: wherever a term can round to
//   anything but 0, both arguments are at most ln(2 * 255) < 6.3 in magnitude,
//   so their roundings, the two exponentials (at most 4 units each) and the
//   two products stay below 5e-15 relative, about 1.2e-12 after scaling by
//   the colour weight. A term whose scaled weight lies within RoundingGuard
//   (1e-7) of a half is computed again exactly as the reference computes it
//   (SourceTerm); every other one rounds as the reference's does.
// - Terms are never negative, so a channel's clipped running sum equals
//   min(255, sum of its rounded terms), in any order: the kernels add a row's
//   terms up unclipped and clip once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FastRenderShared.h"
#include "FastRenderer.h"
#include "Renderer.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "FastRenderKernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// After foreach_target.h, which includes this file once per target.
#include <hwy/highway.h>

#include <hwy/contrib/math/math-inl.h>

HWY_BEFORE_NAMESPACE();
namespace fast_render {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The most double lanes of this target's vectors.
constexpr size_t MaxDoubleLanes = HWY_MAX_BYTES / sizeof(double);
static_assert(MaxDoubleLanes <= Padding);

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

// The reference's terms for all three channels at one pixel.
void ExactTerms(const TRowJob &job, const TRingSpan &span, int32_t x, double *terms) {
  for (int c = 0; c < ChannelCount; ++c) terms[c] = SourceTerm(*job.Set, span.Source, c + 1, x, job.Row);
}

// Adds one source's rounded terms for columns first..end-1 to the sums of the
// chunk that starts at column chunkStart.
void AddRing(const TRowJob &job, const TRingSpan &span, int32_t first, int32_t end, int32_t chunkStart) {
  const hn::ScalableTag<double> d;
  const size_t lanes = hn::Lanes(d);
  const auto rowWeight = hn::Set(d, span.RowWeight);
  const auto nearHalf = hn::Set(d, 0.5 - RoundingGuard);
  decltype(hn::Zero(d)) colour[ChannelCount];
  double *sum[ChannelCount];
  for (int c = 0; c < ChannelCount; ++c) {
    colour[c] = hn::Set(d, span.Colour[c]);
    sum[c] = job.Sums[c] + (first - chunkStart);
  }
  const double *columnWeight = span.ColumnWeight + (first - span.FirstColumn);
  const auto count = static_cast<size_t>(end - first);

  for (size_t i = 0; i < count; i += lanes) {
    // Lanes past the span get weight 0: terms 0, never near a half.
    const auto inSpan = hn::FirstN(d, count - i);
    const auto weight = hn::IfThenElseZero(inSpan, hn::Mul(hn::LoadU(d, columnWeight + i), rowWeight));
    decltype(hn::Zero(d)) term[ChannelCount];
    auto doubtful = hn::FirstN(d, 0);  // none yet
    for (int c = 0; c < ChannelCount; ++c) {
      const auto scaled = hn::Mul(weight, colour[c]);
      term[c] = hn::Round(scaled);
      doubtful = hn::Or(doubtful, hn::Ge(hn::Abs(hn::Sub(scaled, term[c])), nearHalf));
    }
    if (HWY_UNLIKELY(!hn::AllFalse(d, doubtful))) {
      HWY_ALIGN double exact[ChannelCount][MaxDoubleLanes];
      for (int c = 0; c < ChannelCount; ++c) hn::Store(term[c], d, exact[c]);
      const size_t valid = std::min(lanes, count - i);
      for (size_t j = 0; j < valid; ++j) {
        double terms[ChannelCount];
        ExactTerms(job, span, first + static_cast<int32_t>(i + j), terms);
        for (int c = 0; c < ChannelCount; ++c) exact[c][j] = terms[c];
      }
      for (int c = 0; c < ChannelCount; ++c) term[c] = hn::Load(d, exact[c]);
    }
    for (int c = 0; c < ChannelCount; ++c)
      hn::StoreU(hn::Add(hn::LoadU(d, sum[c] + i), term[c]), d, sum[c] + i);
  }
}

// Clips each channel of columns chunkStart..chunkStart+count-1 to 255 and
// writes the pixels 0x00RRGGBB. Leaves the sums at 0 for the next chunk.
void PackChunk(const TRowJob &job, int32_t chunkStart, size_t count) {
  const hn::ScalableTag<double> d;
  const hn::Rebind<int32_t, decltype(d)> di;
  const size_t lanes = hn::Lanes(d);
  const auto channelMax = hn::Set(d, ChannelMax);
  const auto redScale = hn::Set(d, 65536.0);
  const auto greenScale = hn::Set(d, 256.0);
  decltype(hn::Zero(d)) base[ChannelCount];
  for (int c = 0; c < ChannelCount; ++c) base[c] = hn::Set(d, job.Base[c]);
  uint32_t *out = job.Out + chunkStart;
  // Whole vectors into the caller's buffer, the rest through a small one.
  HWY_ALIGN int32_t tail[MaxDoubleLanes];
  for (size_t i = 0; i < count; i += lanes) {
    decltype(hn::Zero(d)) value[ChannelCount];
    for (int c = 0; c < ChannelCount; ++c) {
      value[c] = hn::Add(hn::LoadU(d, job.Sums[c] + i), base[c]);
      hn::StoreU(hn::Zero(d), d, job.Sums[c] + i);
      if (job.Extra[c] != nullptr) value[c] = hn::Add(value[c], hn::LoadU(d, job.Extra[c] + chunkStart + i));
      value[c] = hn::Min(value[c], channelMax);
    }
    const auto pixel = hn::MulAdd(value[0], redScale, hn::MulAdd(value[1], greenScale, value[2]));
    const auto packed = hn::DemoteTo(di, pixel);
    if (i + lanes <= count) {
      hn::StoreU(packed, di, reinterpret_cast<int32_t *>(out + i));
    } else {
      hn::Store(packed, di, tail);
      for (size_t j = 0; i + j < count; ++j) out[i + j] = static_cast<uint32_t>(tail[j]);
    }
  }
}

// Sums and writes one row, a chunk of columns at a time. The sums are 0 on
// entry: only the columns of a chunk ever receive terms other than 0 (lanes
// past a span add 0), and packing a chunk clears them.
void RenderRow(const TRowJob &job) {
  for (int32_t chunkStart = 0; chunkStart < job.Width; chunkStart += ChunkColumns) {
    const int32_t chunkEnd = std::min(job.Width, chunkStart + ChunkColumns);
    for (size_t s = 0; s < job.SpanCount; ++s) {
      const TRingSpan &span = job.Spans[s];
      const int32_t first = std::max(span.FirstColumn, chunkStart);
      const int32_t end = std::min(span.EndColumn, chunkEnd);
      if (first < end) AddRing(job, span, first, end, chunkStart);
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
