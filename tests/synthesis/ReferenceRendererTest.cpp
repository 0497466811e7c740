#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "synthesis/Renderer.h"
#include "tests/synthesis/OneSource.h"

namespace {

constexpr uint32_t Sentinel = 0xDEADBEEF;

using TSource = testsources::TTestSource;
TLightSourceSet MakeSet(const std::vector<TSource> &sources) { return testsources::SourceSet(sources); }

// Renders into a buffer with guard entries behind it.
std::vector<uint32_t> Render(const TLightSourceSet &set, int width, int height) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> pixels(count + 16, Sentinel);
  RenderReferencePixels(set, width, height, pixels.data());
  for (size_t i = count; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], Sentinel) << "written past the frame";
  pixels.resize(count);
  return pixels;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

TEST(ReferenceRenderer, NoSourcesGiveBlack) {
  for (uint32_t p : Render(MakeSet({}), 7, 5)) EXPECT_EQ(p, 0u);
}

TEST(ReferenceRenderer, SourceGivesItsColourAtItsOwnPixelWhateverTheFalloff) {
  for (double falloff : {0.0, -1e-6, -0.5, -3.0, -1e10, -DBL_MAX, -DBL_MIN}) {
    const auto pixels = Render(MakeSet({{falloff, 10, 20, 200, 0, 100}}), 12, 22);
    EXPECT_EQ(pixels[20 * 12 + 10], Rgb(200, 0, 100)) << "falloff " << falloff;
  }
}

TEST(ReferenceRenderer, RunningSumIsClippedAt255) {
  const auto pixels =
      Render(MakeSet({{-0.25, 1, 1, 200, 100, 3}, {-0.5, 1, 1, 200, 100, 4}, {-1.0, 1, 1, 0, 55, 5}}), 3, 3);
  EXPECT_EQ(pixels[1 * 3 + 1], Rgb(255, 255, 12));
}

TEST(ReferenceRenderer, FalloffZeroTintsEveryPixelEvenly) {
  for (uint32_t p : Render(MakeSet({{0.0, -1000, 5000, 17, 254, 0}}), 6, 4)) EXPECT_EQ(p, Rgb(17, 254, 0));
}

TEST(ReferenceRenderer, TermsAreRoundedPerSourceBeforeSumming) {
  // Two sources of weight 1, each at distance 1 with exp(-ln 3) = 1/3:
  // each term rounds to 0, although the exact sum would be 2/3.
  const double falloff = -std::log(3.0);
  const auto pixels = Render(MakeSet({{falloff, 1, 0, 1, 1, 1}, {falloff, 1, 0, 1, 1, 1}}), 1, 1);
  EXPECT_EQ(pixels[0], 0u);
}

TEST(ReferenceRenderer, RoundsHalvesToEven) {
  const long double justAbove = std::nextafter(2.5L, 3.0L);
  const long double justBelow = std::nextafter(3.5L, 3.0L);
  const struct {
    long double Value, Expected;
  } cases[] = {{0.5L, 0},     {1.5L, 2},      {2.5L, 2},      {3.5L, 4},     {254.5L, 254},
               {253.5L, 254}, {justAbove, 3}, {justBelow, 3}, {0.49999L, 0}, {7.0L, 7},
               {0.0L, 0},     {-0.5L, 0},     {-1.5L, -2},    {1e30L, 1e30L}};
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const auto &c : cases)
      EXPECT_EQ(RoundHalfToEven(c.Value), c.Expected) << static_cast<double>(c.Value);
  }
  std::fesetround(FE_TONEAREST);
}

// A source at (dx, dy) from pixel (0, 0) whose weight there, as the renderer
// forms it in extended precision, is exactly `weight`. Found by searching
// distances and the doubles next to -ln(2) / d2.
using testsources::SourceWithWeight;

TEST(ReferenceRenderer, TermsAtAndNextToAHalfAreDecidedInExtendedPrecision) {
  // Weights exactly 1/2 and one step of extended precision above and below
  // it; a double would see 1/2 in all three. Colour weights 1, 5 and 7 turn
  // them into terms at or next to 0.5, 2.5 and 3.5.
  const struct {
    long double Weight;
    uint32_t Expected;
  } cases[] = {
      {0.5L, Rgb(0, 2, 4)},
      {std::nextafter(0.5L, 1.0L), Rgb(1, 3, 4)},
      {std::nextafter(0.5L, 0.0L), Rgb(0, 2, 3)},
  };
  for (const auto &c : cases) {
    std::optional<TSource> source = SourceWithWeight(c.Weight);
    ASSERT_TRUE(source.has_value()) << "no distance gives weight " << static_cast<double>(c.Weight);
    source->Red = 1;
    source->Green = 5;
    source->Blue = 7;
    EXPECT_EQ(Render(MakeSet({*source}), 1, 1)[0], c.Expected);
  }
}

// SourceTerms takes the weight once for the three channels: the same terms,
// also where rounding is decided at a half and where a colour weight or a
// fall-off lies outside what a generator draws.
TEST(ReferenceRenderer, SourceTermsAreTheThreeSourceTerms) {
  std::vector<TSource> sources = {{-1e-4, 3, 4, 300, -5, 254},
                                  {-DBL_MAX, 0, 0, 254, 1, 2},
                                  {std::numeric_limits<double>::quiet_NaN(), 1, 1, 9, 9, 9},
                                  {0.0, -7, 100, 255, 128, 0}};
  for (long double weight : {0.5L, std::nextafter(0.5L, 1.0L), std::nextafter(0.5L, 0.0L)}) {
    std::optional<TSource> source = SourceWithWeight(weight);
    ASSERT_TRUE(source.has_value());
    *source = {source->Falloff, source->X, source->Y, 1, 5, 7};
    sources.push_back(*source);
  }
  const TLightSourceSet set = MakeSet(sources);
  for (int n = 1; n <= set.SourceCount; ++n) {
    for (const auto &[x, y] : {std::pair{0, 0}, {1, 1}, {3, 4}, {-20, 9}, {1000, 1000}}) {
      int terms[3];
      SourceTerms(set, n, x, y, terms);
      for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(terms[c - 1], SourceTerm(set, n, c, x, y)) << "source " << n << " at " << x << "," << y;
    }
  }
}

TEST(ReferenceRenderer, FarSourcesDoNotWrapTheSquaredDistance) {
  // A source at the far end of the 32-bit range with a tiny fall-off still
  // lights the frame almost fully; a huge fall-off puts out the next pixel.
  const auto far = Render(MakeSet({{-1e-30, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max(), 200, 0, 0}}),
                          2, 1);
  EXPECT_EQ(far[0], Rgb(200, 0, 0));
  EXPECT_EQ(far[1], Rgb(200, 0, 0));
  const auto steep = Render(MakeSet({{-DBL_MAX, 0, 0, 254, 254, 254}}), 2, 1);
  EXPECT_EQ(steep[0], Rgb(254, 254, 254));
  EXPECT_EQ(steep[1], 0u);
}

}  // namespace
