// File-name patterns: parsing and expansion by hand.

#include "render/OutputPattern.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Control characters become '?' so that an error message stays on one line. The unsigned cast
// keeps bytes of 128 and above out of that test, so UTF-8 names pass through unchanged.
std::string Printable(std::string_view text) {
  std::string shown;
  for (char c : text) shown += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  return shown;
}

}  // namespace

std::optional<TOutputPattern> TOutputPattern::Parse(std::string_view text, std::string &error) {
  TOutputPattern pattern;
  // Where literal text goes: Prefix until the number field is read, Suffix after it.
  std::string *part = &pattern.Prefix;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *part += text[i];
      continue;
    }
    const size_t start = i++;
    if (i < text.size() && text[i] == '%') {
      *part += '%';
      continue;
    }
    bool zeroFill = false;
    if (i < text.size() && text[i] == '0') {
      zeroFill = true;
      ++i;
    }
    int width = 0;
    bool widthTooLarge = false;
    if (i < text.size() && text[i] == '0') i = text.size();  // "%00d": one zero flag only
    while (i < text.size() && IsDigit(text[i])) {
      width = width * 10 + (text[i] - '0');
      // Clamping before the next digit keeps the product small, so a long run of digits cannot
      // overflow. "%12d" reaches 12 and is flagged, but the error waits until the 'd' proves the
      // field well formed.
      if (width > MaxFieldWidth) {
        widthTooLarge = true;
        width = MaxFieldWidth;
      }
      ++i;
    }
    if (i >= text.size() || text[i] != 'd') {
      // The quoted piece includes the offending character: "pic%4x.png" reports "%4x".
      const size_t end = i < text.size() ? i + 1 : text.size();
      error = "bad number field \"" + Printable(text.substr(start, end - start)) + "\" in \"" +
              Printable(text) + "\" (expected %d, %Nd or %0Nd; %% for a percent sign)";
      return std::nullopt;
    }
    if (widthTooLarge) {
      error = "number field wider than " + std::to_string(MaxFieldWidth) + " in \"" + Printable(text) + "\"";
      return std::nullopt;
    }
    if (pattern.Field) {
      error = "more than one number field in \"" + Printable(text) + "\"";
      return std::nullopt;
    }
    pattern.Field = true;
    pattern.ZeroFill = zeroFill;
    pattern.Width = width;
    part = &pattern.Suffix;
  }
  return pattern;
}

TOutputPattern TOutputPattern::Literal(std::string name) {
  TOutputPattern pattern;
  pattern.Prefix = std::move(name);
  return pattern;
}

std::string TOutputPattern::Expand(uint32_t number) const {
  if (!Field) return Prefix;
  std::string digits = std::to_string(number);
  // Width is a minimum: with "%04d", 7 becomes "0007" and 12345 stays whole. The test also keeps
  // the unsigned subtraction from wrapping.
  if (digits.size() < static_cast<size_t>(Width))
    digits.insert(0, static_cast<size_t>(Width) - digits.size(), ZeroFill ? '0' : ' ');
  return Prefix + digits + Suffix;
}
