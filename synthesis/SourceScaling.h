#pragma once
// A composition drawn at another size: every position times a factor, every
// fall-off divided by the factor squared, so that each glow keeps its share
// of the picture. chromulet-render's --scale and chromulet-wallpaper's
// pictures spanning outputs of other pixel densities scale alike.

#include <cstdint>
#include <optional>

#include "synthesis/LightSources.h"

// value × factor to the nearest integer, halves away from zero; nothing when
// it leaves low..high.
std::optional<int64_t> ScaledLength(long double value, double factor, int64_t low, int64_t high);

// Where scaling a set failed: the source (1-based) and what of it.
struct TScaleFault {
  int Source = 0;
  bool Position = false;  // a position outside the signed 32-bit range; else a fall-off not finite
};

// Scales every source of the set. On a fault the set is left partly scaled
// and the first fault is given.
std::optional<TScaleFault> ScaleSources(TLightSourceSet &set, double factor);
