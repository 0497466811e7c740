// The fast frame renderer: exactly the reference renderer's pixels, computed
// with a small fraction of its work.
//
// How it stays exact:
// - Terms are never negative, so a channel's clipped running sum equals
//   min(255, sum of its rounded terms), in any order.
// - A source's term for channel c is Round(e^(k*d2) * c), k <= 0. Beyond an
//   outer squared radius every channel rounds to 0; inside an inner one every
//   channel rounds to its full weight. Both radii are widened or narrowed by a
//   generous relative guard, so a pixel is only ever classified where the
//   classification holds with room to spare. Only the ring between is computed.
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
// - Sources the reasoning above does not cover (positive or non-finite
//   fall-off, colour weights outside 0..255) are computed term by term with
//   the reference's own SourceTerm.
//
// The vector code is compiled for every instruction set Highway supports and
// picked at run time. Large frames are split between the processor's cores.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "FastRenderer.h"
#include "Renderer.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "FastRenderer.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// After foreach_target.h, which includes this file once per target.
#include <hwy/highway.h>

#include <hwy/contrib/math/math-inl.h>

#ifndef CHROMULET_FAST_RENDERER_SHARED
#define CHROMULET_FAST_RENDERER_SHARED

namespace fast_render {

constexpr int ChannelCount = 3;
constexpr double ChannelMax = 255.0;

// Every table and sum buffer has this many spare entries past its end, so the
// vector loops may read and write whole vectors at the end of a span.
constexpr size_t Padding = 16;
// Rows are summed in pieces of this many columns, which stay in the L1 cache.
constexpr int32_t ChunkColumns = 512;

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

// The reference's terms for all three channels at one pixel.
inline void ExactTerms(const TRowJob &job, const TRingSpan &span, int32_t x, double *terms) {
  for (int c = 0; c < ChannelCount; ++c) terms[c] = SourceTerm(*job.Set, span.Source, c + 1, x, job.Row);
}

}  // namespace fast_render

#endif  // CHROMULET_FAST_RENDERER_SHARED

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

