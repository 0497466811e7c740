#pragma once
// Light-source sets made in the tests: one source, the renderers' tests'
// smallest case, or the sources given.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "synthesis/LightSources.h"

namespace testsources {

inline TLightSourceSet OneSource(double falloff, int32_t x, int32_t y, int32_t red, int32_t green,
                                 int32_t blue) {
  TLightSourceSet set;
  set.SourceCount = 1;
  set.SourceFalloff[1] = falloff;
  set.SourceX[1] = x;
  set.SourceY[1] = y;
  set.SourceColor[1][1] = red;
  set.SourceColor[1][2] = green;
  set.SourceColor[1][3] = blue;
  return set;
}

struct TTestSource {
  double Falloff;
  int32_t X, Y;
  int32_t Red, Green, Blue;
};

// Sources 1, 2, ... of the set are those given, in order.
inline TLightSourceSet SourceSet(const std::vector<TTestSource> &sources) {
  TLightSourceSet set;
  set.SourceCount = static_cast<uint8_t>(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    const size_t n = i + 1;
    set.SourceFalloff[n] = sources[i].Falloff;
    set.SourceX[n] = sources[i].X;
    set.SourceY[n] = sources[i].Y;
    set.SourceColor[n][1] = sources[i].Red;
    set.SourceColor[n][2] = sources[i].Green;
    set.SourceColor[n][3] = sources[i].Blue;
  }
  return set;
}

// A source at the distance (dx, dy) from the pixel (0, 0), of no colour,
// whose weight there, as the renderers form it in extended precision, is
// exactly `weight`: found by searching distances and the doubles next to
// -ln(2) / d2.
inline std::optional<TTestSource> SourceWithWeight(long double weight) {
  const long double ln2 = 0.693147180559945309417232121458176568L;
  for (int32_t dx = 1; dx <= 400; ++dx) {
    for (int32_t dy = 0; dy <= dx; ++dy) {
      const long double d2 = static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy;
      double falloff = static_cast<double>(-ln2 / d2);
      for (int step = 0; step < 8; ++step, falloff = std::nextafter(falloff, 0.0))
        if (std::exp(d2 * static_cast<long double>(falloff)) == weight)
          return TTestSource{falloff, dx, dy, 0, 0, 0};
    }
  }
  return std::nullopt;
}

}  // namespace testsources
