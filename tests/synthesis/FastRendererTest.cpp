// The fast renderer gives exactly the reference renderer's pixels: on seeded
// frames across settings and sizes, on terms built to land within a hair of a
// half, and on extreme sources. Each comparison runs once for every vector
// instruction set the processor supports.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/DesignedSize.h"
#include "synthesis/FastRenderer.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "tests/synthesis/OneSource.h"

namespace {

using testsources::OneSource;

constexpr double SmallestNegativeFalloff = -4.9406564584124654e-324;
constexpr int32_t FarLeft = std::numeric_limits<int32_t>::min();
constexpr int32_t FarRight = std::numeric_limits<int32_t>::max();

using TPixels = std::vector<uint32_t>;

TPixels RenderWith(void (*render)(const TLightSourceSet &, int, int, uint32_t *), const TLightSourceSet &set,
                   int width, int height) {
  TPixels pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0xDEADBEEFu);
  render(set, width, height, pixels.data());
  return pixels;
}

// The fast renderer, choosing its threads itself.
void FastPixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  RenderFramePixels(set, width, height, out);
}

// The defaults but for the three values that shape a drawn set.
TSettings SourceSettings(uint8_t minSources, uint8_t maxSources, uint8_t softnessRange) {
  TSettings settings;
  settings.MinSources = minSources;
  settings.MaxSources = maxSources;
  settings.SoftnessRange = softnessRange;
  return settings;
}

std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Empty when equal, else the number of differing pixels and the first one.
std::string Differences(const TPixels &expected, const TPixels &actual, int width) {
  size_t count = 0, first = 0;
  for (size_t i = expected.size(); i-- > 0;)
    if (expected[i] != actual[i]) ++count, first = i;
  if (count == 0) return {};
  std::ostringstream s;
  s << count << " pixels differ, first at (" << first % static_cast<size_t>(width) << ", "
    << first / static_cast<size_t>(width) << "): reference " << Hex(expected[first]) << ", fast "
    << Hex(actual[first]);
  return s.str();
}

// The vector targets the fast renderer may run on here.
std::vector<int64_t> Targets() {
  static const std::vector<int64_t> targets = hwy::SupportedAndGeneratedTargets();
  return targets;
}

// Fast rendering under each target in turn, compared with `expected`.
void ExpectFastEquals(const TPixels &expected, const TLightSourceSet &set, int width, int height,
                      const std::string &label) {
  for (int64_t target : Targets()) {
    hwy::SetSupportedTargetsForTest(target);
    const TPixels fast = RenderWith(FastPixels, set, width, height);
    EXPECT_EQ(Differences(expected, fast, width), "")
        << label << " (" << width << "x" << height << ", " << hwy::TargetName(target) << ")";
  }
  hwy::SetSupportedTargetsForTest(0);
}

void ExpectSameAsReference(const TLightSourceSet &set, int width, int height, const std::string &label) {
  ExpectFastEquals(RenderWith(RenderReferencePixels, set, width, height), set, width, height, label);
}

// The same set seen from a window whose top left pixel is (left, top).
TLightSourceSet Shifted(TLightSourceSet set, int32_t left, int32_t top) {
  for (int n = 1; n <= set.SourceCount; ++n) {
    set.SourceX[n] -= left;
    set.SourceY[n] -= top;
  }
  return set;
}

void AddSource(TLightSourceSet &set, const TLightSourceSet &one) {
  const int n = ++set.SourceCount;
  set.SourceFalloff[n] = one.SourceFalloff[1];
  set.SourceX[n] = one.SourceX[1];
  set.SourceY[n] = one.SourceY[1];
  for (int c = 1; c <= 3; ++c) set.SourceColor[n][c] = one.SourceColor[1][c];
}

uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue) { return red << 16 | green << 8 | blue; }

// ---------------------------------------------------------------------------
// Seeded frames

struct TCorpusCase {
  const char *Name;
  uint8_t MinSources, MaxSources, SoftnessRange;
  int32_t WindowWidth, WindowHeight;  // the window the sources are drawn over
  int Width, Height;                  // the frame rendered
  int Crops;                          // windows of Width x Height at seeded places
  int Seeds;
};

