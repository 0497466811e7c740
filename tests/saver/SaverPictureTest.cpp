// The saver's pictures: exactly the reference renderer's for the same seed
// and size, one after another from the same generator; and the frame time
// text.

#include <gtest/gtest.h>

#include <vector>

#include "saver/PictureMaker.h"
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

}  // namespace
