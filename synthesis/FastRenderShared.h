#pragma once
// What the fast renderer's two halves share: the planning and the splitting
// over cores (FastRenderer.cpp) hand rows to the vector kernels
// (FastRenderKernels.cpp) as TRowJob.

#include <cstddef>
#include <cstdint>

#include "LightSources.h"

namespace fast_render {

constexpr int ChannelCount = 3;
constexpr double ChannelMax = 255.0;

// Every table and sum buffer has this many spare entries past its end, so the
// vector loops may read and write whole vectors at the end of a span.
constexpr size_t Padding = 16;
// Rows are summed in pieces of this many columns, which stay in the L1 cache.
constexpr int32_t ChunkColumns = 512;

// Half-way guard: a scaled weight w * colour, computed in double, whose
// distance to the nearest integer is at least 0.5 - RoundingGuard may lie on
// either side of the half the reference's extended-precision value lies on;
// such terms are computed again exactly as the reference does.
constexpr double RoundingGuard = 1e-7;

// The part of one row that one source's ring covers.
struct TRingSpan {
  const double *ColumnWeight;  // e^(k*dx^2), from the span's first column on
  double RowWeight;            // e^(k*dy^2)
  double Colour[ChannelCount];
  int32_t FirstColumn, EndColumn;
  int Source;
};

// Everything needed to finish one row of the frame.
struct TRowJob {
  const TLightSourceSet *Set;
  int32_t Row;
  int32_t Width;
  const TRingSpan *Spans;
  size_t SpanCount;
  double Base[ChannelCount];          // added to every pixel of the row
  const double *Extra[ChannelCount];  // per-pixel additions, or null
  double *Sums[ChannelCount];         // ChunkColumns + Padding entries each
  uint32_t *Out;
};

// The vector kernels, each in the best code for the running processor.

// out[i] = e^in[i] (FastExp).
void DispatchExpArray(const double *in, double *out, size_t count);

// Sums and writes one row. The sums must be 0 on entry; they are 0 again on return.
void DispatchRenderRow(const TRowJob &job);

}  // namespace fast_render
