#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "synthesis/Random.h"

namespace {

TEST(Random, DrawsStayBelowTheBoundAndZeroGivesZero) {
  TRandom random(12345);
  const std::vector<uint32_t> bounds = {
      1, 2, 3, 7, 255, 1000, (1u << 31) + 1, std::numeric_limits<uint32_t>::max()};
  for (uint32_t m : bounds) {
    uint32_t largest = 0;
    for (int i = 0; i < 2000; ++i) {
      const uint32_t draw = random(m);
      ASSERT_LT(draw, m) << "m = " << m;
      largest = std::max(largest, draw);
    }
    if (m > 1) {
      EXPECT_GT(largest, 0u) << "m = " << m;
    }
  }
  for (int i = 0; i < 100; ++i) EXPECT_EQ(random(0), 0u);
}

// Every raw word of a narrow width, run through the acceptance step: each
// residue must come out equally often, and no more words may be thrown away
// than needed (fewer than m).
template <class TUInt>
void ExpectNoModuloBias(TUInt m) {
  constexpr uint64_t words = uint64_t{std::numeric_limits<TUInt>::max()} + 1;
  std::vector<uint64_t> counts(m, 0);
  uint64_t accepted = 0;
  for (uint64_t raw = 0; raw < words; ++raw) {
    if (const auto draw = AcceptUniformDraw<TUInt>(static_cast<TUInt>(raw), m)) {
      ASSERT_LT(*draw, m);
      ++counts[*draw];
      ++accepted;
    }
  }
  EXPECT_EQ(accepted, words - words % m) << "m = " << uint64_t{m};
  for (uint64_t c : counts) ASSERT_EQ(c, accepted / m) << "m = " << uint64_t{m};
}

TEST(Random, AcceptanceStepHasNoModuloBias) {
  for (uint32_t m = 1; m <= 255; ++m) ExpectNoModuloBias<uint8_t>(static_cast<uint8_t>(m));
  for (uint32_t m : {3u, 255u, 1000u, 40000u, 65535u}) ExpectNoModuloBias<uint16_t>(static_cast<uint16_t>(m));
}

TEST(Random, SixtyFourBitWordsBelowTheLastWholeMultipleAreRejected) {
  // 2^64 mod 3 = 1: the word 0 alone would favour 0.
  EXPECT_FALSE(AcceptUniformDraw<uint64_t>(0, 3).has_value());
  EXPECT_EQ(AcceptUniformDraw<uint64_t>(1, 3), 1u);
  EXPECT_EQ(AcceptUniformDraw<uint64_t>(std::numeric_limits<uint64_t>::max(), 3), 0u);
  // For m = 2^63 + 1 nearly half the words must go.
  const uint64_t m = (uint64_t{1} << 63) + 1;
  EXPECT_FALSE(AcceptUniformDraw<uint64_t>(m - 3, m).has_value());
  EXPECT_EQ(AcceptUniformDraw<uint64_t>(m - 2, m), m - 2);
  EXPECT_EQ(AcceptUniformDraw<uint64_t>(m, m), 0u);
}

TEST(Random, FixedSeedGivesEvenCounts) {
  // Chi-square over 255 values with a fixed seed: deterministic, and far
  // below the 0.1% critical value (about 330 for 254 degrees of freedom).
  TRandom random(20261214);
  constexpr uint32_t m = 255;
  constexpr int perValue = 400;
  std::vector<int> counts(m, 0);
  for (int i = 0; i < static_cast<int>(m) * perValue; ++i) ++counts[random(m)];
  double chiSquare = 0;
  for (int c : counts) chiSquare += (c - perValue) * (c - perValue) / double{perValue};
  EXPECT_LT(chiSquare, 330.0);
}

TEST(Random, SameSeedSameSequence) {
  TRandom a(99), b(99), c(100);
  std::vector<uint32_t> fromA, fromB, fromC;
  for (int i = 0; i < 50; ++i) {
    fromA.push_back(a(1000));
    fromB.push_back(b(1000));
    fromC.push_back(c(1000));
  }
  EXPECT_EQ(fromA, fromB);
  EXPECT_NE(fromA, fromC);
  a.Seed(99);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(a(1000), fromA[i]);
}

TEST(Random, ScriptedDrawsReplaceTheGenerator) {
  TRandom random(1);
  std::vector<uint32_t> asked;
  random.Script([&](uint32_t m) {
    asked.push_back(m);
    return m == 0 ? 0 : m - 1;
  });
  EXPECT_EQ(random(10), 9u);
  EXPECT_EQ(random(0), 0u);
  EXPECT_EQ(random(255), 254u);
  EXPECT_EQ(asked, (std::vector<uint32_t>{10, 0, 255}));

  random.Script([](uint32_t m) { return m; });  // out of range: a broken script
  EXPECT_THROW(random(5), std::out_of_range);

  random.Script({});
  random.Seed(7);
  TRandom fresh(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(random(1u << 20), fresh(1u << 20));
}

}  // namespace
