// chromulet-render's name patterns: which patterns are taken and what they
// expand to.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/OutputPattern.h"

namespace {

// Drives TOutputPattern from tables: a good pattern is parsed, then expanded with one number and
// compared with the whole expected name, while a bad one must give no pattern and an error holding
// the listed text. Literal names go round the parser, so their percent signs stay as they are.
struct TGoodPattern {
  const char *Text;
  uint32_t Number;
  const char *Expected;
  bool HasField;
};

// The width is a minimum: with %04d, 7 becomes 0007 but 123456 keeps its six digits. Percent pairs
// are taken from the left, so d%%%02d is a literal % followed by the field %02d, and 4 gives d%04.
const std::vector<TGoodPattern> GoodPatterns = {
    {"pic-%d.png", 7, "pic-7.png", true},
    {"pic-%04d.png", 7, "pic-0007.png", true},
    {"pic-%04d.png", 123456, "pic-123456.png", true},
    {"%3d.bmp", 5, "  5.bmp", true},
    {"%0d", 0, "0", true},
    {"%09d", 1000000000, "1000000000", true},
    {"100%%-%d%%.png", 12, "100%-12%.png", true},
    {"%%d-%d", 3, "%d-3", true},
    {"plain.png", 9, "plain.png", false},
    {"50%%.png", 9, "50%.png", false},
    {"d%%%02d", 4, "d%04", true},
    {"{}\\n$1-%d", 1, "{}\\n$1-1", true},
};

TEST(OutputPattern, ExpandsGoodPatterns) {
  for (const TGoodPattern &c : GoodPatterns) {
    SCOPED_TRACE(c.Text);
    std::string error;
    const std::optional<TOutputPattern> pattern = TOutputPattern::Parse(c.Text, error);
    ASSERT_TRUE(pattern) << error;
    EXPECT_EQ(pattern->HasField(), c.HasField);
    EXPECT_EQ(pattern->Expand(c.Number), c.Expected);
  }
}

TEST(OutputPattern, RefusesMalformedPatterns) {
  // The quoted field ends at the character that broke it: %-4d is reported as "%-". In %%% the
  // first two make a literal percent sign and the third has nothing after it.
  const std::vector<std::pair<const char *, const char *>> bad = {
      {"pic-%s.png", "bad number field \"%s\""},
      {"pic-%.png", "bad number field \"%.\""},
      {"pic-%", "bad number field \"%\""},
      {"pic-%04", "bad number field \"%04\""},
      {"pic-%-4d", "bad number field \"%-\""},
      {"pic-%+d", "bad number field"},
      {"pic-% d", "bad number field"},
      {"pic-%ld", "bad number field"},
      {"pic-%x", "bad number field"},
      {"pic-%n", "bad number field"},
      {"pic-%1$d", "bad number field"},
      {"pic-%*d", "bad number field"},
      {"pic-%00d", "bad number field"},
      {"pic-%10d", "number field wider than 9"},
      {"pic-%99999999999999999999d", "number field wider than 9"},
      {"%d-%d", "more than one number field"},
      {"%d%%%d", "more than one number field"},
      {"%%%", "bad number field"},
  };
  for (const auto &[text, message] : bad) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(TOutputPattern::Parse(text, error));
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
}

TEST(OutputPattern, LiteralNamesKeepEveryCharacter) {
  const TOutputPattern literal = TOutputPattern::Literal("a%d%%b.png");
  EXPECT_FALSE(literal.HasField());
  EXPECT_EQ(literal.Expand(5), "a%d%%b.png");
}

}  // namespace