// Crops look at a Width x Height part of the window at a seeded place; sizes
// above the window's look past its right and bottom edges.
const TCorpusCase CorpusCases[] = {
    {"defaults, designed size", 15, 20, 2, DesignedWidth, DesignedHeight, DesignedWidth, DesignedHeight, 0,
     1},
    {"defaults, crops", 15, 20, 2, DesignedWidth, DesignedHeight, 61, 37, 3, 4},
    {"defaults, 1x1", 15, 20, 2, DesignedWidth, DesignedHeight, 1, 1, 40, 3},
    {"no sources", 0, 0, 2, DesignedWidth, DesignedHeight, 40, 30, 1, 2},
    {"50 sources, designed size", 50, 51, 255, DesignedWidth, DesignedHeight, DesignedWidth, DesignedHeight,
     0, 1},
    {"50 sources, softness 255", 50, 51, 255, DesignedWidth, DesignedHeight, 29, 23, 2, 12},
    {"50 sources, softness 60", 50, 51, 60, DesignedWidth, DesignedHeight, 33, 17, 2, 8},
    {"50 sources, softness 0", 50, 51, 0, DesignedWidth, DesignedHeight, 45, 45, 1, 3},
    {"equal bounds", 7, 7, 3, DesignedWidth, DesignedHeight, 50, 40, 2, 4},
    {"window much larger than the frame", 15, 20, 2, 3000, 2000, 40, 30, 0, 6},
    {"large window, 50 sources", 50, 51, 9, 5000, 4000, 30, 20, 0, 4},
    {"frame wider than the window", 5, 9, 3, 40, 30, 90, 70, 0, 3},
    {"odd strips", 15, 20, 2, DesignedWidth, DesignedHeight, 1, 67, 2, 2},
    {"odd rows", 15, 20, 2, DesignedWidth, DesignedHeight, 73, 1, 2, 2},
};

TEST(FastRenderer, SeededFramesMatchReference) {
  for (const TCorpusCase &c : CorpusCases) {
    const TSettings settings = SourceSettings(c.MinSources, c.MaxSources, c.SoftnessRange);
    for (int seed = 1; seed <= c.Seeds; ++seed) {
      TRandom random(static_cast<uint64_t>(seed) * 7919u);
      TLightSourceSet set;
      GenerateSources(settings, c.WindowWidth, c.WindowHeight, random, set);
      const std::string label = std::string(c.Name) + ", seed " + std::to_string(seed);
      if (c.Crops == 0) {
        ExpectSameAsReference(set, c.Width, c.Height, label);
        continue;
      }
      for (int crop = 0; crop < c.Crops; ++crop) {
        const auto left = static_cast<int32_t>(random(static_cast<uint32_t>(c.WindowWidth)));
        const auto top = static_cast<int32_t>(random(static_cast<uint32_t>(c.WindowHeight)));
        ExpectSameAsReference(Shifted(set, left, top), c.Width, c.Height,
                              label + ", crop at " + std::to_string(left) + "," + std::to_string(top));
      }
    }
  }
}

