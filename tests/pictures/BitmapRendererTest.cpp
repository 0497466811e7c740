// Rendering a light-source set into a frame bitmap.

#include <gtest/gtest.h>

#include "pictures/BitmapRenderer.h"
#include "pictures/FrameBitmap.h"
#include "tests/synthesis/OneSource.h"

namespace {

using testsources::OneSource;

// Renders one light source into a 4x3 frame bitmap and checks that the size set beforehand
// survives and that all twelve pixels hold the source's colour, 1, 2, 3.
TEST(BitmapRenderer, RendersRowsOfTheBitmapAndNothingBeyond) {
  TFrameBitmap bitmap;
  bitmap.SetWidth(4);
  bitmap.SetHeight(3);
  RenderReference(OneSource(0.0, 0, 0, 1, 2, 3), bitmap);
  EXPECT_EQ(bitmap.Width(), 4);
  EXPECT_EQ(bitmap.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.Pixel(x, y), qRgb(1, 2, 3));
}

}  // namespace
