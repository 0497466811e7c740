// Drawing the light-source set of one frame.

#include "synthesis/LightSources.h"

#include <algorithm>

#include "settings/Settings.h"

namespace {

constexpr long double FalloffBase = 10.0L;

// base^exponent by square-and-multiply over the exponent's bits, lowest bit
// first, in extended precision; a negative exponent gives the reciprocal of
// the positive power and exponent 0 gives exactly 1.
long double IntegerPower(long double base, int32_t exponent) {
  uint32_t bits = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
  long double power = 1.0L;
  long double square = base;
  while (bits != 0) {
    if (bits & 1u) power *= square;
    bits >>= 1;
    if (bits != 0) square *= square;
  }
  return exponent < 0 ? 1.0L / power : power;
}

// The window's squared diagonal. Taken in 64 bits, so that no window size
// wraps it, and at least 1, so that an empty window divides by nothing worse.
int64_t SquaredDiagonal(int32_t w, int32_t h) {
  const int64_t d = int64_t{w} * w + int64_t{h} * h;
  return std::max<int64_t>(d, 1);
}

// random(side) for a window side; a negative side draws over nothing.
uint32_t RandomCoordinate(TRandom &random, int32_t side) {
  return random(side > 0 ? static_cast<uint32_t>(side) : 0u);
}

}  // namespace

double SourceFalloffFor(int32_t n, int32_t r, int64_t d) {
  const long double power = IntegerPower(FalloffBase, n - r);
  return static_cast<double>((-1.0L * power) / static_cast<long double>(d));
}

void GenerateSources(const TSettings &settings, int32_t w, int32_t h, TRandom &random, TLightSourceSet &set) {
  // 1. Count. A maximum below the minimum draws over an empty range and gives
  //    the minimum; whatever the settings, the tables hold at most 50.
  const int32_t countRange = int32_t{settings.MaxSources} - int32_t{settings.MinSources};
  const uint32_t countDraw = random(countRange > 0 ? static_cast<uint32_t>(countRange) : 0u);
  const auto drawnCount = static_cast<uint8_t>(settings.MinSources + countDraw);
  set.SourceCount = std::min<uint8_t>(drawnCount, MaxSourceCount);

  // 2. Sharpness shift.
  const auto r = static_cast<int32_t>(random(settings.SoftnessRange));

  // 3. Squared diagonal of the window as it is now.
  const int64_t d = SquaredDiagonal(w, h);

  // 4. The sources, each ten times steeper than the one before.
  for (int32_t n = 1; n <= set.SourceCount; ++n) {
    set.SourceFalloff[n] = SourceFalloffFor(n, r, d);
    for (int c = 1; c <= 3; ++c) set.SourceColor[n][c] = static_cast<int32_t>(random(255));
    set.SourceX[n] = static_cast<int32_t>(RandomCoordinate(random, w));
    set.SourceY[n] = static_cast<int32_t>(RandomCoordinate(random, h));
  }
}
