// A picture's colour scheme as colors.json text.

#include "wallpaper/ColourScheme.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// Builds the text by appending to one string: ColourSchemeJson writes the braces and section names
// itself and leaves each member to AppendMember, whose values arrive already quoted by JsonString.
// JsonString walks the bytes, asks SequenceLength what begins at each position, and then replaces,
// escapes or copies it. No state outlives a call.
constexpr const char *Replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[at], or 0 where the
// byte there begins none (the table of well-formed sequences in the Unicode
// standard: the second byte's range depends on the first).
size_t SequenceLength(const std::string &text, size_t at) {
  // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and pass for
  // ASCII in the next test.
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  if (lead == 0xE0) low = 0xA0;   // no overlong form
  if (lead == 0xED) high = 0x9F;  // no surrogate
  if (lead == 0xF0) low = 0x90;   // no overlong form
  if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  // Has to come before text[at + 1] is read: E2 82 at the end of the text asks for 3 bytes where 2
  // are left, and gives 0. Continuation bytes, C0, C1 and F5 upwards still have length 0 here.
  if (length == 0 || at + length > text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (!Continuation(static_cast<unsigned char>(text[at + k]))) return 0;
  return length;
}

void AppendEscaped(std::string &out, unsigned char c) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (c < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    out += escape;
    return;
  }
  out += static_cast<char>(c);
}

// `value` goes in unquoted, so it must already be finished JSON; `last` leaves out the comma,
// which JSON forbids after a final member.
void AppendMember(std::string &out, const char *indent, const char *key, const std::string &value,
                  bool last) {
  out += indent;
  out += JsonString(key);
  out += ": ";
  out += value;
  out += last ? "\n" : ",\n";
}

}  // namespace

std::string JsonString(const std::string &text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    if (length == 0) {
      out += Replacement;
      // Steps over one byte only, so E2 82 41 gives two replacement characters and then "A".
      ++at;
    } else if (length == 1) {
      AppendEscaped(out, static_cast<unsigned char>(text[at++]));
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out + "\"";
}

std::string ColourSchemeJson(const TPalette &palette, const std::string &picturePath) {
  const auto colour = [](TRgb c) { return JsonString(HexColour(c)); };
  std::string out = "{\n";
  AppendMember(out, "    ", "wallpaper", JsonString(picturePath), false);
  AppendMember(out, "    ", "alpha", JsonString("100"), false);
  out += "    \"special\": {\n";
  AppendMember(out, "        ", "background", colour(palette.Background), false);
  AppendMember(out, "        ", "foreground", colour(palette.Foreground), false);
  AppendMember(out, "        ", "cursor", colour(palette.Cursor), true);
  out += "    },\n    \"colors\": {\n";
  for (int i = 0; i < 16; ++i)
    AppendMember(out, "        ", ("color" + std::to_string(i)).c_str(), colour(palette.Colors[i]), i == 15);
  out += "    }\n}\n";
  return out;
}
