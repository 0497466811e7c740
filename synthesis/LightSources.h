#pragma once
// The per-frame set of coloured light sources.

#include <cstdint>

#include "synthesis/Random.h"

struct TSettings;

constexpr int MaxSourceCount = 50;

// Tables are indexed from 1; entries above SourceCount are never read.
struct TLightSourceSet {
  uint8_t SourceCount = 0;
  double SourceFalloff[MaxSourceCount + 1] = {};
  int32_t SourceX[MaxSourceCount + 1] = {};
  int32_t SourceY[MaxSourceCount + 1] = {};
  int32_t SourceColor[MaxSourceCount + 1][4] = {};  // [n][1..3]: red, green, blue
};

// The fall-off of source n under sharpness shift r over a window whose
// squared diagonal is d: -10^(n - r) / d, in extended precision.
double SourceFalloffFor(int32_t n, int32_t r, int64_t d);

// Draws a fresh set over a window of outer size w x h. The count is
// MinSources + random(MaxSources - MinSources); a maximum below the minimum
// counts as an empty range (a random(0) draw, giving MinSources), and the
// count is capped at MaxSourceCount. The squared diagonal w*w + h*h is taken
// in 64 bits and is at least 1.
void GenerateSources(const TSettings &settings, int32_t w, int32_t h, TRandom &random, TLightSourceSet &set);
