// The saver's pictures: exactly the reference renderer's for the same seed
// and size, one after another from the same generator; the frame time text;
// and the packing of pixels for X visuals.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "saver/PictureMaker.h"
#include "saver/PixelPacking.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"

namespace {

struct TPictureCase {
  const char *Name;
  int Width, Height;
  uint8_t MinSources, MaxSources, SoftnessRange;
  uint64_t Seed;
};

// Small sizes keep the reference renderer quick; odd sizes catch row and
// band edges.
const TPictureCase PictureCases[] = {
    {"Defaults", 41, 23, 15, 20, 2, 7},
    {"ManySources", 17, 33, 40, 51, 4, 123456789},
    {"NoSources", 9, 5, 0, 0, 0, 1},
};

class TSaverPictureTest : public testing::TestWithParam<TPictureCase> {};

TEST_P(TSaverPictureTest, EachPictureIsTheReferenceOfTheNextSet) {
  const TPictureCase &c = GetParam();
  TSettings settings;
  settings.MinSources = c.MinSources;
  settings.MaxSources = c.MaxSources;
  settings.SoftnessRange = c.SoftnessRange;
  TPictureMaker maker(settings, c.Seed);
  // The same draws as chromulet-render --seed: a generator seeded once, one
  // set per picture over the picture's own size.
  TRandom random;
  random.Seed(c.Seed);
  const size_t count = static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height);
  std::vector<uint32_t> first;
  for (int picture = 0; picture < 3; ++picture) {
    std::vector<uint32_t> made(count), expected(count);
    maker.Next(c.Width, c.Height, made.data());
    TLightSourceSet set;
    GenerateSources(settings, c.Width, c.Height, random, set);
    RenderReferencePixels(set, c.Width, c.Height, expected.data());
    ASSERT_EQ(made, expected) << "picture " << picture;
    if (picture == 0) {
      first = made;
    } else if (c.MaxSources > 0) {
      EXPECT_NE(made, first) << "picture " << picture << " repeats the first";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Saver, TSaverPictureTest, testing::ValuesIn(PictureCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

TEST(SaverFrameTime, TextStaysInItsCornerAndShowsWhite) {
  constexpr int Width = 200, Height = 100;
  constexpr uint32_t Grey = 0x00808080u;
  std::vector<uint32_t> pixels(Width * Height, Grey);
  DrawFrameTime(pixels.data(), Width, Height, 12.3);
  int white = 0, black = 0, changedOutside = 0;
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * Width + x];
      white += p == 0x00FFFFFFu;
      black += p == 0;
      changedOutside += (x >= Width / 2 || y >= Height / 4) && p != Grey;
    }
  EXPECT_GT(white, 20);
  EXPECT_GT(black, white);
  EXPECT_EQ(changedOutside, 0);
}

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

INSTANTIATE_TEST_SUITE_P(Saver, TPixelPackingTest, testing::ValuesIn(PackCases),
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
