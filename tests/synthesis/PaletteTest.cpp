// The colour scheme of a picture: the WCAG contrast, sets whose colours are
// known by construction, and the contrast and determinism of the schemes of
// many drawn sets at many sizes.

#include "synthesis/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "tests/synthesis/OneSource.h"

namespace {

const TRgb White{255, 255, 255};
const TRgb Black{0, 0, 0};

struct TSource {
  double Falloff;
  int32_t X, Y;
  TRgb Colour;
};

TLightSourceSet MakeSet(const std::vector<TSource> &sources) {
  std::vector<testsources::TTestSource> given;
  for (const TSource &s : sources) given.push_back({s.Falloff, s.X, s.Y, s.Colour.R, s.Colour.G, s.Colour.B});
  return testsources::SourceSet(given);
}

std::string Show(TRgb c) { return HexColour(c); }

std::vector<TRgb> AccentsOf(const TPalette &p) { return {p.Colors + 1, p.Colors + 7}; }

bool AllDistinct(const std::vector<TRgb> &colours) {
  for (size_t i = 0; i < colours.size(); ++i)
    for (size_t j = i + 1; j < colours.size(); ++j)
      if (colours[i] == colours[j]) return false;
  return true;
}

// What every scheme keeps, whatever the picture.
void ExpectConventions(const TPalette &p, const std::string &what) {
  EXPECT_GE(ContrastRatio(p.Foreground, p.Background), MinimumContrast) << what;
  EXPECT_EQ(p.Colors[0], p.Background) << what;
  EXPECT_EQ(p.Colors[7], p.Foreground) << what;
  EXPECT_EQ(p.Colors[15], p.Foreground) << what;
  EXPECT_EQ(p.Cursor, p.Foreground) << what;
  const bool light = ContrastRatio(p.Background, Black) > ContrastRatio(p.Background, White);
  const double l0 = RelativeLuminance(p.Background), l8 = RelativeLuminance(p.Colors[8]);
  if (light) {
    EXPECT_LT(l8, l0) << what << ": colour 8 darker than a light background";
  } else {
    EXPECT_GT(l8, l0) << what << ": colour 8 lighter than a dark background";
  }
  // Brighter variants: a quarter of the way to white moves a channel at
  // least one step unless it is within 3 of white already.
  for (int i = 1; i <= 6; ++i) {
    const TRgb c = p.Colors[i];
    const double l = RelativeLuminance(c), bright = RelativeLuminance(p.Colors[8 + i]);
    if (std::min({c.R, c.G, c.B}) < 252) {
      EXPECT_GT(bright, l) << what << ", colour " << i;
    } else {
      EXPECT_GE(bright, l) << what << ", colour " << i;
    }
  }
}

TEST(Palette, ContrastRatioHasWcagValues) {
  struct TCase {
    TRgb A, B;
    double Ratio;
  };
  const TCase cases[] = {
      {Black, White, 21.0},
      {White, White, 1.0},
      {{12, 200, 77}, {12, 200, 77}, 1.0},
      {{0x77, 0x77, 0x77}, White, 4.48},  // the grey just short of 4.5:1
      {{0x76, 0x76, 0x76}, White, 4.54},  // the lightest grey that reaches it
      {{255, 0, 0}, White, 4.00},
      {{0, 0, 255}, White, 8.59},
  };
  for (const TCase &c : cases) {
    EXPECT_NEAR(ContrastRatio(c.A, c.B), c.Ratio, 0.005) << Show(c.A) << " on " << Show(c.B);
    EXPECT_DOUBLE_EQ(ContrastRatio(c.A, c.B), ContrastRatio(c.B, c.A)) << Show(c.A) << " on " << Show(c.B);
  }
  EXPECT_DOUBLE_EQ(RelativeLuminance({0, 255, 0}), 0.7152);
  EXPECT_NEAR(RelativeLuminance({10, 10, 10}), 10 / 255.0 / 12.92, 1e-12);  // the linear part
}

TEST(Palette, HexColourIsLowercaseWithTwoDigitsAChannel) {
  EXPECT_EQ(HexColour({0x0a, 0xbc, 0xff}), "#0abcff");
  EXPECT_EQ(HexColour(Black), "#000000");
}

// A falloff of 0 tints every pixel evenly: the picture is that colour.
TEST(Palette, OneEvenSourceIsTheBackgroundAndTheFirstAccent) {
  const TRgb colours[] = {{30, 60, 90}, {250, 240, 10}, {128, 128, 128}, {254, 254, 254}, {1, 0, 0}};
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {7, 3}, {1920, 1080}, {3840, 2160}};
  for (const TRgb colour : colours) {
    for (const auto &[w, h] : sizes) {
      const std::string what = Show(colour) + " at " + std::to_string(w) + "x" + std::to_string(h);
      const TPalette p = PictureColours(MakeSet({{0.0, w / 2, h / 2, colour}}), w, h);
      EXPECT_EQ(p.Background, colour) << what;
      EXPECT_EQ(p.Colors[1], colour) << what;
      EXPECT_TRUE(AllDistinct(AccentsOf(p))) << what;
      ExpectConventions(p, what);
    }
  }
}

