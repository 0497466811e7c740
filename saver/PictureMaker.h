#pragma once
// The sequence of pictures the saver shows: each a fresh light-source set
// drawn over the target's size and rendered at that size.

#include <cstdint>
#include <optional>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"

class TPictureMaker {
 public:
  // With a seed, the first picture at W x H is exactly chromulet-render's
  // with that seed and size; later pictures continue the same generator.
  TPictureMaker(const TSettings &settings, std::optional<uint64_t> seed);

  // Draws the next set over width x height and renders it into out
  // (width * height pixels, 0x00RRGGBB, row by row).
  void Next(int width, int height, uint32_t *out);

  // How long the last Next took, in milliseconds.
  double LastMilliseconds() const { return Milliseconds; }

 private:
  TSettings Settings;
  TRandom Random;
  TLightSourceSet Set;
  double Milliseconds = 0;
};

// Writes the frame time ("12.3 ms") in white on black into the top left
// corner of a 0x00RRGGBB picture, scaled for the picture's height.
void DrawFrameTime(uint32_t *pixels, int width, int height, double milliseconds);
