// The picture on a sample grid: the grid's points, and each point's colour
// and dominant source against the renderers' frames and the reference's own
// terms, for drawn sets, sets outside what a generator draws and terms at a
// half.

#include "synthesis/PictureSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "tests/synthesis/OneSource.h"

namespace {

TEST(PictureSamples, GridHoldsAtMostItsPointsInsideThePicture) {
  struct TCase {
    int32_t Width, Height, Points;
    size_t Columns, Rows;
  };
  const TCase cases[] = {
      {1, 1, 2048, 1, 1},         {0, 5, 2048, 0, 0},       {5, -1, 2048, 0, 0},        {7, 3, 0, 0, 0},
      {3840, 2160, 2048, 60, 34}, {1, 5000, 2048, 1, 2048}, {100000, 1, 2048, 2048, 1}, {2, 3, 2048, 2, 3},
      {300, 100, 2048, 78, 26},
  };
  for (const TCase &c : cases) {
    const TSampleGrid grid = SampleGrid(c.Width, c.Height, c.Points);
    const std::string what = std::to_string(c.Width) + "x" + std::to_string(c.Height);
    EXPECT_EQ(grid.X.size(), c.Columns) << what;
    EXPECT_EQ(grid.Y.size(), c.Rows) << what;
    for (size_t i = 0; i < grid.X.size(); ++i) {
      EXPECT_GE(grid.X[i], 0) << what;
      EXPECT_LT(grid.X[i], c.Width) << what;
      if (i > 0) {
        EXPECT_GT(grid.X[i], grid.X[i - 1]) << what;
      }
    }
    for (size_t j = 0; j < grid.Y.size(); ++j) {
      EXPECT_GE(grid.Y[j], 0) << what;
      EXPECT_LT(grid.Y[j], c.Height) << what;
      if (j > 0) {
        EXPECT_GT(grid.Y[j], grid.Y[j - 1]) << what;
      }
    }
  }
  // Cells of the same size: the points lie at their centres.
  const TSampleGrid even = SampleGrid(40, 20, 8);
  EXPECT_EQ(even.X, (std::vector<int32_t>{5, 15, 25, 35}));
  EXPECT_EQ(even.Y, (std::vector<int32_t>{5, 15}));
}

// Every point against a frame of the same set and the reference's terms
// there: the rendered colour, and the source of the largest sum of terms.
void ExpectSamplesOfFrame(const TLightSourceSet &set, int32_t width, int32_t height,
                          const std::vector<uint32_t> &frame, const std::string &what) {
  const TSampleGrid grid = SampleGrid(width, height, 2048);
  const std::vector<TPictureSample> samples = SamplePicture(set, grid);
  ASSERT_EQ(samples.size(), grid.X.size() * grid.Y.size()) << what;
  for (size_t j = 0; j < grid.Y.size(); ++j) {
    for (size_t i = 0; i < grid.X.size(); ++i) {
      const TPictureSample &s = samples[j * grid.X.size() + i];
      const int32_t x = grid.X[i], y = grid.Y[j];
      const uint32_t pixel =
          frame[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      const uint32_t sampled =
          (uint32_t(s.Colour[0]) << 16) | (uint32_t(s.Colour[1]) << 8) | uint32_t(s.Colour[2]);
      EXPECT_EQ(sampled, pixel) << what << " at " << x << "," << y;
      int strongest = 0, dominant = 0;
      for (int n = 1; n <= set.SourceCount; ++n) {
        const int strength =
            SourceTerm(set, n, 1, x, y) + SourceTerm(set, n, 2, x, y) + SourceTerm(set, n, 3, x, y);
        if (strength > strongest) strongest = strength, dominant = n;
      }
      EXPECT_EQ(s.Dominant, dominant) << what << " at " << x << "," << y;
    }
  }
}

TEST(PictureSamples, DrawnSetsGiveTheFramesColoursAndTheReferencesDominance) {
  struct TCase {
    int32_t Width, Height;
    uint8_t MinSources, MaxSources, Softness;
  };
  const TCase cases[] = {{320, 180, 15, 20, 2},
                         {97, 411, 1, 8, 5},
                         {640, 360, 50, 51, 255},
                         {1, 1, 15, 20, 2},
                         {3, 2, 30, 40, 9}};
  for (const TCase &c : cases) {
    TSettings settings;
    settings.MinSources = c.MinSources;
    settings.MaxSources = c.MaxSources;
    settings.SoftnessRange = c.Softness;
    std::vector<uint32_t> frame(static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height));
    for (uint64_t seed = 1; seed <= 12; ++seed) {
      TRandom random(seed);
      TLightSourceSet set;
      GenerateSources(settings, c.Width, c.Height, random, set);
      RenderFramePixels(set, c.Width, c.Height, frame.data(), 1);
      ExpectSamplesOfFrame(
          set, c.Width, c.Height, frame,
          std::to_string(c.Width) + "x" + std::to_string(c.Height) + " seed " + std::to_string(seed));
    }
  }
}

using TSource = testsources::TTestSource;
TLightSourceSet MakeSet(const std::vector<TSource> &sources) { return testsources::SourceSet(sources); }

std::vector<uint32_t> Reference(const TLightSourceSet &set, int32_t width, int32_t height) {
  std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
  RenderReferencePixels(set, width, height, frame.data());
  return frame;
}

using testsources::SourceWithWeight;

// Weights of exactly 1/2 and one step of extended precision either side at a
// grid point, with colour weights 1, 5 and 7: terms at or next to 0.5, 2.5
// and 3.5, which single precision cannot tell apart.
TEST(PictureSamples, TermsAtAHalfAreTheReferences) {
  constexpr int32_t W = 64, H = 36;
  const TSampleGrid grid = SampleGrid(W, H, 2048);
  const int32_t x = grid.X[20], y = grid.Y[10];
  for (long double weight : {0.5L, std::nextafter(0.5L, 1.0L), std::nextafter(0.5L, 0.0L)}) {
    std::optional<TSource> found = SourceWithWeight(weight);
    ASSERT_TRUE(found.has_value());
    const TLightSourceSet set = MakeSet({{found->Falloff, x - found->X, y - found->Y, 1, 5, 7}});
    ExpectSamplesOfFrame(set, W, H, Reference(set, W, H),
                         "weight " + std::to_string(static_cast<double>(weight)));
  }
}

// Terms a little above and below a half, by less than single precision can
// resolve once a weight and a colour weight are multiplied (2.5 - 1e-8 may
// come out as 2.50000024): each must round as the reference's does. On a
// picture of 16 x 9 every pixel is a point.
TEST(PictureSamples, TermsNextToAHalfRoundAsTheReferences) {
  constexpr int32_t W = 16, H = 9, Dx = 7;
  int cases = 0;
  for (int32_t colour = 2; colour <= 30; ++colour) {
    for (double half = 0.5; half < colour; half += 1.0) {
      for (const double offset : {-3e-8, -1e-8, 1e-8, 3e-8}) {
        const double falloff = std::log((half + offset) / colour) / (Dx * Dx);
        const TLightSourceSet set = MakeSet({{falloff, 12 - Dx, 4, colour, colour, 0}});
        ExpectSamplesOfFrame(set, W, H, Reference(set, W, H),
                             "colour " + std::to_string(colour) + ", term " + std::to_string(half) + " + " +
                                 std::to_string(offset));
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 4 * 464);  // 2 + 3 + ... + 30 halves
}

TEST(PictureSamples, SetsOutsideWhatAGeneratorDrawsAreTheReferences) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<TSource> sets[] = {
      {{1e-4, 10, 10, 40, 40, 40}},                              // a glow growing outwards
      {{-1e-3, 20, 5, 300, -5, 254}, {-1e-2, 30, 20, 0, 0, 0}},  // colour weights outside 0..255
      {{nan, 3, 3, 100, 100, 100}, {-inf, 5, 5, 9, 9, 9}, {-1e-3, 40, 20, 200, 10, 10}},
      {{-1e-30, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 200, 0, 0}},
  };
  for (size_t k = 0; k < std::size(sets); ++k) {
    const TLightSourceSet set = MakeSet(sets[k]);
    ExpectSamplesOfFrame(set, 48, 27, Reference(set, 48, 27), "set " + std::to_string(k));
  }
}

}  // namespace
