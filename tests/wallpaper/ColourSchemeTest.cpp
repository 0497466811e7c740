// The colors.json text: read back by a strict reader of the JSON it may
// hold (objects of strings), every key in its place with its colour, and
// paths with quotes, backslashes, control characters and bytes that are not
// UTF-8.

#include "wallpaper/ColourScheme.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A JSON value of the two kinds colors.json holds; anything else is refused.
struct TJson {
  // Set for a string value only. An object leaves it empty, so comparing an object's String with
  // expected text is simply unequal, and an empty object has neither String nor Members.
  std::optional<std::string> String;
  std::vector<std::pair<std::string, std::unique_ptr<TJson>>> Members;  // an object, in order

  // Gives null for a missing key, and for a string value too, since that has no Members. Where a
  // key is repeated the first one wins; Keys() still shows both.
  const TJson *Member(const std::string &key) const {
    for (const auto &[k, v] : Members)
      if (k == key) return v.get();
    return nullptr;
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto &member : Members) keys.push_back(member.first);
    return keys;
  }
};

// RFC 8259's grammar for objects and strings, and strict UTF-8 inside them.
class TReader {
 public:
  // Keeps a reference, not a copy: the text must outlive the reader.
  explicit TReader(const std::string &text) : Text(text) {}

  std::unique_ptr<TJson> Document() {
    auto value = Value();
    Space();
    // Value() stops right behind the value, so whatever is left after white space, such as the x
    // in {"a": "b"} x, is an error.
    if (At != Text.size()) throw std::runtime_error("text after the value");
    return value;
  }

 private:
  const std::string &Text;
  size_t At = 0;

  void Space() {
    while (At < Text.size() && (Text[At] == ' ' || Text[At] == '\n' || Text[At] == '\t' || Text[At] == '\r'))
      ++At;
  }
  // Skips white space first, so callers need no Space() before a mark they demand.
  void Expect(char c) {
    Space();
    if (At >= Text.size() || Text[At] != c) throw std::runtime_error(std::string("expected ") + c);
    ++At;
  }
  // Unsigned, so that bytes from 0x80 up compare as 128 to 255 even where char is signed.
  unsigned char Byte() {
    if (At >= Text.size()) throw std::runtime_error("unexpected end");
    return static_cast<unsigned char>(Text[At++]);
  }

  std::unique_ptr<TJson> Value() {
    Space();
    auto value = std::make_unique<TJson>();
    if (At < Text.size() && Text[At] == '"') {
      value->String = String();
      return value;
    }
    // What does not begin with a quote must be an object: the number in {"a": 100} ends here with
    // "expected {".
    Expect('{');
    Space();
    // The empty object is taken here because the loop below demands at least one key.
    if (At < Text.size() && Text[At] == '}') {
      ++At;
      return value;
    }
    do {
      Space();
      std::string key = String();
      Expect(':');
      value->Members.emplace_back(std::move(key), Value());
      // The loop's condition also steps over the comma. The next round then needs a key, so {"a":
      // "b",} fails in String() at the closing brace.
      Space();
    } while (At < Text.size() && Text[At] == ',' && ++At);
    Expect('}');
    return value;
  }

