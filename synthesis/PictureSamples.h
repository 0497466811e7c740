#pragma once
// A picture looked at on a grid of points, without rendering it: at each
// point the pixel's colour exactly as the reference renderer gives it there,
// and the source that dominates it.

#include <array>
#include <cstdint>
#include <vector>

#include "synthesis/LightSources.h"

// The grid: cells as near to square as the picture allows, at most `points`
// of them and never more columns or rows than the picture has pixels; each
// point the centre pixel of its cell. Empty for an empty picture.
struct TSampleGrid {
  std::vector<int32_t> X;  // the columns' pixels, left to right
  std::vector<int32_t> Y;  // the rows' pixels, top to bottom
};
TSampleGrid SampleGrid(int32_t width, int32_t height, int32_t points);

// One point: the rendered colour (red, green, blue) and the source whose
// three terms add up to the most there (the lower number on a tie), 0 where
// every term is 0.
struct TPictureSample {
  std::array<int, 3> Colour{};
  int Dominant = 0;
};

// The points row by row. A source's terms come from the product of a column
// and a row weight in single precision, which lies within 6.1e-5 of the
// reference's term; one within SampleRoundingGuard of a half, and every term
// of a source the estimate does not cover (a fall-off above 0 or not finite,
// a colour weight outside 0..255), is SourceTerms' own.
std::vector<TPictureSample> SamplePicture(const TLightSourceSet &set, const TSampleGrid &grid);

constexpr double SampleRoundingGuard = 1e-4;
