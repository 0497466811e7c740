#pragma once
// Light-source sets made in the tests: one source, the renderers' tests'
// smallest case, or the sources given.

#include <cstdint>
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

}  // namespace testsources