// Two even sources: the picture is their clipped sum, the stronger one
// dominates every point.
TEST(Palette, BackgroundIsTheColourAsRenderedWithItsClipping) {
  const TLightSourceSet set = MakeSet({{0.0, 0, 0, {100, 100, 0}}, {0.0, 9, 9, {200, 100, 3}}});
  const TPalette p = PictureColours(set, 640, 360);
  EXPECT_EQ(p.Background, (TRgb{255, 200, 3}));
  EXPECT_EQ(p.Colors[1], (TRgb{200, 100, 3}));
  EXPECT_EQ(p.Colors[2], (TRgb{100, 100, 0}));
}

// A spot of one pixel in the corner, which no sample reaches: it leaves the
// background alone and comes after the colour that covers the picture.
TEST(Palette, SourceThatDominatesNoPointComesLast) {
  const TRgb even{20, 40, 80}, spot{250, 10, 10};
  const TLightSourceSet set = MakeSet({{-1e3, 0, 0, spot}, {0.0, 300, 200, even}});
  const TPalette p = PictureColours(set, 640, 360);
  EXPECT_EQ(p.Background, even);
  EXPECT_EQ(p.Colors[1], even);
  EXPECT_EQ(p.Colors[2], spot);
}

// Sources of the same weight and reach in a row: each dominates the points
// nearer to it than to the others, so the areas are known from the
// positions. Whatever the numbering, the larger area comes first.
TEST(Palette, AccentsFollowTheAreasTheirSourcesDominate) {
  const TRgb red{240, 0, 0}, green{0, 240, 0}, blue{0, 0, 240};
  constexpr double Falloff = -1e-5;  // still well above 0 across the picture
  struct TCase {
    const char *Name;
    std::vector<TSource> Sources;
    std::vector<TRgb> Accents;
  };
  const TCase cases[] = {
      // Split at x = 125: red 125 columns, green 175.
      {"red left", {{Falloff, 50, 50, red}, {Falloff, 200, 50, green}}, {green, red}},
      {"green first", {{Falloff, 200, 50, green}, {Falloff, 50, 50, red}}, {green, red}},
      // Split at x = 175: green 175, red 125.
      {"red right", {{Falloff, 250, 50, red}, {Falloff, 100, 50, green}}, {green, red}},
      // Red at both ends, 90 columns each, blue 120 in the middle: a colour's
      // area is that of all its sources.
      {"one colour twice",
       {{Falloff, 30, 50, red}, {Falloff, 150, 50, blue}, {Falloff, 270, 50, red}},
       {red, blue}},
      {"three apart",
       {{Falloff, 20, 50, blue}, {Falloff, 80, 50, red}, {Falloff, 230, 50, green}},
       {green, red, blue}},
  };
  for (const TCase &c : cases) {
    const TPalette p = PictureColours(MakeSet(c.Sources), 300, 100);
    for (size_t i = 0; i < c.Accents.size(); ++i)
      EXPECT_EQ(p.Colors[1 + i], c.Accents[i])
          << c.Name << ", accent " << i + 1 << " " << Show(p.Colors[1 + i]);
    // The filled accents vary the distinct ones, never repeat them.
    EXPECT_TRUE(AllDistinct(AccentsOf(p))) << c.Name;
    // The background is the widest area's as rendered: mostly its colour.
    const TRgb widest = c.Accents[0];
    const uint8_t own = widest.R ? p.Background.R : widest.G ? p.Background.G : p.Background.B;
    EXPECT_EQ(std::max({p.Background.R, p.Background.G, p.Background.B}), own)
        << c.Name << ": " << Show(p.Background);
    EXPECT_GT(own, 120) << c.Name << ": " << Show(p.Background);
    ExpectConventions(p, c.Name);
  }
}

TEST(Palette, FewColoursAreFilledWithVariedRepeats) {
  const TRgb colours[] = {{0, 0, 0}, {40, 10, 90}, {250, 250, 250}, White, {0, 255, 255}};
  for (const TRgb colour : colours) {
    const TPalette p =
        PictureColours(testsources::OneSource(-1e-6, 50, 50, colour.R, colour.G, colour.B), 100, 100);
    const std::vector<TRgb> accents = AccentsOf(p);
    EXPECT_EQ(accents[0], colour) << Show(colour);
    EXPECT_TRUE(AllDistinct(accents)) << Show(colour);
    ExpectConventions(p, Show(colour));
  }
  const TPalette none = PictureColours(TLightSourceSet{}, 640, 480);
  EXPECT_EQ(none.Background, Black);
  EXPECT_EQ(none.Foreground, White);
  EXPECT_TRUE(AllDistinct(AccentsOf(none)));
  ExpectConventions(none, "no sources");
}

