#pragma once
// What the fast renderer's two halves share: the planning and the splitting
// over cores (FastRenderer.cpp) hand rows to the vector kernels
// (FastRenderKernels.cpp) as TRowJob.

#include <cstddef>
#include <cstdint>

#include "synthesis/LightSources.h"

namespace fast_render {

constexpr int ChannelCount = 3;
constexpr double ChannelMax = 255.0;

// Every table and sum buffer has this many spare entries past its end, so the
// vector loops may read and write whole vectors at the end of a span.
constexpr size_t Padding = 16;
// Rows are summed in pieces of this many columns, which stay in the L1 cache.
constexpr int32_t ChunkColumns = 512;

// Ring terms are first estimated in single precision. The estimate of a
// scaled weight w * colour differs from the reference's extended-precision
// value by at most 6.1e-5 (see FastRenderKernels.cpp); one whose distance to
// the nearest integer is at least 0.5 - SingleRoundingGuard may lie on either
// side of the half the reference's value lies on, and is computed again in
// double precision.
constexpr float SingleRoundingGuard = 1e-4f;
// The same in double precision, where the estimate is within 1.3e-12: a term
// this near a half is computed exactly as the reference computes it.
constexpr double RoundingGuard = 1e-7;
// Weights below this are stored as 0: their terms are 0 in any case, and the
// product of two weights the tables do hold is never subnormal in single
// precision.
constexpr double WeightFloor = 1e-18;

// The part of one row that one source's ring covers.
struct TRingSpan {
  const float *ColumnWeight;  // e^(k*dx^2), from the span's first column on
  float RowWeight;            // e^(k*dy^2)
  float Colour[ChannelCount];
  int32_t FirstColumn, EndColumn;
  int Source;
  // For the terms computed again in double precision.
  double Falloff;
  double RowSquare;  // dy^2
  int64_t CentreX;
};

// Everything needed to finish one row of the frame. Channel values are whole
// numbers of at most 50 * 255, exact in single precision.
struct TRowJob {
  const TLightSourceSet *Set;
  int32_t Row;
  int32_t Width;
  const TRingSpan *Spans;
  size_t SpanCount;
  float Base[ChannelCount];          // added to every pixel of the row
  const float *Extra[ChannelCount];  // per-pixel additions, or null
  float *Sums[ChannelCount];         // ChunkColumns + Padding entries each
  uint32_t *Out;
  // Write the row around the caches: for frames far larger than they are.
  bool StreamOut;
};

// The vector kernels, each in the best code for the running processor.

// out[i] = e^in[i] (FastExp).
void DispatchExpArray(const double *in, double *out, size_t count);

// Sums and writes one row, using the sums as scratch space.
void DispatchRenderRow(const TRowJob &job);

}  // namespace fast_render
