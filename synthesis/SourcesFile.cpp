// Reading and writing light-source files.

#include "synthesis/SourcesFile.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/Files.h"

namespace {

// Converts light-source sets between file text and TLightSourceSet, in both directions.
// ParseSources cuts the text into lines and fields, and ParseSourceLine converts the six fields of
// a line straight into the set's slot for that source; the first fault ends the parse with a
// message and its line number. ReadSourcesFile loads the file first and reports a failed read in
// the same result type. FormatSources writes the fields back in the order the parser expects.
// Slots count from 1, for sources as well as for the three colour weights.
constexpr size_t FieldCount = 6;
constexpr int32_t MaxColourWeight = 255;
constexpr char FileHeading[] = "# light sources: falloff x y red green blue\n";

// Listed by hand rather than taken from isspace, which follows the program's locale. Counting '\r'
// as blank lets files with CRLF line ends read like any other.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The fields are views into the caller's text and must not outlive it. Runs of blanks count as one
// separator, so " 0  7 " gives "0" and "7"; no field is ever empty, which ParseSources relies on
// when it looks at a field's first character.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string Quoted(std::string_view field) {
  std::string text = "\"";
  for (char c : field) {
    // The cast keeps bytes above 127, such as UTF-8 letters, from turning negative and being
    // masked. Control characters become '?' so that the message stays on one line.
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      text += '?';
    else
      text += c;
  }
  return text + "\"";
}

// strtod in the C locale, whatever locale the program runs in.
bool ParseFalloff(std::string_view field, double &value, std::string &error) {
  static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string text(field);
  if (text.find('\0') != std::string::npos) {
    error = "falloff " + Quoted(field) + " is not a number";
    return false;
  }
  char *end = nullptr;
  errno = 0;
  value = strtod_l(text.c_str(), &end, CLocale);
  // The whole field must be consumed: "-1x" stops at the x and is refused.
  if (end != text.c_str() + text.size() || end == text.c_str()) {
    error = "falloff " + Quoted(field) + " is not a number";
    return false;
  }
  // strtod accepts "inf" and "nan", and turns "-1e999" into minus infinity; all of them stop here.
  // NaN has to go before the sign test, which it would pass.
  if (!std::isfinite(value)) {
    error = "falloff " + Quoted(field) + " is not finite";
    return false;
  }
  if (value > 0) {
    error = "falloff " + Quoted(field) + " is positive (it must be zero or negative)";
    return false;
  }
  return true;
}

// A decimal integer with an optional sign, within low..high.
bool ParseInteger(std::string_view field, const char *name, int64_t low, int64_t high, int32_t &value,
                  std::string &error) {
  std::string_view digits = field;
  // from_chars knows no plus sign, so one is removed first. Without the signAfterPlus test below,
  // "+-5" would then read as -5.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int64_t parsed = 0;
  const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  const bool signAfterPlus = digits.size() != field.size() && !digits.empty() && digits.front() == '-';
  // On overflow from_chars still moves end past all the digits, so twenty nines are reported as
  // out of range, while the same digits followed by an x are not an integer.
  if (digits.empty() || signAfterPlus || end != digits.data() + digits.size() ||
      (status != std::errc() && status != std::errc::result_out_of_range)) {
    error = std::string(name) + " " + Quoted(field) + " is not an integer";
    return false;
  }
  if (status == std::errc::result_out_of_range || parsed < low || parsed > high) {
    error = std::string(name) + " " + Quoted(field) + " is out of range " + std::to_string(low) + ".." +
            std::to_string(high);
    return false;
  }
  // The cast loses nothing as long as low..high lies within 32 bits, as it does in each call
  // below.
  value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseSourceLine(const std::vector<std::string_view> &fields, TLightSourceSet &set, int n,
                     std::string &error) {
  // Must come first, since the fields are indexed without further checks.
  if (fields.size() != FieldCount) {
    error = "expected 6 fields (falloff x y red green blue), found " + std::to_string(fields.size());
    return false;
  }
  // The && chain stops at the first bad field from the left, so the error names that one; values
  // before it are already stored in slot n.
  return ParseFalloff(fields[0], set.SourceFalloff[n], error) &&
         ParseInteger(fields[1], "x", INT32_MIN, INT32_MAX, set.SourceX[n], error) &&
         ParseInteger(fields[2], "y", INT32_MIN, INT32_MAX, set.SourceY[n], error) &&
         ParseInteger(fields[3], "red", 0, MaxColourWeight, set.SourceColor[n][1], error) &&
         ParseInteger(fields[4], "green", 0, MaxColourWeight, set.SourceColor[n][2], error) &&
         ParseInteger(fields[5], "blue", 0, MaxColourWeight, set.SourceColor[n][3], error);
}

std::string FormatFalloff(double value) {
  // The shortest form of a double needs at most 24 characters, so the conversion cannot run out of
  // room and its status is not checked.
  char buffer[64];
  // The shortest text that reads back as exactly this value.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

TSourcesParse ParseSources(std::string_view text) {
  TSourcesParse result;
  int lineNumber = 0;
  int count = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++lineNumber;

    const std::vector<std::string_view> fields = SplitFields(line);
    // Only a line whose first field starts with '#' is a comment. A remark after the values, as in
    // "0 1 2 3 4 5 # x", makes eight fields and is an error.
    if (fields.empty() || fields.front().front() == '#') continue;
    // Tested before counting, so exactly MaxSourceCount sources pass and the next one is the
    // fault, whether or not it is well formed.
    if (count == MaxSourceCount) {
      result.Line = lineNumber;
      result.Error = "more than " + std::to_string(MaxSourceCount) + " sources";
      return result;
    }
    ++count;
    if (!ParseSourceLine(fields, result.Set, count, result.Error)) {
      result.Line = lineNumber;
      return result;
    }
  }
  // SourceCount is set only on success; after a fault the set may hold some sources but no count
  // from here. The cast relies on MaxSourceCount fitting in eight bits.
  result.Set.SourceCount = static_cast<uint8_t>(count);
  result.Ok = true;
  return result;
}

TSourcesParse ReadSourcesFile(const std::string &path) {
  std::string text;
  try {
    text = ReadRegularTextFile(path, MaxSourcesFileBytes);
  } catch (const TFileError &e) {
    TSourcesParse result;
    if (e.Error() == EFBIG)
      result.Error = "the sources file is larger than " + std::to_string(MaxSourcesFileBytes) + " bytes";
    else
      result.Error = std::string(e.Operation() == TFileOperation::Read ? "cannot read" : "cannot open") +
                     " the sources file: " + FileErrorText(e.Error());
    return result;
  }
  return ParseSources(text);
}

std::string FormatSources(const TLightSourceSet &set) {
  std::string text = FileHeading;
  // Clamped so that an oversized count cannot index past the slots.
  const int count = std::min<int>(set.SourceCount, MaxSourceCount);
  for (int n = 1; n <= count; ++n) {
    text += FormatFalloff(set.SourceFalloff[n]);
    for (int32_t field : {set.SourceX[n], set.SourceY[n], set.SourceColor[n][1], set.SourceColor[n][2],
                          set.SourceColor[n][3]}) {
      text += ' ';
      text += std::to_string(field);
    }
    text += "\n";
  }
  return text;
}
