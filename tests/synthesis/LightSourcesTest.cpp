/*
 * Checks how GenerateSources fills a light source set from settings, a window size and a random
 * generator. Most tests replace the generator's draws with a script that records each bound asked
 * for, so both the order of the draws and the values stored from them can be compared exactly; one
 * test lets the generator run freely and looks at the range of outcomes. Fall-offs are compared
 * with -10^(n-r)/D, where n is the source number, r the shift draw and D the squared window
 * diagonal. A script has to be attached before the first draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/DesignedSize.h"
#include "synthesis/LightSources.h"

namespace {

// The squared diagonal, without a root: the D that fall-offs in a designed-size window are divided
// by. Widening before multiplying keeps the sum out of integer arithmetic.
constexpr long double DesignedDiagonal = static_cast<long double>(DesignedWidth) * DesignedWidth +
                                         static_cast<long double>(DesignedHeight) * DesignedHeight;

// The softness becomes the bound of the shift draw, so r stays below it. Fields not set here keep
// their defaults.
TSettings MakeSettings(uint8_t minSources, uint8_t maxSources, uint8_t softness) {
  TSettings s;
  s.MinSources = minSources;
  s.MaxSources = maxSources;
  s.SoftnessRange = softness;
  return s;
}

// Draws from a script: the count draw and r as given, every later draw a
// different value from a running counter; every bound asked for is recorded.
struct TScript {
  TScript(uint32_t countDraw, uint32_t shiftDraw) : CountDraw(countDraw), ShiftDraw(shiftDraw) {}

  // Handed back as it stands, without reduction to the bound, so a test must itself pick a value
  // the bound allows.
  uint32_t CountDraw;
  uint32_t ShiftDraw;
  // Runs parallel to Given: the same index in both is the same draw.
  std::vector<uint32_t> Asked;
  std::vector<uint32_t> Given;

  void Attach(TRandom &random) {
    // The lambda holds a pointer to this script, so the script must stay in place and alive while
    // the generator is drawing.
    random.Script([this](uint32_t m) {
      Asked.push_back(m);
      uint32_t draw = 0;
      // The bound is already pushed, so size 1 means the first draw. Clearing Asked therefore
      // starts the script over.
      if (Asked.size() == 1)
        draw = CountDraw;
      else if (Asked.size() == 2)
        draw = ShiftDraw;
      else
        draw = m == 0 ? 0 : static_cast<uint32_t>(Asked.size() * 37) % m;
      Given.push_back(draw);
      return draw;
    });
  }
};

TEST(GenerateSources, DrawsInOrderCountShiftThenColoursAndPosition) {
  TRandom random;
  TScript script{2, 1};
  script.Attach(random);
  TLightSourceSet set;
  GenerateSources(MakeSettings(3, 8, 4), 300, 200, random, set);

  ASSERT_EQ(set.SourceCount, 5);
  // The count bound is 8 - 3 = 5, and the scripted draw 2 gives 3 + 2 = 5 sources; 4 is the
  // softness.
  std::vector<uint32_t> expected = {5, 4};
  for (int n = 1; n <= 5; ++n) expected.insert(expected.end(), {255, 255, 255, 300, 200});
  EXPECT_EQ(script.Asked, expected);
  for (int n = 1; n <= 5; ++n) {
    // Skips the count and shift draws, then five per earlier source: source 2 starts at index 7.
    const size_t first = 2 + 5 * static_cast<size_t>(n - 1);
    EXPECT_EQ(set.SourceColor[n][1], static_cast<int32_t>(script.Given[first]));
    EXPECT_EQ(set.SourceColor[n][2], static_cast<int32_t>(script.Given[first + 1]));
    EXPECT_EQ(set.SourceColor[n][3], static_cast<int32_t>(script.Given[first + 2]));
    EXPECT_EQ(set.SourceX[n], static_cast<int32_t>(script.Given[first + 3]));
    EXPECT_EQ(set.SourceY[n], static_cast<int32_t>(script.Given[first + 4]));
  }
}

TEST(GenerateSources, CountsFromTheSettings) {
  struct TCase {
    uint8_t Min, Max;
    uint32_t CountDraw;
    uint32_t ExpectedBound;  // the m of the count draw
    int ExpectedCount;
  };
  const TCase cases[] = {
      {7, 7, 0, 0, 7},
      {0, 0, 0, 0, 0},
      {0, 1, 0, 1, 0},
      {15, 20, 4, 5, 19},
      {15, 20, 0, 5, 15},
      {0, 51, 50, 51, 50},
      {50, 50, 0, 0, 50},
      // Outside the bounds: a count above 50 is capped, a maximum below the
      // minimum draws over an empty range.
      {60, 70, 9, 10, 50},
      {255, 255, 0, 0, 50},
      {20, 10, 0, 0, 20},
      {200, 3, 0, 0, 50},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "min " << int{c.Min} << " max " << int{c.Max});
    TRandom random;
    TScript script{c.CountDraw, 0};
    script.Attach(random);
    TLightSourceSet set;
    GenerateSources(MakeSettings(c.Min, c.Max, 2), DesignedWidth, DesignedHeight, random, set);
    EXPECT_EQ(set.SourceCount, c.ExpectedCount);
    ASSERT_FALSE(script.Asked.empty());
    EXPECT_EQ(script.Asked[0], c.ExpectedBound);
    // The shift is drawn even when there are no sources, so a count of 0 still makes two draws.
    EXPECT_EQ(script.Asked.size(), 2 + 5 * static_cast<size_t>(c.ExpectedCount));
  }
}

TEST(GenerateSources, DefaultSettingsGiveFifteenToNineteenSources) {
  TRandom random(4242);
  const TSettings defaults;
  std::set<int> counts;
  std::set<long double> firstRatios;  // 10^(1-r): tells r apart
  for (int frame = 0; frame < 400; ++frame) {
    TLightSourceSet set;
    GenerateSources(defaults, DesignedWidth, DesignedHeight, random, set);
    counts.insert(set.SourceCount);
    // Source 1 gives 10 for r = 0 and 1 for r = 1; rounding removes the error left by storing the
    // fall-off as a double.
    firstRatios.insert(std::round(-set.SourceFalloff[1] * DesignedDiagonal));
    for (int n = 1; n <= set.SourceCount; ++n) {
      for (int c = 1; c <= 3; ++c) {
        ASSERT_GE(set.SourceColor[n][c], 0);
        ASSERT_LE(set.SourceColor[n][c], 254);
      }
      ASSERT_GE(set.SourceX[n], 0);
      ASSERT_LT(set.SourceX[n], DesignedWidth);
      ASSERT_GE(set.SourceY[n], 0);
      ASSERT_LT(set.SourceY[n], DesignedHeight);
    }
  }
  EXPECT_EQ(counts, (std::set<int>{15, 16, 17, 18, 19}));
  EXPECT_EQ(firstRatios, (std::set<long double>{1.0L, 10.0L}));  // r is 0 or 1
}

TEST(GenerateSources, DesignedWindowFalloffs) {
  for (uint8_t softness : {uint8_t{0}, uint8_t{1}}) {
    TRandom random;
    TScript script{0, 0};
    script.Attach(random);
    TLightSourceSet set;
    GenerateSources(MakeSettings(20, 20, softness), DesignedWidth, DesignedHeight, random, set);
    ASSERT_EQ(set.SourceCount, 20);
    EXPECT_EQ(script.Asked[1], softness);
    // The literal pins the designed size, which an expectation built from DesignedDiagonal alone
    // would follow unnoticed.
    EXPECT_EQ(set.SourceFalloff[1], static_cast<double>(-10.0L / 167225.0L));
    // Powers of ten up to 10^20 are exact in extended precision.
    long double power = 1.0L;
    for (int n = 1; n <= 20; ++n) {
      power *= 10.0L;
      EXPECT_EQ(set.SourceFalloff[n], static_cast<double>(-power / DesignedDiagonal)) << "n = " << n;
    }
  }
}

TEST(GenerateSources, ShiftBeyondTheSourceNumberGivesReciprocalPowers) {
  TRandom random;
  TScript script{0, 5};
  script.Attach(random);
  TLightSourceSet set;
  GenerateSources(MakeSettings(7, 7, 20), DesignedWidth, DesignedHeight, random, set);
  ASSERT_EQ(set.SourceCount, 7);
  // Index 0 is a filler so that the index equals the source number. With r = 5, source 1 has
  // exponent -4.
  const long double expected[] = {
      0, -(1.0L / 10000.0L), -(1.0L / 1000.0L), -(1.0L / 100.0L), -(1.0L / 10.0L), -1.0L, -10.0L, -100.0L};
  for (int n = 1; n <= 7; ++n)
    EXPECT_EQ(set.SourceFalloff[n], static_cast<double>(expected[n] / DesignedDiagonal)) << "n = " << n;
  // Source 5 has exponent 0: exactly -1/D.
  EXPECT_EQ(set.SourceFalloff[5], static_cast<double>(-1.0L / DesignedDiagonal));
}

TEST(GenerateSources, ExtremeExponentsStayFiniteAndClose) {
  // n - r from -254 + 1 up to 50: far beyond exact powers, still finite.
  struct TCase {
    int32_t N, R;
    long double Power;
  };
  for (const TCase &c : {TCase{50, 0, 1e50L}, TCase{1, 254, 1e-253L}, TCase{37, 0, 1e37L}}) {
    const double falloff = SourceFalloffFor(c.N, c.R, 1000);
    ASSERT_TRUE(std::isfinite(falloff));
    // A ratio is compared because the magnitudes run from about 1e-256 to 1e47, where no single
    // absolute tolerance would fit.
    EXPECT_NEAR(falloff / static_cast<double>(-c.Power / 1000.0L), 1.0, 1e-15) << c.N << " " << c.R;
  }
}

TEST(GenerateSources, WindowSizesThatWouldWrapOrDivideByZero) {
  TRandom random;
  TScript script{0, 0};
  script.Attach(random);
  TLightSourceSet set;
  // 70000^2 * 2 does not fit 32 bits.
  GenerateSources(MakeSettings(1, 1, 0), 70000, 70000, random, set);
  EXPECT_EQ(set.SourceFalloff[1], static_cast<double>(-10.0L / 9800000000.0L));
  // An empty window: positions 0, a finite fall-off.
  GenerateSources(MakeSettings(2, 2, 0), 0, 0, random, set);
  // The divisor for an empty window is 1, not 0, which leaves -10^1.
  EXPECT_EQ(set.SourceFalloff[1], -10.0);
  EXPECT_EQ(set.SourceX[2], 0);
  EXPECT_EQ(set.SourceY[2], 0);
  // A negative size draws over nothing rather than over 2^32 - 1.
  script.Asked.clear();
  GenerateSources(MakeSettings(1, 1, 0), -5, 10, random, set);
  // Only the width's bound becomes 0; the height still draws over 10.
  EXPECT_EQ(script.Asked, (std::vector<uint32_t>{0, 0, 255, 255, 255, 0, 10}));
  EXPECT_EQ(set.SourceX[1], 0);
}

}  // namespace