namespace {

// Relative guard on the two squared radii: at the outer radius a term is at
// least 3e-7 below 0.5, at the inner one at least 1e-9 above c - 0.5, far
// beyond every rounding in computing the radii, in comparing squared
// distances with them in double precision, and in the reference's own terms.
constexpr long double RadiusGuard = 1e-6L;
// Half-widths are capped here: every pixel lies nearer than this to every
// source position a 32-bit coordinate can hold.
constexpr double ReachLimit = 1099511627776.0;  // 2^40
// Frames with at least this many pixels are split between cores.
constexpr int64_t ParallelPixels = int64_t{1} << 17;
constexpr unsigned MaxWorkers = 8;
constexpr int RowsPerBlock = 8;

enum class TSourceKind {
  Invisible,  // every term in the frame is 0
  Constant,   // every term in the frame is the full colour weight
  Glow,       // 0 far out, full near the centre, computed in between
  Literal     // outside the cases above: term by term, as the reference does
};

struct TSourcePlan {
  TSourceKind Kind = TSourceKind::Invisible;
  int Source = 0;
  double Falloff = 0.0;
  double Colour[ChannelCount] = {};
  int64_t X = 0, Y = 0;
  double OuterD2 = 0;      // beyond this every term is 0
  double InnerD2 = 0;      // up to here every term is the full weight
  double FarthestDx2 = 0;  // largest dx^2 over the frame's columns
  int64_t Reach = 0;       // half-width of the ring's bounding box
  int32_t FirstColumn = 0, LastColumn = 0, FirstRow = 0, LastRow = 0;
  size_t TableOffset = 0;  // the column weights in TFramePlan::Weights
};

struct TFramePlan {
  const TLightSourceSet *Set = nullptr;
  int Width = 0, Height = 0;
  double ConstantSum[ChannelCount] = {};  // colour of every Constant source
  std::vector<TSourcePlan> Glows;
  std::vector<TSourcePlan> Literals;
  std::vector<double> Weights;
};

double Square(int64_t v) {
  const auto d = static_cast<double>(v);
  return d * d;
}

double FarthestSquare(int64_t centre, int size) {
  return std::max(Square(centre), Square(centre - (size - 1)));
}

bool IsCoveredSource(double falloff, const int32_t *colour) {
  for (int c = 1; c <= ChannelCount; ++c)
    if (colour[c] < 0 || colour[c] > 255) return false;
  return std::isfinite(falloff) && falloff <= 0.0;
}

TSourcePlan PlanSource(const TLightSourceSet &set, int n, int width, int height) {
  TSourcePlan plan;
  plan.Source = n;
  plan.Falloff = set.SourceFalloff[n];
  plan.X = set.SourceX[n];
  plan.Y = set.SourceY[n];
  int32_t strongest = 0;
  for (int c = 0; c < ChannelCount; ++c) {
    plan.Colour[c] = set.SourceColor[n][c + 1];
    strongest = std::max(strongest, set.SourceColor[n][c + 1]);
  }
  if (!IsCoveredSource(plan.Falloff, set.SourceColor[n])) {
    plan.Kind = TSourceKind::Literal;
    return plan;
  }
  if (strongest == 0) return plan;  // Invisible
  if (plan.Falloff == 0.0) {
    plan.Kind = TSourceKind::Constant;
    return plan;
  }

  // e^(k*d2) * strongest < 0.5 for d2 > OuterD2, and e^(k*d2) * c > c - 0.5
  // for every weight c <= strongest and d2 <= InnerD2.
  const auto k = static_cast<long double>(plan.Falloff);
  const auto cmax = static_cast<long double>(strongest);
  // (Beyond the range of double they become infinite, which is as good.)
  plan.OuterD2 = static_cast<double>(std::log(0.5L / cmax) / k * (1.0L + RadiusGuard) + 1.0L);
  plan.InnerD2 = static_cast<double>(std::log(1.0L - 0.5L / cmax) / k * (1.0L - RadiusGuard) - 1.0L);
  plan.FarthestDx2 = FarthestSquare(plan.X, width);
  if (plan.FarthestDx2 + FarthestSquare(plan.Y, height) <= plan.InnerD2) {
    plan.Kind = TSourceKind::Constant;
    return plan;
  }

  const double reach = std::min(std::sqrt(plan.OuterD2) + 2.0, ReachLimit);
  plan.Reach = static_cast<int64_t>(reach);
  plan.FirstColumn = static_cast<int32_t>(std::max<int64_t>(0, plan.X - plan.Reach));
  plan.LastColumn = static_cast<int32_t>(std::min<int64_t>(width - 1, plan.X + plan.Reach));
  plan.FirstRow = static_cast<int32_t>(std::max<int64_t>(0, plan.Y - plan.Reach));
  plan.LastRow = static_cast<int32_t>(std::min<int64_t>(height - 1, plan.Y + plan.Reach));
  if (plan.FirstColumn <= plan.LastColumn && plan.FirstRow <= plan.LastRow) plan.Kind = TSourceKind::Glow;
  return plan;
}

// Column weights e^(k*dx^2) of every glow over its bounding box.
void FillColumnWeights(TFramePlan &frame) {
  size_t total = 0;
  for (TSourcePlan &plan : frame.Glows) {
    plan.TableOffset = total;
    total += static_cast<size_t>(plan.LastColumn - plan.FirstColumn + 1) + Padding;
  }
  std::vector<double> arguments(total, 0.0);
  for (const TSourcePlan &plan : frame.Glows) {
    double *argument = arguments.data() + plan.TableOffset;
    for (int32_t x = plan.FirstColumn; x <= plan.LastColumn; ++x) {
      const auto dx = static_cast<double>(x - plan.X);
      *argument++ = plan.Falloff * (dx * dx);
    }
  }
  frame.Weights.assign(total, 0.0);
  HWY_DYNAMIC_DISPATCH(ExpArray)(arguments.data(), frame.Weights.data(), total);
}

TFramePlan PlanFrame(const TLightSourceSet &set, int width, int height) {
  TFramePlan frame;
  frame.Set = &set;
  frame.Width = width;
  frame.Height = height;
  // The tables hold MaxSourceCount sources; a larger count has nothing beyond.
  const int count = std::min<int>(set.SourceCount, MaxSourceCount);
  for (int n = 1; n <= count; ++n) {
    const TSourcePlan plan = PlanSource(set, n, width, height);
    switch (plan.Kind) {
      case TSourceKind::Invisible:
        break;
      case TSourceKind::Constant:
        for (int c = 0; c < ChannelCount; ++c) frame.ConstantSum[c] += plan.Colour[c];
        break;
      case TSourceKind::Glow:
        frame.Glows.push_back(plan);
        break;
      case TSourceKind::Literal:
        frame.Literals.push_back(plan);
        break;
    }
  }
  FillColumnWeights(frame);
  return frame;
}

// The span of row y a glow's ring covers, if any; a row inside the glow's
// full-weight disc adds its weight to base instead.
bool GlowSpan(const TFramePlan &frame, const TSourcePlan &plan, int32_t y, TRingSpan &span, double *base) {
  if (y < plan.FirstRow || y > plan.LastRow) return false;
  const int64_t dy = y - plan.Y;
  const double dy2 = Square(dy);
  if (dy2 > plan.OuterD2) return false;
  if (plan.FarthestDx2 + dy2 <= plan.InnerD2) {
    for (int c = 0; c < ChannelCount; ++c) base[c] += plan.Colour[c];
    return false;
  }
  // Every column within the outer radius, with a spare one for the roundings.
  const auto half = static_cast<int64_t>(std::min(std::sqrt(plan.OuterD2 - dy2) + 2.0, ReachLimit));
  const auto first = static_cast<int32_t>(std::max<int64_t>(plan.FirstColumn, plan.X - half));
  const auto last = static_cast<int32_t>(std::min<int64_t>(plan.LastColumn, plan.X + half));
  if (first > last) return false;

  span.ColumnWeight = frame.Weights.data() + plan.TableOffset + (first - plan.FirstColumn);
  const auto dyd = static_cast<double>(dy);
  span.RowWeight = std::exp(plan.Falloff * (dyd * dyd));
  for (int c = 0; c < ChannelCount; ++c) span.Colour[c] = plan.Colour[c];
  span.FirstColumn = first;
  span.EndColumn = last + 1;
  span.Source = plan.Source;
  return true;
}

// Renders rows in blocks taken from a shared counter until none are left.
void RenderRows(const TFramePlan &frame, std::atomic<int64_t> &nextBlock, uint32_t *out) {
  const size_t chunkStride = ChunkColumns + Padding;
  std::vector<double> sums(chunkStride * ChannelCount);
  // Sums of the literal sources over a whole row, when there are any.
  std::vector<double> extra(
      frame.Literals.empty() ? 0 : static_cast<size_t>(frame.Width) * ChannelCount + Padding);
  std::vector<TRingSpan> spans(frame.Glows.size());

  TRowJob job{};
  job.Set = frame.Set;
  job.Width = frame.Width;
  job.Spans = spans.data();
  for (int c = 0; c < ChannelCount; ++c) {
    job.Sums[c] = sums.data() + chunkStride * c;
    job.Extra[c] = extra.empty() ? nullptr : extra.data() + static_cast<size_t>(frame.Width) * c;
  }

  for (;;) {
    const int64_t firstRow = nextBlock.fetch_add(RowsPerBlock);
    if (firstRow >= frame.Height) return;
    const auto lastRow = static_cast<int32_t>(std::min<int64_t>(frame.Height, firstRow + RowsPerBlock));
    for (auto y = static_cast<int32_t>(firstRow); y < lastRow; ++y) {
      job.Row = y;
      job.Out = out + static_cast<size_t>(y) * static_cast<size_t>(frame.Width);
      for (int c = 0; c < ChannelCount; ++c) job.Base[c] = frame.ConstantSum[c];
      job.SpanCount = 0;
      for (const TSourcePlan &plan : frame.Glows)
        if (GlowSpan(frame, plan, y, spans[job.SpanCount], job.Base)) ++job.SpanCount;
      if (!extra.empty()) {
        std::fill(extra.begin(), extra.end(), 0.0);
        for (const TSourcePlan &plan : frame.Literals)
          for (int32_t x = 0; x < frame.Width; ++x)
            for (int c = 0; c < ChannelCount; ++c)
              extra[static_cast<size_t>(frame.Width) * c + x] +=
                  SourceTerm(*frame.Set, plan.Source, c + 1, x, y);
      }
      HWY_DYNAMIC_DISPATCH(RenderRow)(job);
    }
  }
}

unsigned WorkerCount(int width, int height) {
  if (int64_t{width} * height < ParallelPixels) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, MaxWorkers);
}

}  // namespace

void ComputeExp(const double *in, double *out, size_t count) {
  HWY_DYNAMIC_DISPATCH(ExpArray)(in, out, count);
}

void RenderPixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  if (width <= 0 || height <= 0) return;
  const TFramePlan frame = PlanFrame(set, width, height);
  std::atomic<int64_t> nextBlock{0};
  std::vector<std::thread> helpers;
  const unsigned workers = WorkerCount(width, height);
  // Rows go to whoever asks next, so a helper that cannot be started only
  // leaves more rows to the others.
  for (unsigned w = 1; w < workers; ++w) {
    try {
      helpers.emplace_back([&frame, &nextBlock, out] { RenderRows(frame, nextBlock, out); });
    } catch (const std::system_error &) {
      break;
    }
  }
  RenderRows(frame, nextBlock, out);
  for (std::thread &helper : helpers) helper.join();
}

}  // namespace fast_render

void FastExp(const double *in, double *out, size_t count) { fast_render::ComputeExp(in, out, count); }

void RenderFramePixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  fast_render::RenderPixels(set, width, height, out);
}

#endif  // HWY_ONCE