// The picture's one colour is the background's own: the foreground must be
// moved, and only as far as the contrast asks (a step of 1/255 changes the
// ratio by well under 0.1 here).
TEST(Palette, ForegroundIsMovedOnlyAsFarAsTheContrastNeeds) {
  const TRgb colours[] = {{40, 40, 40}, {119, 119, 119}, {230, 230, 200}, {20, 60, 20}, {200, 120, 180}};
  for (const TRgb colour : colours) {
    const TPalette p = PictureColours(MakeSet({{0.0, 0, 0, colour}}), 320, 200);
    ASSERT_EQ(p.Background, colour);
    const double ratio = ContrastRatio(p.Foreground, p.Background);
    EXPECT_GE(ratio, MinimumContrast) << Show(colour);
    EXPECT_LT(ratio, MinimumContrast + 0.1) << Show(colour) << ": " << Show(p.Foreground);
    ExpectConventions(p, Show(colour));
  }
}

TEST(Palette, DrawnSetsAtEverySizeKeepTheContrastAndAreDeterministic) {
  struct TCase {
    int32_t Width, Height;
    uint8_t MinSources, MaxSources, Softness;
    uint64_t Seeds;
  };
  const TCase cases[] = {
      {1, 1, 15, 20, 2, 100},      {2, 3, 15, 20, 2, 100},    {1, 2000, 1, 5, 4, 60},
      {640, 480, 15, 20, 2, 100},  {640, 480, 1, 1, 3, 60},   {1920, 1080, 50, 51, 255, 20},
      {3840, 2160, 15, 20, 2, 30}, {3840, 2160, 2, 4, 1, 20},
  };
  for (const TCase &c : cases) {
    TSettings settings;
    settings.MinSources = c.MinSources;
    settings.MaxSources = c.MaxSources;
    settings.SoftnessRange = c.Softness;
    for (uint64_t seed = 1; seed <= c.Seeds; ++seed) {
      TRandom random(seed);
      TLightSourceSet set;
      GenerateSources(settings, c.Width, c.Height, random, set);
      const std::string what =
          std::to_string(c.Width) + "x" + std::to_string(c.Height) + " seed " + std::to_string(seed);
      const TPalette p = PictureColours(set, c.Width, c.Height);
      ExpectConventions(p, what);
      const TLightSourceSet copy = set;
      const TPalette again = PictureColours(copy, c.Width, c.Height);
      EXPECT_TRUE(std::equal(p.Colors, p.Colors + 16, again.Colors) && p.Background == again.Background &&
                  p.Foreground == again.Foreground)
          << what;
    }
  }
}

// Drawn sets of many sources: the accents are the sources' own colours, and
// the background lies within the colours of the rendered frame.
TEST(Palette, DrawnSetsTakeTheirColoursFromTheirSources) {
  TSettings settings;
  settings.MinSources = 15;
  settings.MaxSources = 20;
  constexpr int32_t W = 160, H = 90;
  std::vector<uint32_t> frame(size_t{W} * H);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    TRandom random(seed);
    TLightSourceSet set;
    GenerateSources(settings, W, H, random, set);
    const TPalette p = PictureColours(set, W, H);
    std::vector<TRgb> own;
    for (int n = 1; n <= set.SourceCount; ++n)
      own.push_back({static_cast<uint8_t>(set.SourceColor[n][1]), static_cast<uint8_t>(set.SourceColor[n][2]),
                     static_cast<uint8_t>(set.SourceColor[n][3])});
    const std::vector<TRgb> accents = AccentsOf(p);
    EXPECT_TRUE(AllDistinct(accents)) << "seed " << seed;
    for (const TRgb &a : accents)
      EXPECT_NE(std::find(own.begin(), own.end(), a), own.end()) << "seed " << seed << ": " << Show(a);
    RenderFramePixels(set, W, H, frame.data(), 1);
    uint32_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (uint32_t pixel : frame)
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = (pixel >> (16 - 8 * c)) & 0xFFu;
        low[c] = std::min(low[c], v);
        high[c] = std::max(high[c], v);
      }
    const uint8_t bg[3] = {p.Background.R, p.Background.G, p.Background.B};
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(bg[c], low[c]) << "seed " << seed << ", channel " << c;
      EXPECT_LE(bg[c], high[c]) << "seed " << seed << ", channel " << c;
    }
  }
}

}  // namespace
