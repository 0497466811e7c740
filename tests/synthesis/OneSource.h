#pragma once
// A light-source set of one source, the renderers' tests' smallest case.

#include <cstdint>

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

}  // namespace testsources