// Frames large enough to be split between cores, checked in places against
// the reference seen through a shifted window.
TEST(FastRenderer, LargeFramesMatchReferenceInPlaces) {
  constexpr int CropSize = 24;
  const struct {
    uint8_t MinSources, MaxSources, SoftnessRange;
    int Width, Height;
  } cases[] = {{15, 20, 2, 1024, 600}, {50, 51, 255, 800, 700}, {15, 20, 2, 3840, 2160}};
  uint64_t seed = 11;
  for (const auto &c : cases) {
    const TSettings settings = SourceSettings(c.MinSources, c.MaxSources, c.SoftnessRange);
    TRandom random(seed++);
    TLightSourceSet set;
    GenerateSources(settings, c.Width, c.Height, random, set);
    const TPixels frame = RenderWith(FastPixels, set, c.Width, c.Height);
    // Crops at the corners, around the sources and at seeded places.
    std::vector<std::pair<int32_t, int32_t>> corners = {
        {0, 0}, {c.Width - CropSize, 0}, {0, c.Height - CropSize}, {c.Width - CropSize, c.Height - CropSize}};
    for (int n = 1; n <= std::min<int>(set.SourceCount, 4); ++n)
      corners.emplace_back(set.SourceX[n] - CropSize / 2, set.SourceY[n] - CropSize / 2);
    for (int i = 0; i < 4; ++i)
      corners.emplace_back(static_cast<int32_t>(random(static_cast<uint32_t>(c.Width - CropSize))),
                           static_cast<int32_t>(random(static_cast<uint32_t>(c.Height - CropSize))));
    for (auto [left, top] : corners) {
      left = std::clamp(left, 0, c.Width - CropSize);
      top = std::clamp(top, 0, c.Height - CropSize);
      const TPixels reference =
          RenderWith(RenderReferencePixels, Shifted(set, left, top), CropSize, CropSize);
      TPixels crop;
      for (int y = 0; y < CropSize; ++y)
        for (int x = 0; x < CropSize; ++x)
          crop.push_back(frame[static_cast<size_t>(top + y) * static_cast<size_t>(c.Width) +
                               static_cast<size_t>(left + x)]);
      EXPECT_EQ(Differences(reference, crop, CropSize), "")
          << c.Width << "x" << c.Height << " frame, crop at " << left << "," << top;
    }
  }
}

// Splitting a frame between threads changes no pixel. The frames have more
// than 2^17 pixels, which the renderer splits when it picks the threads
// itself; one set has a source outside the vector code's reach (colour weight
// 300), summed per thread in a row buffer of its own.
TEST(FastRenderer, SplitFramesEqualFramesOfOneThread) {
  ASSERT_GE(std::thread::hardware_concurrency(), 2u) << "one processor core: no frame is split here";
  const struct {
    uint8_t MinSources, MaxSources, SoftnessRange;
    int Width, Height;
    bool OutOfReach;
  } cases[] = {{15, 20, 2, 1021, 523, false}, {50, 51, 255, 700, 701, true}};
  uint64_t seed = 31;
  for (const auto &c : cases) {
    const TSettings settings = SourceSettings(c.MinSources, c.MaxSources, c.SoftnessRange);
    TRandom random(seed++);
    TLightSourceSet set;
    GenerateSources(settings, c.Width, c.Height, random, set);
    if (c.OutOfReach) {
      set.SourceCount = MaxSourceCount - 1;
      AddSource(set, OneSource(-1e-4, c.Width / 2, c.Height / 3, 300, 7, 40));
    }
    const auto count = static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height);
    TPixels single(count, 0xDEADBEEFu);
    RenderFramePixels(set, c.Width, c.Height, single.data(), 1);
    for (unsigned workers : {0u, 2u, 3u}) {
      TPixels split(count, 0xDEADBEEFu);
      RenderFramePixels(set, c.Width, c.Height, split.data(), workers);
      EXPECT_EQ(Differences(single, split, c.Width), "")
          << c.Width << "x" << c.Height << " frame, " << workers << " workers against 1";
    }
  }
}

// Frames of 2^22 pixels and more are written around the caches, in whole
// vectors at vector-aligned places and the ordinary way before and after
// them. Such a frame equals, row by row, bands of the same set rendered as
// small frames: once with an odd width, so that rows begin at every
// alignment, and once with rows that all begin aligned, in a buffer that
// does or does not.
TEST(FastRenderer, StreamedFramesEqualFramesWrittenInBands) {
  constexpr int BandHeight = 64;
  const struct {
    int Width, Height;
    size_t Offset;  // pixels from a 64-byte boundary
  } cases[] = {{2053, 2048, 0}, {4096, 1024, 0}, {4096, 1024, 3}};
  TRandom random(77);
  for (const auto &c : cases) {
    TLightSourceSet set;
    GenerateSources(SourceSettings(15, 20, 2), c.Width, c.Height, random, set);
    // One drawn source sits in this frame's middle, in the ring of every row.
    set.SourceX[1] = c.Width / 2;
    set.SourceY[1] = c.Height / 2;
    const auto count = static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height);
    for (int64_t target : Targets()) {
      hwy::SetSupportedTargetsForTest(target);
      TPixels buffer(count + 64, 0xDEADBEEFu);
      const size_t start = (64 - reinterpret_cast<uintptr_t>(buffer.data()) % 64) % 64 / sizeof(uint32_t);
      uint32_t *frame = buffer.data() + start + c.Offset;
      RenderFramePixels(set, c.Width, c.Height, frame);
      TPixels streamed(frame, frame + count), banded;
      for (int top = 0; top < c.Height; top += BandHeight) {
        const TPixels band = RenderWith(FastPixels, Shifted(set, 0, top), c.Width, BandHeight);
        banded.insert(banded.end(), band.begin(), band.end());
      }
      EXPECT_EQ(Differences(banded, streamed, c.Width), "")
          << c.Width << "x" << c.Height << " at offset " << c.Offset << ", " << hwy::TargetName(target);
      EXPECT_EQ(frame[count], 0xDEADBEEFu) << "written past the frame";
    }
    hwy::SetSupportedTargetsForTest(0);
  }
}

