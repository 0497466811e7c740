// Packing 0x00RRGGBB pixels for the images of X visuals: each layout's bytes,
// the alpha bits a depth holds beyond its colours, and the layouts refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "xdraw/PixelPacking.h"

namespace {

struct TPackCase {
  const char *Name;
  TPixelLayout Layout;
  std::vector<uint8_t> Expected;  // the two rows of the fixture, packed
};

// Two rows of three pixels: pure red, green and blue, then white, black and
// a mid grey.
const uint32_t PackFixture[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu, 0x00000000u, 0x00808080u};

const TPackCase PackCases[] = {
    {"Native32",
     {0xFF0000u, 0xFF00u, 0xFFu, 0, 32, 32, false},
     {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0}},
    {"Bgr32",
     {0xFFu, 0xFF00u, 0xFF0000u, 0, 32, 32, false},
     {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80, 0}},
    {"MostSignificantFirst32",
     {0xFF0000u, 0xFF00u, 0xFFu, 0, 32, 32, true},
     {0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80}},
    // A 32-bit ARGB visual (depth 32): the alpha byte set, opaque.
    {"Argb32",
     {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 32, 32, false},
     {0,    0,    0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0,    0,    0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0, 0,    0, 0xFF, 0x80, 0x80, 0x80, 0xFF}},
    // Three bytes a pixel, rows padded to 32 bits: 9 bytes and 3 of padding.
    {"Packed24",
     {0xFF0000u, 0xFF00u, 0xFFu, 0, 24, 32, false},
     {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0}},
    // 5-6-5: 0x80 becomes 16 of 31 and 32 of 63.
    {"Rgb565",
     {0xF800u, 0x07E0u, 0x001Fu, 0, 16, 32, false},
     {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0, 0}},
};

class TPixelPackingTest : public testing::TestWithParam<TPackCase> {};

TEST_P(TPixelPackingTest, PacksInPlace) {
  const TPackCase &c = GetParam();
  ASSERT_EQ(LayoutProblem(c.Layout), "");
  std::vector<uint32_t> pixels(std::begin(PackFixture), std::end(PackFixture));
  PackPixels(c.Layout, pixels.data(), 3, 2);
  ASSERT_EQ(PackedStride(c.Layout, 3) * 2, c.Expected.size());
  const auto *bytes = reinterpret_cast<const uint8_t *>(pixels.data());
  const size_t stride = PackedStride(c.Layout, 3), used = 3 * static_cast<size_t>(c.Layout.BitsPerPixel / 8);
  for (size_t row = 0; row < 2; ++row)
    for (size_t i = 0; i < used; ++i)
      EXPECT_EQ(bytes[row * stride + i], c.Expected[row * stride + i]) << "row " << row << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(XDraw, TPixelPackingTest, testing::ValuesIn(PackCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

TEST(PixelPacking, AlphaIsWhatTheDepthHoldsBeyondTheColours) {
  const TPixelLayout rgb{0xFF0000u, 0xFF00u, 0xFFu, 0, 32, 32, false};
  EXPECT_EQ(AlphaMaskFor(rgb, 24), 0u);
  EXPECT_EQ(AlphaMaskFor(rgb, 32), 0xFF000000u);
  const TPixelLayout rgb565{0xF800u, 0x07E0u, 0x001Fu, 0, 16, 32, false};
  EXPECT_EQ(AlphaMaskFor(rgb565, 16), 0u);
}

TEST(PixelPacking, RefusesLayoutsItCannotPack) {
  const TPixelLayout refused[] = {
      {0xFF0000u, 0xFF00u, 0xFFu, 0, 8, 32, false},         // palette-sized pixels
      {0xF0F000u, 0xFF00u, 0xFFu, 0, 32, 32, false},        // a broken mask
      {0xFF0000u, 0xFF00u, 0u, 0, 32, 32, false},           // no blue
      {0xFF000000u, 0xFF0000u, 0xFF00u, 0, 24, 32, false},  // masks beyond the pixel
      {0xFF0000u, 0xFF00u, 0xFFu, 0, 32, 64, false},        // padding wider than a source pixel
  };
  for (const TPixelLayout &layout : refused) EXPECT_NE(LayoutProblem(layout), "");
}

}  // namespace
