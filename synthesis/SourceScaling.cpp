// Scaling a composition.

#include "synthesis/SourceScaling.h"

#include <cmath>

// Computes a source's new position and fall-off first and stores them only when all fit, so a
// fault leaves that source untouched but earlier ones already scaled.
std::optional<int64_t> ScaledLength(long double value, double factor, int64_t low, int64_t high) {
  const long double v = std::round(value * static_cast<long double>(factor));
  // Negated so that a NaN, which fails both comparisons, gives nothing instead of reaching the
  // cast.
  if (!(v >= static_cast<long double>(low) && v <= static_cast<long double>(high))) return std::nullopt;
  return static_cast<int64_t>(v);
}

std::optional<TScaleFault> ScaleSources(TLightSourceSet &set, double factor) {
  const long double square = static_cast<long double>(factor) * static_cast<long double>(factor);
  for (int n = 1; n <= set.SourceCount; ++n) {
    const std::optional<int64_t> x = ScaledLength(set.SourceX[n], factor, INT32_MIN, INT32_MAX);
    const std::optional<int64_t> y = ScaledLength(set.SourceY[n], factor, INT32_MIN, INT32_MAX);
    if (!x || !y) return TScaleFault{n, true};
    const auto falloff = static_cast<double>(static_cast<long double>(set.SourceFalloff[n]) / square);
    // Factor 0 turns finite positions into 0 and passes the range test; the division by zero is
    // caught here.
    if (!std::isfinite(falloff)) return TScaleFault{n, false};
    set.SourceX[n] = static_cast<int32_t>(*x);
    set.SourceY[n] = static_cast<int32_t>(*y);
    set.SourceFalloff[n] = falloff;
  }
  return std::nullopt;
}