// ---------------------------------------------------------------------------
// Terms within a hair of a half

struct TNearHalf {
  double Falloff;
  int32_t Dx, Dy, Colour;
};

// Rounded estimates of a term a quicker computation might make.
double DoubleDirect(const TNearHalf &h) {
  const double d2 = static_cast<double>(int64_t{h.Dx} * h.Dx + int64_t{h.Dy} * h.Dy);
  return std::nearbyint(std::exp(h.Falloff * d2) * h.Colour);
}
double DoubleSplit(const TNearHalf &h) {
  const double dx = h.Dx, dy = h.Dy;
  return std::nearbyint(std::exp(h.Falloff * (dx * dx)) * std::exp(h.Falloff * (dy * dy)) * h.Colour);
}
double SingleSplit(const TNearHalf &h) {
  const double dx = h.Dx, dy = h.Dy;
  const float weight = static_cast<float>(std::exp(h.Falloff * (dx * dx))) *
                       static_cast<float>(std::exp(h.Falloff * (dy * dy)));
  return std::nearbyint(weight * static_cast<float>(h.Colour));
}

// Falloffs k that put e^(k*(dx^2+dy^2)) * colour between `nearest` and
// `farthest` from a half in extended precision, where one of the estimates
// rounds the term differently from the reference.
std::vector<TNearHalf> FindNearHalfTerms(size_t wanted, long double nearest, long double farthest,
                                         std::initializer_list<double (*)(const TNearHalf &)> estimates) {
  std::vector<TNearHalf> found;
  TRandom random(2024);
  for (int attempt = 0; attempt < 400000 && found.size() < wanted; ++attempt) {
    const auto colour = static_cast<int32_t>(1 + random(255));
    // Halves at the ends (0.5 and colour - 0.5) sit where a term starts to
    // count and where it reaches its full weight.
    const int32_t whole = attempt % 3 == 0   ? 0
                          : attempt % 3 == 1 ? colour - 1
                                             : static_cast<int32_t>(random(static_cast<uint32_t>(colour)));
    const auto dx = static_cast<int32_t>(random(40));
    const auto dy = static_cast<int32_t>(random(40));
    const int64_t d2 = int64_t{dx} * dx + int64_t{dy} * dy;
    if (d2 == 0) continue;
    // Aimed at a place in the band, on either side of the half.
    const long double offset =
        (nearest + (farthest - nearest) * random(1000) / 1000.0L) * (random(2) ? 1 : -1);
    const long double target = whole + 0.5L + offset;
    if (!(target > 0 && target < colour)) continue;
    double falloff = static_cast<double>(std::log(target / colour) / static_cast<long double>(d2));
    // A few neighbours in the last place give more chances.
    for (int step = static_cast<int>(random(5)); step > 0; --step)
      falloff = std::nextafter(falloff, random(2) ? 0.0 : -1.0);
    if (!(falloff < 0.0)) continue;

    const long double distance =
        std::fabs(std::exp(static_cast<long double>(d2) * falloff) * colour - (whole + 0.5L));
    if (distance < nearest || distance > farthest) continue;
    const TNearHalf h{falloff, dx, dy, colour};
    const int reference = SourceTerm(OneSource(falloff, 0, 0, colour, 0, 0), 1, 1, dx, dy);
    for (const auto estimate : estimates)
      if (estimate(h) != reference) {
        found.push_back(h);
        break;
      }
  }
  return found;
}

