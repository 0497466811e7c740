// The fast frame renderer: exactly the reference renderer's pixels, computed
// with a small fraction of its work. This file plans a frame and splits its
// rows between the processor's cores; the vector kernels that sum the rows
// are in FastRenderKernels.cpp.
//
// How it stays exact:
// - A source's term for channel c is Round(e^(k*d2) * c), k <= 0. Beyond an
//   outer squared radius every channel rounds to 0; inside an inner one every
//   channel rounds to its full weight. Both radii are widened or narrowed by a
//   generous relative guard, so a pixel is only ever classified where the
//   classification holds with room to spare. Only the ring between is
//   computed, by the vector kernels, which say why their terms round as the
//   reference's do.
// - Sources the reasoning above does not cover (positive or non-finite
//   fall-off, colour weights outside 0..255) are computed term by term with
//   the reference's own SourceTerm.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <hwy/cache_control.h>

#include "synthesis/FastRenderShared.h"
#include "synthesis/Renderer.h"

namespace fast_render {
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
// Threads take rows in blocks of this many.
constexpr int RowsPerBlock = 8;
// Frames with at least this many pixels (16 MB and more) are written around
// the caches, which they would only flush.
constexpr int64_t StreamPixels = int64_t{1} << 22;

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
  std::vector<float> Weights;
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

// A weight as the single-precision tables hold it.
float SingleWeight(double weight) { return weight < WeightFloor ? 0.0f : static_cast<float>(weight); }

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
  std::vector<double> weights(total, 0.0);
  DispatchExpArray(arguments.data(), weights.data(), total);
  frame.Weights.resize(total);
  for (size_t i = 0; i < total; ++i) frame.Weights[i] = SingleWeight(weights[i]);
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
bool GlowSpan(const TFramePlan &frame, const TSourcePlan &plan, int32_t y, TRingSpan &span, float *base) {
  if (y < plan.FirstRow || y > plan.LastRow) return false;
  const int64_t dy = y - plan.Y;
  const double dy2 = Square(dy);
  if (dy2 > plan.OuterD2) return false;
  if (plan.FarthestDx2 + dy2 <= plan.InnerD2) {
    for (int c = 0; c < ChannelCount; ++c) base[c] += static_cast<float>(plan.Colour[c]);
    return false;
  }
  // Every column within the outer radius, with a spare one for the roundings.
  const auto half = static_cast<int64_t>(std::min(std::sqrt(plan.OuterD2 - dy2) + 2.0, ReachLimit));
  const auto first = static_cast<int32_t>(std::max<int64_t>(plan.FirstColumn, plan.X - half));
  const auto last = static_cast<int32_t>(std::min<int64_t>(plan.LastColumn, plan.X + half));
  if (first > last) return false;

  span.ColumnWeight = frame.Weights.data() + plan.TableOffset + (first - plan.FirstColumn);
  span.RowWeight = SingleWeight(std::exp(plan.Falloff * dy2));
  for (int c = 0; c < ChannelCount; ++c) span.Colour[c] = static_cast<float>(plan.Colour[c]);
  span.FirstColumn = first;
  span.EndColumn = last + 1;
  span.Source = plan.Source;
  span.Falloff = plan.Falloff;
  span.RowSquare = dy2;
  span.CentreX = plan.X;
  return true;
}

// Renders rows in blocks taken from a shared counter until none are left.
// Everything it needs is allocated before it takes a block: where memory
// runs out it raises std::bad_alloc having taken none.
void RenderRows(const TFramePlan &frame, std::atomic<int64_t> &nextBlock, uint32_t *out) {
  const size_t chunkStride = ChunkColumns + Padding;
  std::vector<float> sums(chunkStride * ChannelCount);
  // Sums of the literal sources over a whole row, when there are any.
  std::vector<float> extra(
      frame.Literals.empty() ? 0 : static_cast<size_t>(frame.Width) * ChannelCount + Padding);
  std::vector<TRingSpan> spans(frame.Glows.size());

  TRowJob job{};
  job.Set = frame.Set;
  job.Width = frame.Width;
  job.Spans = spans.data();
  job.StreamOut = int64_t{frame.Width} * frame.Height >= StreamPixels;
  for (int c = 0; c < ChannelCount; ++c) {
    job.Sums[c] = sums.data() + chunkStride * c;
    job.Extra[c] = extra.empty() ? nullptr : extra.data() + static_cast<size_t>(frame.Width) * c;
  }

  for (;;) {
    const int64_t firstRow = nextBlock.fetch_add(RowsPerBlock);
    if (firstRow >= frame.Height) break;
    const auto lastRow = static_cast<int32_t>(std::min<int64_t>(frame.Height, firstRow + RowsPerBlock));
    for (auto y = static_cast<int32_t>(firstRow); y < lastRow; ++y) {
      job.Row = y;
      job.Out = out + static_cast<size_t>(y) * static_cast<size_t>(frame.Width);
      for (int c = 0; c < ChannelCount; ++c) job.Base[c] = static_cast<float>(frame.ConstantSum[c]);
      job.SpanCount = 0;
      for (const TSourcePlan &plan : frame.Glows)
        if (GlowSpan(frame, plan, y, spans[job.SpanCount], job.Base)) ++job.SpanCount;
      if (!extra.empty()) {
        std::fill(extra.begin(), extra.end(), 0.0);
        for (const TSourcePlan &plan : frame.Literals)
          for (int32_t x = 0; x < frame.Width; ++x)
            for (int c = 0; c < ChannelCount; ++c)
              extra[static_cast<size_t>(frame.Width) * c + x] +=
                  static_cast<float>(SourceTerm(*frame.Set, plan.Source, c + 1, x, y));
      }
      DispatchRenderRow(job);
    }
  }
  // Streamed rows reach memory before the caller is told the frame is done.
  if (job.StreamOut) hwy::FlushStream();
}

// The number of threads for a frame: all cores up to MaxWorkers for frames of
// at least ParallelPixels pixels, else one; never more than `limit` unless it
// is 0.
unsigned WorkerCount(int width, int height, unsigned limit) {
  if (int64_t{width} * height < ParallelPixels) return 1;
  const unsigned all = std::clamp(std::thread::hardware_concurrency(), 1u, MaxWorkers);
  return limit == 0 ? all : std::min(all, limit);
}

}  // namespace
}  // namespace fast_render

void RenderFramePixels(const TLightSourceSet &set, int width, int height, uint32_t *out, unsigned workers) {
  using namespace fast_render;
  if (width <= 0 || height <= 0) return;
  const TFramePlan frame = PlanFrame(set, width, height);
  std::atomic<int64_t> nextBlock{0};
  std::vector<std::thread> helpers;
  const unsigned threads = WorkerCount(width, height, workers);
  // Rows go to whoever asks next, so a helper that cannot be started only
  // leaves more rows to the others. The calling thread is always one of them.
  // So does a thread without the memory for its rows: it takes none.
  for (unsigned w = 1; w < threads; ++w) {
    try {
      helpers.emplace_back([&frame, &nextBlock, out] {
        try {
          RenderRows(frame, nextBlock, out);
        } catch (const std::bad_alloc &) {
        }
      });
    } catch (const std::system_error &) {
      break;
    }
  }
  bool ownRows = true;
  try {
    RenderRows(frame, nextBlock, out);
  } catch (const std::bad_alloc &) {
    ownRows = false;
  }
  for (std::thread &helper : helpers) helper.join();
  // Where no thread had the memory, the frame is not drawn.
  if (!ownRows && nextBlock.load() < frame.Height) throw std::bad_alloc();
}