  // The inverse of Raw(), so well-formed bytes come out unchanged. U+20AC takes the three-byte
  // branch: 0xE0|0x2, 0x80|0x02, 0x80|0x2C, which is E2 82 AC.
  static void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Takes exactly four digits of either case, so the result is at most 0xFFFF; a quote or the end
  // of the text among them throws.
  uint32_t Hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = Byte();
      const int digit = std::isxdigit(c) ? (std::isdigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10)) : -1;
      if (digit < 0) throw std::runtime_error("bad \\u escape");
      v = v * 16 + static_cast<uint32_t>(digit);
    }
    return v;
  }

  uint32_t Escape() {
    const unsigned char c = Byte();
    // The two strings pair up by position: n is at index 5 of the first and the newline at index 5
    // of the second.
    const std::string simple = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
    if (const size_t k = simple.find(static_cast<char>(c)); k != std::string::npos)
      return static_cast<unsigned char>(meant[k]);
    if (c != 'u') throw std::runtime_error("bad escape");
    const uint32_t unit = Hex4();
    // A low surrogate may only follow a high one, and that case is read further down; met first,
    // it stands alone.
    if (unit >= 0xDC00 && unit <= 0xDFFF) throw std::runtime_error("lone low surrogate");
    if (unit < 0xD800 || unit > 0xDBFF) return unit;
    if (Byte() != '\\' || Byte() != 'u') throw std::runtime_error("lone high surrogate");
    const uint32_t low = Hex4();
    if (low < 0xDC00 || low > 0xDFFF) throw std::runtime_error("bad surrogate pair");
    // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }

  // One raw character of UTF-8, checked strictly.
  uint32_t Raw(unsigned char lead) {
    if (lead < 0x20) throw std::runtime_error("raw control character");
    if (lead < 0x80) return lead;
    // The number of continuation bytes. 0x80 to 0xBF can only continue a sequence, so as a lead
    // they give -1 and are refused before the shift below uses the count.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4) throw std::runtime_error("bad UTF-8 lead byte");
    // Keeps the lead's payload bits: five for one extra byte, four for two, three for three.
    uint32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
      const unsigned char c = Byte();
      if ((c & 0xC0) != 0x80) throw std::runtime_error("bad UTF-8 continuation");
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point that needs each length, by the number of extra bytes. C0 AF decodes
    // to 0x2F, below 0x80, so it is overlong and refused.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      throw std::runtime_error("ill-formed UTF-8");
    return cp;
  }

  // Returns the decoded bytes, not the escaped text. Escape() consumes the character after a
  // backslash, so an escaped quote never reaches the test for the closing one.
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      const unsigned char c = Byte();
      if (c == '"') return out;
      AppendUtf8(out, c == '\\' ? Escape() : Raw(c));
    }
  }
};

// The reader lives only for this expression; the tree it returns owns its strings.
std::unique_ptr<TJson> Parse(const std::string &text) { return TReader(text).Document(); }

TPalette DistinctPalette() {
  TPalette p;
  p.Background = {0x10, 0x20, 0x30};
  p.Foreground = {0xf0, 0xe0, 0xd0};
  p.Cursor = {0xab, 0xcd, 0xef};
  // No two of the sixteen are equal and no colour repeats a value among its channels, so swapped
  // entries or channels show. The last is {241, 240, 45}; no value leaves the range of a byte.
  for (int i = 0; i < 16; ++i)
    p.Colors[i] = {static_cast<uint8_t>(i * 16 + 1), static_cast<uint8_t>(255 - i),
                   static_cast<uint8_t>(i * 3)};
  return p;
}

TEST(ColourScheme, EveryKeyInItsPlaceWithItsColour) {
  const TPalette p = DistinctPalette();
  const auto json = Parse(ColourSchemeJson(p, "/home/user/.cache/chromulet/picture.png"));
  ASSERT_TRUE(json);
  EXPECT_EQ(json->Keys(), (std::vector<std::string>{"wallpaper", "alpha", "special", "colors"}));
  ASSERT_TRUE(json->Member("wallpaper") && json->Member("alpha"));
  EXPECT_EQ(json->Member("wallpaper")->String, "/home/user/.cache/chromulet/picture.png");
  EXPECT_EQ(json->Member("alpha")->String, "100");
  const TJson *special = json->Member("special");
  ASSERT_TRUE(special);
  EXPECT_EQ(special->Keys(), (std::vector<std::string>{"background", "foreground", "cursor"}));
  EXPECT_EQ(special->Member("background")->String, "#102030");
  EXPECT_EQ(special->Member("foreground")->String, "#f0e0d0");
  EXPECT_EQ(special->Member("cursor")->String, "#abcdef");
  const TJson *colors = json->Member("colors");
  ASSERT_TRUE(colors);
  // Must stop the test on a wrong count, as the loop indexes sixteen members.
  ASSERT_EQ(colors->Members.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(colors->Members[static_cast<size_t>(i)].first, "color" + std::to_string(i));
    EXPECT_EQ(colors->Members[static_cast<size_t>(i)].second->String, HexColour(p.Colors[i])) << i;
  }
}

