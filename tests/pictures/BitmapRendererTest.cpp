// Rendering a light-source set into a frame bitmap.

#include <gtest/gtest.h>

#include "pictures/BitmapRenderer.h"
#include "pictures/FrameBitmap.h"

namespace {

// Fills slot 1 and leaves slot 0 alone: sources count from 1, and so do the colour channels, with
// red at 1, green at 2 and blue at 3.
TLightSourceSet OneSource(double falloff, int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue) {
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

TEST(BitmapRenderer, RendersRowsOfTheBitmapAndNothingBeyond) {
  TFrameBitmap bitmap;
  bitmap.SetWidth(4);
  bitmap.SetHeight(3);
  // With a falloff of 0.0 the expected picture is flat, so each of the 12 pixels must equal the
  // source's own colour.
  RenderReference(OneSource(0.0, 0, 0, 1, 2, 3), bitmap);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Pixel(x, y), qRgb(1, 2, 3));
}

}  // namespace
