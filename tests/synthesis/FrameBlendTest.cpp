// The crossfade of two frames: the vector code against the byte-by-byte
// definition, and the fade's two ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "synthesis/FrameBlend.h"

namespace {

TEST(FrameBlend, PixelsByTheDefinition) {
  const struct {
    uint32_t Older, Newer, Weight, Expected;
  } cases[] = {
      {0x00000000, 0x00FFFFFF, 0, 0x00000000},
      {0x00000000, 0x00FFFFFF, FadeSteps, 0x00FFFFFF},
      {0x00000000, 0x00FFFFFF, FadeSteps / 2, 0x00808080},       // 127.5 rounds up
      {0x00FF0000, 0x000000FF, FadeSteps / 4, 0x00BF0040},       // 191.25 and 63.75
      {0x00010203, 0x00010203, 77, 0x00010203},                  // a pixel that stays stays exactly
      {0xFF000000, 0xFF000000, 200, 0xFF000000},                 // the fourth byte too
      {0x00000001, 0x00000000, FadeSteps / 2, 0x00000001},       // 0.5 rounds up
      {0x00000003, 0x00000000, FadeSteps / 2 + 64, 0x00000001},  // 1.125... rounds down
  };
  for (const auto &c : cases) {
    EXPECT_EQ(BlendPixel(c.Older, c.Newer, c.Weight), c.Expected)
        << std::hex << c.Older << " " << c.Newer << " " << std::dec << c.Weight;
    uint32_t out = 0;
    BlendFrames(&c.Older, &c.Newer, &out, 1, c.Weight);
    EXPECT_EQ(out, c.Expected);
  }
}

// Every count up to a few vectors, from every start within a vector, and in
// place: the vector loop, its tail and unaligned data give the definition's
// bytes.
TEST(FrameBlend, VectorCodeGivesTheDefinitionsBytes) {
  std::mt19937 random(5);
  constexpr size_t Longest = 70;
  std::vector<uint32_t> older(Longest + 16), newer(Longest + 16);
  for (auto &p : older) p = static_cast<uint32_t>(random());
  for (auto &p : newer) p = static_cast<uint32_t>(random());
  for (const uint32_t weight : {0u, 1u, 100u, 128u, 255u, FadeSteps}) {
    for (size_t start = 0; start < 16; start += 3) {
      for (size_t count = 0; count <= Longest; ++count) {
        std::vector<uint32_t> out(count + 1, 0xDEADBEEF);
        BlendFrames(older.data() + start, newer.data() + start, out.data(), count, weight);
        for (size_t i = 0; i < count; ++i)
          ASSERT_EQ(out[i], BlendPixel(older[start + i], newer[start + i], weight))
              << "weight " << weight << ", start " << start << ", count " << count << ", pixel " << i;
        ASSERT_EQ(out[count], 0xDEADBEEFu) << "written past the end";
      }
    }
    std::vector<uint32_t> inPlace(older);
    BlendFrames(inPlace.data(), newer.data(), inPlace.data(), inPlace.size(), weight);
    for (size_t i = 0; i < inPlace.size(); ++i) ASSERT_EQ(inPlace[i], BlendPixel(older[i], newer[i], weight));
  }
}

TEST(FrameBlend, FadeWeightsRunFromTheOldFrameToTheNew) {
  const struct {
    double T;
    uint32_t Weight;
  } cases[] = {{-1.0, 0}, {0.0, 0}, {0.5, 128}, {0.001, 0}, {0.002, 1}, {0.999, 256}, {1.0, 256}, {7.0, 256}};
  for (const auto &c : cases) EXPECT_EQ(FadeWeight(c.T), c.Weight) << c.T;
}

}  // namespace
