#pragma once
// The per-frame set of coloured light sources.

#include <cstdint>

#include "Random.h"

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

// The program-wide set, replaced before every frame.
extern TLightSourceSet LightSourceSet;

// Draws a fresh set over a window of outer size w x h.
void GenerateSources(const TSettings &settings, int32_t w, int32_t h, TRandom &random,
                     TLightSourceSet &set);

// The program-wide form: Settings, the program's generator, LightSourceSet.
void GenerateSources(int32_t w, int32_t h);