// Terms within 1e-12 of a half, which even double precision may round the
// wrong way, and terms within 1e-4 (but beyond 1e-6) of one, which single
// precision may.
TEST(FastRenderer, TermsNearAHalfMatchReference) {
  constexpr size_t Wanted = 60;
  constexpr int Size = 9;
  const struct {
    const char *Name;
    std::vector<TNearHalf> Cases;
  } groups[] = {{"within 1e-12", FindNearHalfTerms(Wanted, 0.0L, 1e-12L, {DoubleDirect, DoubleSplit})},
                {"within 1e-4", FindNearHalfTerms(Wanted, 1e-6L, 1e-4L, {SingleSplit})}};
  for (const auto &group : groups) {
    ASSERT_EQ(group.Cases.size(), Wanted)
        << "too few terms " << group.Name << " of a half found to test with";
    for (size_t i = 0; i < group.Cases.size(); ++i) {
      const TNearHalf &h = group.Cases[i];
      // The doubtful pixel lies inside a small frame; the weight goes to each
      // channel in turn, and a second, identical source doubles every term.
      const int32_t px = static_cast<int32_t>(i % Size), py = static_cast<int32_t>(i / Size % Size);
      const int32_t sx = px - h.Dx, sy = py - h.Dy;
      const int channel = static_cast<int>(i % 3);
      TLightSourceSet set = OneSource(h.Falloff, sx, sy, channel == 0 ? h.Colour : 7,
                                      channel == 1 ? h.Colour : 0, channel == 2 ? h.Colour : 255);
      const std::string label = std::string("term ") + group.Name + " of a half, case " + std::to_string(i) +
                                " colour " + std::to_string(h.Colour);
      ExpectSameAsReference(set, Size, Size, label);
      AddSource(set, set);
      ExpectSameAsReference(set, Size, Size, label + ", doubled");
    }
  }
}

// ---------------------------------------------------------------------------
// Extreme and malformed sources

struct TExtremeCase {
  const char *Name;
  TLightSourceSet Set;
  int Width, Height;
};

std::vector<TExtremeCase> ExtremeCases() {
  std::vector<TExtremeCase> cases;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  cases.push_back({"falloff 0", OneSource(0.0, 3, 4, 200, 0, 100), 9, 7});
  cases.push_back({"falloff -0", OneSource(-0.0, FarRight, FarLeft, 1, 254, 255), 9, 7});
  cases.push_back({"smallest negative falloff", OneSource(SmallestNegativeFalloff, 2, 2, 255, 128, 3), 9, 7});
  cases.push_back({"smallest negative falloff, far away",
                   OneSource(SmallestNegativeFalloff, FarLeft, FarLeft, 17, 255, 0), 9, 7});
  cases.push_back({"largest falloff", OneSource(-DBL_MAX, 4, 3, 255, 255, 255), 9, 7});
  cases.push_back({"colour 0 only", OneSource(-0.01, 4, 3, 0, 0, 0), 9, 7});
  cases.push_back({"colour 1", OneSource(-0.05, 4, 3, 1, 1, 1), 17, 11});
  // Far-away centres whose glow still reaches the frame: k*d2 is about -1.
  for (double falloff : {-1e-20, -1e-19, -3e-19, -1e-18, -1e-17}) {
    for (auto [x, y] : {std::pair{FarLeft, 0}, {FarRight, FarRight}, {10, FarLeft}, {FarLeft, FarRight}}) {
      TLightSourceSet set = OneSource(falloff, x, y, 255, 100, 31);
      AddSource(set, OneSource(falloff * 4, ~x, ~y, 9, 254, 200));  // the opposite side
      cases.push_back({"far away", set, 23, 5});
    }
  }
  TLightSourceSet saturated = OneSource(-0.002, 5, 5, 255, 255, 0);
  AddSource(saturated, OneSource(-0.02, 7, 6, 255, 0, 255));
  AddSource(saturated, OneSource(0.0, -40, 60, 0, 255, 1));
  cases.push_back({"colour 255, overlapping", saturated, 13, 13});
  // Sources a generator never draws: the reference's own rules hold.
  TLightSourceSet malformed = OneSource(1e-3, 5, 2, 30, 40, 50);
  AddSource(malformed, OneSource(nan, 1, 1, 9, 9, 9));
  AddSource(malformed, OneSource(-inf, 1, 1, 9, 9, 9));
  AddSource(malformed, OneSource(-0.01, 6, 3, 300, -5, 1000));
  AddSource(malformed, OneSource(-0.3, 2, 2, 100, 100, 100));
  cases.push_back({"malformed sources", malformed, 11, 6});
  TLightSourceSet positive = OneSource(1e300, 5, 2, 30, 40, 50);
  cases.push_back({"huge positive falloff", positive, 7, 3});
  return cases;
}