// The form colour-scheme tools write themselves: four spaces an indent, one
// member a line.
TEST(ColourScheme, TextHasTheToolsOwnLayout) {
  TPalette p;
  p.Background = {1, 2, 3};
  p.Foreground = p.Cursor = {250, 250, 250};
  for (int i = 0; i < 16; ++i) p.Colors[i] = {static_cast<uint8_t>(i), 0, 0};
  std::string expected =
      "{\n    \"wallpaper\": \"/p.png\",\n    \"alpha\": \"100\",\n    \"special\": {\n"
      "        \"background\": \"#010203\",\n        \"foreground\": \"#fafafa\",\n"
      "        \"cursor\": \"#fafafa\"\n    },\n    \"colors\": {\n";
  // Red is the index, at most 15, so one digit after a 0 is enough: entry 10 is "#0a0000".
  const char *hex = "0123456789abcdef";
  for (int i = 0; i < 16; ++i)
    expected +=
        "        \"color" + std::to_string(i) + "\": \"#0" + hex[i] + "0000\"" + (i < 15 ? ",\n" : "\n");
  expected += "    }\n}\n";
  EXPECT_EQ(ColourSchemeJson(p, "/p.png"), expected);
}

TEST(ColourScheme, OddPathsAreEscapedAndMadeValidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Read is the path expected after decoding. Each byte that begins no well-formed sequence
  // becomes one U+FFFD: E2 82 before b gives two, not one. Literals are split before b because a
  // hex escape would swallow it as a digit, and the zero byte is added as a char because a C
  // string would end there.
  const struct {
    const char *Name;
    std::string Path, Read;
  } cases[] = {
      {"quotes and backslashes", R"(/home/u/"a"\b\\c.png)", R"(/home/u/"a"\b\\c.png)"},
      {"control characters", std::string("t\tn\nr\rb\bf\f\x01\x1f\x7f") + '\0' + "z",
       std::string("t\tn\nr\rb\bf\f\x01\x1f\x7f") + '\0' + "z"},
      {"UTF-8 as it is", "/home/u/Картинки/обои €😀.png", "/home/u/Картинки/обои €😀.png"},
      {"stray bytes",
       "a\xff\xfe"
       "b\x80",
       "a" + fffd + fffd + "b" + fffd},
      {"cut sequence",
       "a\xE2\x82"
       "b\xC3",
       "a" + fffd + fffd + "b" + fffd},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", fffd + fffd + fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80\xF5", fffd + fffd + fffd + fffd + fffd},
      {"largest code points", "\xF4\x8F\xBF\xBF\xED\x9F\xBF", "\xF4\x8F\xBF\xBF\xED\x9F\xBF"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    const std::string text = ColourSchemeJson(TPalette{}, c.Path);
    // A text the reader refuses is reported with its case, and the remaining cases still run.
    std::unique_ptr<TJson> json;
    try {
      json = Parse(text);
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.Name << ": " << e.what() << "\n" << text;
      continue;
    }
    ASSERT_TRUE(json->Member("wallpaper")) << c.Name;
    EXPECT_EQ(json->Member("wallpaper")->String, c.Read) << c.Name;
  }
}

// The reader itself refuses what is not JSON of this kind, so that the checks
// above mean something.
TEST(ColourScheme, ReaderRefusesWhatIsNotJson) {
  // In order: a trailing comma, a raw control character, a stray byte, a number, a lone high
  // surrogate, text after the value, a missing colon and an unknown escape.
  for (const std::string bad :
       {"{\"a\": \"b\",}", "{\"a\": \"\x01\"}", "{\"a\": \"\xff\"}", "{\"a\": 100}", "{\"a\": \"\\ud800\"}",
        "{\"a\": \"b\"} x", "{\"a\" \"b\"}", "{\"a\": \"\\x\"}"})
    EXPECT_THROW(Parse(bad), std::runtime_error) << bad;
}

}  // namespace
