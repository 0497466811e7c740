// The light-source file: what it accepts, what it refuses and on which line,
// and that a written set reads back bit for bit.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "synthesis/SourcesFile.h"

namespace {

std::string Lines(int count, const std::string &line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// Compares the stored bytes because == calls -0.0 and 0.0 equal; here a lost sign of zero counts
// as a difference.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fields stand in the order of the six columns of a source line, so an expected row reads like
// the text it comes from.
struct TSource {
  double Falloff;
  int32_t X, Y, Red, Green, Blue;
};

// Expected lists the sources in the order of their lines; Expected[0] is compared with slot 1 of
// the parsed set.
struct TGoodCase {
  const char *Name;
  std::string Text;
  std::vector<TSource> Expected;
};

// Expected falloffs are compared bit for bit, so "-0" must give -0.0 and not 0.0. The hexadecimal
// row is exact: -0x1.8p-3 is -(1 + 8/16) / 8 = -0.1875. The row without a final line end also
// shows that an integer may carry a plus sign.
const std::vector<TGoodCase> GoodCases = {
    {"empty", "", {}},
    {"only comments and blanks", "# a\n\n   \t\n#b c d\n", {}},
    {"one source", "-0.5 10 20 200 0 100\n", {{-0.5, 10, 20, 200, 0, 100}}},
    {"no final line end, CR LF and tabs",
     "# x\r\n\t-1e-3\t1 2 3 4 5\r\n\r\n0 -7 +8 255 255 0",
     {{-1e-3, 1, 2, 3, 4, 5}, {0.0, -7, 8, 255, 255, 0}}},
    {"hexadecimal falloff and negative zero",
     "-0x1.8p-3 0 0 1 1 1\n-0 0 0 0 0 0\n",
     {{-0.1875, 0, 0, 1, 1, 1}, {-0.0, 0, 0, 0, 0, 0}}},
    {"32-bit extremes", "-1 -2147483648 2147483647 0 0 0", {{-1, INT32_MIN, INT32_MAX, 0, 0, 0}}},
    {"comment after leading blanks", "   # indented comment\n-2 1 1 1 1 1", {{-2, 1, 1, 1, 1, 1}}},
    {"tiny falloff below the normal range",
     "-4.9406564584124654e-324 0 0 9 9 9",
     {{-std::numeric_limits<double>::denorm_min(), 0, 0, 9, 9, 9}}},
};

class SourcesGood : public ::testing::TestWithParam<TGoodCase> {};

TEST_P(SourcesGood, ReadsEverySourceInOrder) {
  const TGoodCase &c = GetParam();
  const TSourcesParse parsed = ParseSources(c.Text);
  // Stops the case here, since the slots of a refused text say nothing about the values read.
  ASSERT_TRUE(parsed.Ok) << "line " << parsed.Line << ": " << parsed.Error;
  ASSERT_EQ(parsed.Set.SourceCount, c.Expected.size());
  for (size_t i = 0; i < c.Expected.size(); ++i) {
    // The slots of a set count from 1, and so do the three colour components; the expected vector
    // counts from 0.
    const size_t n = i + 1;
    const TSource &e = c.Expected[i];
    EXPECT_TRUE(SameBits(parsed.Set.SourceFalloff[n], e.Falloff)) << n << ": " << parsed.Set.SourceFalloff[n];
    EXPECT_EQ(parsed.Set.SourceX[n], e.X);
    EXPECT_EQ(parsed.Set.SourceY[n], e.Y);
    EXPECT_EQ(parsed.Set.SourceColor[n][1], e.Red);
    EXPECT_EQ(parsed.Set.SourceColor[n][2], e.Green);
    EXPECT_EQ(parsed.Set.SourceColor[n][3], e.Blue);
  }
}

// A GoogleTest parameter name may hold only letters, digits and underscores and must be unique.
// Other characters become underscores, and the index keeps two names apart that would then look
// the same: index 16 with "red 256" gives "Case16_red_256".
std::string CaseName(size_t index, const char *name) {
  std::string result = "Case" + std::to_string(index) + "_";
  // The cast matters for bytes above 127: isalnum is undefined for a negative char.
  for (const char *p = name; *p; ++p) result += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return result;
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TGoodCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TGoodCase &c, std::ostream *os) { *os << c.Name; }

INSTANTIATE_TEST_SUITE_P(Cases, SourcesGood, ::testing::ValuesIn(GoodCases),
                         [](const auto &testInfo) { return CaseName(testInfo.index, testInfo.param.Name); });

struct TBadCase {
  const char *Name;
  std::string Text;
  int Line;
  const char *Message;  // a part of the error text
};

// Must stand above BadCases, which reads it during its own initialisation; objects of one source
// file are initialised in the order they are defined. The text ends with a line feed, so a source
// appended to it becomes a line of its own.
const std::string FiftySources = Lines(50, "-1 0 0 0 0 0");

const std::vector<TBadCase> BadCases = {
    {"too few fields", "# head\n-1 2 3 4 5\n", 2, "expected 6 fields"},
    {"too many fields", "-1 2 3 4 5 6 7\n", 1, "found 7"},
    {"positive falloff", "\n\n0.5 1 1 1 1 1\n", 3, "positive"},
    {"smallest positive falloff", "4.9e-324 1 1 1 1 1", 1, "positive"},
    {"infinite falloff", "-1 0 0 0 0 0\n-inf 0 0 0 0 0", 2, "not finite"},
    {"falloff overflowing to infinity", "-1e999 0 0 0 0 0", 1, "not finite"},
    {"NaN falloff", "nan 0 0 0 0 0", 1, "not finite"},
    {"falloff with trailing text", "-1.5x 0 0 0 0 0", 1, "not a number"},
    {"falloff with a decimal comma", "-1,5 0 0 0 0 0", 1, "not a number"},
    {"falloff with a NUL byte", std::string("-1\0 0 0 0 0 0", 13), 1, "not a number"},
    {"x beyond 32 bits", "-1 2147483648 0 0 0 0", 1, "x \"2147483648\" is out of range"},
    {"y beyond 32 bits", "-1 0 -2147483649 0 0 0", 1, "y \"-2147483649\" is out of range"},
    {"x far beyond 64 bits", "-1 99999999999999999999999 0 0 0 0", 1,
     "x \"99999999999999999999999\" is out of range"},
    {"x not an integer", "-1 1.5 0 0 0 0", 1, "x \"1.5\" is not an integer"},
    {"hexadecimal x", "-1 0x10 0 0 0 0", 1, "not an integer"},
    {"sign after a plus", "-1 +-1 0 0 0 0", 1, "not an integer"},
    {"red 256", "-1 0 0 256 0 0", 1, "red \"256\" is out of range 0..255"},
    {"green negative", "-1 0 0 0 -1 0", 1, "green \"-1\" is out of range 0..255"},
    {"blue not a number", "-1 0 0 0 0 blue", 1, "blue \"blue\" is not an integer"},
    {"51 sources", "# many\n" + FiftySources + "-1 0 0 0 0 0\n", 52, "more than 50 sources"},
};

class SourcesBad : public ::testing::TestWithParam<TBadCase> {};

// The message is searched for as a part of the error text, so wording around it may change without
// touching the table.
TEST_P(SourcesBad, RefusedWithTheLineAndTheProblem) {
  const TBadCase &c = GetParam();
  const TSourcesParse parsed = ParseSources(c.Text);
  EXPECT_FALSE(parsed.Ok);
  EXPECT_EQ(parsed.Line, c.Line);
  EXPECT_NE(parsed.Error.find(c.Message), std::string::npos) << parsed.Error;
}

void PrintTo(const TBadCase &c, std::ostream *os) { *os << c.Name; }

INSTANTIATE_TEST_SUITE_P(Cases, SourcesBad, ::testing::ValuesIn(BadCases),
                         [](const auto &testInfo) { return CaseName(testInfo.index, testInfo.param.Name); });

// The other side of the limit from the "51 sources" case: the fiftieth source still fits, and a
// comment after it does not count as one more.
TEST(SourcesFile, FiftySourcesAreAllowed) {
  const TSourcesParse parsed = ParseSources(FiftySources + "# end\n");
  ASSERT_TRUE(parsed.Ok) << parsed.Error;
  EXPECT_EQ(parsed.Set.SourceCount, 50);
}

// Arbitrary bit patterns of non-positive finite doubles and full-range
// integers read back exactly, and writing again gives the same text.
TEST(SourcesFile, WrittenSetReadsBackBitForBit) {
  // The seed is fixed and the standard defines the sequence of this engine, so a failure comes
  // back with the same values on the next run.
  std::mt19937_64 engine(20261214);
  TLightSourceSet set;
  set.SourceCount = MaxSourceCount;
  for (int n = 1; n <= MaxSourceCount; ++n) {
    double falloff;
    // Draws again while the exponent bits are all ones, about one pattern in 2048: those are
    // infinities and NaNs, which the parser refuses.
    do {
      const uint64_t bits = engine() | (uint64_t{1} << 63);  // sign bit set: zero or negative
      std::memcpy(&falloff, &bits, sizeof falloff);
    } while (!std::isfinite(falloff));
    set.SourceFalloff[n] = falloff;
    // The cast keeps the low 32 bits of the word, so negative and very large coordinates both turn
    // up.
    set.SourceX[n] = static_cast<int32_t>(engine());
    set.SourceY[n] = static_cast<int32_t>(engine());
    for (int c = 1; c <= 3; ++c) set.SourceColor[n][c] = static_cast<int32_t>(engine() % 256);
  }
  // Edge values that random patterns would hardly ever hit: negative zero, the negative number
  // closest to zero and the finite one farthest from it. They have to be set after the loop, which
  // fills these slots too.
  set.SourceFalloff[1] = -0.0;
  set.SourceFalloff[2] = -std::numeric_limits<double>::denorm_min();
  set.SourceFalloff[3] = std::numeric_limits<double>::lowest();

  const std::string text = FormatSources(set);
  const TSourcesParse parsed = ParseSources(text);
  ASSERT_TRUE(parsed.Ok) << parsed.Line << ": " << parsed.Error;
  ASSERT_EQ(parsed.Set.SourceCount, set.SourceCount);
  for (int n = 1; n <= MaxSourceCount; ++n) {
    EXPECT_TRUE(SameBits(parsed.Set.SourceFalloff[n], set.SourceFalloff[n])) << n;
    EXPECT_EQ(parsed.Set.SourceX[n], set.SourceX[n]);
    EXPECT_EQ(parsed.Set.SourceY[n], set.SourceY[n]);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(parsed.Set.SourceColor[n][c], set.SourceColor[n][c]);
  }
  // Comparing the texts as well shows that formatting depends only on the values, so reading and
  // saving a file again leaves it unchanged.
  EXPECT_EQ(FormatSources(parsed.Set), text);
}

TEST(SourcesFile, EmptySetWritesOnlyTheHeading) {
  const std::string text = FormatSources(TLightSourceSet{});
  const TSourcesParse parsed = ParseSources(text);
  ASSERT_TRUE(parsed.Ok);
  EXPECT_EQ(parsed.Set.SourceCount, 0);
  // The first line feed is also the last character, so the text is exactly one line; the '#'
  // checked below makes it a comment to the parser.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.front(), '#');
}

TEST(SourcesFile, UnreadableAndOversizedFiles) {
  const TSourcesParse missing = ReadSourcesFile("/nonexistent-folder/sources.txt");
  EXPECT_FALSE(missing.Ok);
  EXPECT_EQ(missing.Line, 0);
  EXPECT_NE(missing.Error.find("No such file"), std::string::npos) << missing.Error;

  const TSourcesParse folder = ReadSourcesFile("/");
  EXPECT_FALSE(folder.Ok);
  EXPECT_NE(folder.Error.find("Is a directory"), std::string::npos) << folder.Error;

  // A device or a pipe is refused before it is read: a pipe without a writer
  // would otherwise hold the reader forever, a device feed it without end.
  const std::string fifo = ::testing::TempDir() + "sources-fifo";
  ::unlink(fifo.c_str());
  // mkfifo fails if the name exists, hence the removal just before it: a pipe left by an
  // interrupted run would otherwise stop this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {std::string("/dev/zero"), fifo}) {
    const TSourcesParse special = ReadSourcesFile(path);
    EXPECT_FALSE(special.Ok) << path;
    EXPECT_NE(special.Error.find("not a regular file"), std::string::npos) << special.Error;
  }
  ::unlink(fifo.c_str());

  const std::string large = ::testing::TempDir() + "sources-large";
  // One byte over the limit. The content is a single long comment, which would be accepted at a
  // permitted size, so only the size can cause the refusal. The unnamed stream closes at the end
  // of the statement, and the file is complete before it is read.
  std::ofstream(large) << std::string(MaxSourcesFileBytes + 1, '#');
  const TSourcesParse oversized = ReadSourcesFile(large);
  EXPECT_FALSE(oversized.Ok);
  EXPECT_NE(oversized.Error.find("larger than"), std::string::npos) << oversized.Error;
  ::unlink(large.c_str());
}

}  // namespace