TEST(FastRenderer, ExtremeSourcesMatchReference) {
  for (const TExtremeCase &c : ExtremeCases()) ExpectSameAsReference(c.Set, c.Width, c.Height, c.Name);
}

// ---------------------------------------------------------------------------
// Pixel values that follow from the definition alone

TEST(FastRenderer, SourcePixelCarriesItsColourWeights) {
  for (double falloff : {0.0, SmallestNegativeFalloff, -1e-6, -0.5, -1e6, -DBL_MAX}) {
    const TLightSourceSet set = OneSource(falloff, 10, 20, 200, 0, 100);
    const TPixels frame = RenderWith(FastPixels, set, 30, 25);
    EXPECT_EQ(Hex(frame[20 * 30 + 10]), Hex(Rgb(200, 0, 100))) << "falloff " << falloff;
  }
}

TEST(FastRenderer, OverlappingSourcesSaturate) {
  TLightSourceSet set = OneSource(-0.25, 3, 2, 200, 0, 0);
  AddSource(set, set);
  const TPixels frame = RenderWith(FastPixels, set, 8, 5);
  EXPECT_EQ(Hex(frame[2 * 8 + 3]), Hex(Rgb(255, 0, 0)));
  // One pixel away each term is Round(200 e^-0.25) = 156; together clipped.
  EXPECT_EQ(Hex(frame[2 * 8 + 4]), Hex(Rgb(255, 0, 0)));
  // At d2 = 16: Round(200 e^-4) = 4 each, 8 together.
  EXPECT_EQ(Hex(frame[2 * 8 + 7]), Hex(Rgb(8, 0, 0)));
}

TEST(FastRenderer, NoSourcesGiveBlack) {
  TLightSourceSet set = OneSource(-0.01, 3, 3, 9, 9, 9);
  set.SourceCount = 0;
  const TPixels frame = RenderWith(FastPixels, set, 7, 5);
  EXPECT_EQ(frame, TPixels(35, 0u));
}

// ---------------------------------------------------------------------------
// The vector exponential the renderer's error margin rests on

TEST(FastRenderer, VectorExponentialIsAccurate) {
  constexpr int Count = 200001;
  constexpr double Lowest = -700.0;
  constexpr double AllowedUlps = 4.0;
  std::vector<double> in(Count), out(Count);
  for (int i = 0; i < Count; ++i) in[static_cast<size_t>(i)] = Lowest * i / (Count - 1);
  in.push_back(-0.0);
  in.push_back(-1e-300);
  out.resize(in.size());
  for (int64_t target : Targets()) {
    hwy::SetSupportedTargetsForTest(target);
    FastExp(in.data(), out.data(), in.size());
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
      const long double exact = std::exp(static_cast<long double>(in[i]));
      const double ulp = std::nextafter(static_cast<double>(exact), 2.0) - static_cast<double>(exact);
      worst = std::max(worst, static_cast<double>(std::fabs(out[i] - exact) / ulp));
    }
    EXPECT_LE(worst, AllowedUlps) << hwy::TargetName(target);
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
