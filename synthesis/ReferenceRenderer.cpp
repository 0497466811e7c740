// The reference renderer: the literal, slow definition of a frame. Every
// faster renderer must give exactly its pixels.

#include "synthesis/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int ChannelMax = 255;

}  // namespace

long double RoundHalfToEven(long double v) {
  // Independent of the floating-point environment's rounding mode: the
  // difference to the floor is exact in the same format.
  const long double below = std::floor(v);
  const long double fraction = v - below;
  if (fraction > 0.5L) return below + 1.0L;
  if (fraction < 0.5L) return below;
  return std::fmod(below, 2.0L) == 0.0L ? below : below + 1.0L;
}

namespace {

// exp(d2 * falloff) of source n at pixel (x, y), in extended precision.
long double SourceWeight(const TLightSourceSet &set, int n, int32_t x, int32_t y) {
  const int64_t dx = int64_t{x} - set.SourceX[n];
  const int64_t dy = int64_t{y} - set.SourceY[n];
  const long double d2 = static_cast<long double>(dx) * static_cast<long double>(dx) +
                         static_cast<long double>(dy) * static_cast<long double>(dy);
  return std::exp(d2 * static_cast<long double>(set.SourceFalloff[n]));
}

// The rounded term of a colour weight under a source's weight.
int WeightedTerm(long double weight, int32_t colour) {
  const long double term = RoundHalfToEven(weight * static_cast<long double>(colour));
  // Valid sets give 0..254. Anything else is kept in 0..255 without ever
  // converting a value an int cannot hold (a NaN counts as 0).
  if (term >= ChannelMax) return ChannelMax;
  if (term > 0) return static_cast<int>(term);
  return 0;
}

}  // namespace

int SourceTerm(const TLightSourceSet &set, int n, int c, int32_t x, int32_t y) {
  return WeightedTerm(SourceWeight(set, n, x, y), set.SourceColor[n][c]);
}

void SourceTerms(const TLightSourceSet &set, int n, int32_t x, int32_t y, int (&terms)[3]) {
  const long double weight = SourceWeight(set, n, x, y);
  for (int c = 1; c <= 3; ++c) terms[c - 1] = WeightedTerm(weight, set.SourceColor[n][c]);
}

// One frame, exactly as it is defined:
//
// Rows y = 0 .. height-1 outside, columns x = 0 .. width-1 inside. For each
// pixel and each channel c = 1, 2, 3 (red, green, blue), in that order:
//   a := 0
//   for n = 1 .. SourceCount (never more than the 50 the tables hold):
//     dx := x - SourceX[n], dy := y - SourceY[n]         (exact integers)
//     d2 := dx*dx + dy*dy                                 (exact; in extended
//           precision, so that far-away sources do not wrap as 32-bit would)
//     t  := Round(exp(d2 * SourceFalloff[n]) * SourceColor[n][c]), where the
//           product d2 * falloff, the exponential (expl) and the product with
//           the colour weight are all formed in long double (x87 extended,
//           64-bit mantissa) and Round goes to the nearest integer, halves to
//           even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4)
//     a  := min(255, a + t)                               (clipped running sum)
//   the channel's value is a.
// The pixel is 0x00RRGGBB of the three channel values.
//
// For every set a generator can draw (falloff finite and <= 0, colour weights
// 0..255) no step produces a NaN: d2 * falloff is finite, exp of it lies in
// 0..1, and the product with the weight lies in 0..255.
void RenderReferencePixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t pixel = 0;
      for (int c = 1; c <= 3; ++c) {
        int a = 0;
        for (int n = 1; n <= std::min<int>(set.SourceCount, MaxSourceCount); ++n) {
          const int s = a + SourceTerm(set, n, c, x, y);
          a = s >= ChannelMax ? ChannelMax : s;
        }
        pixel = (pixel << 8) | static_cast<uint32_t>(a);
      }
      out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = pixel;
    }
  }
}
