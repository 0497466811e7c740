#pragma once
// File-name patterns of chromulet-render's batches: "pic-%04d.png".
//
// A pattern holds at most one number field, "%d" with an optional zero flag
// and width ("%4d", "%04d"), and "%%" stands for one percent sign. Nothing
// else is special. The expansion is done here, character by character: no
// part of a user's text ever reaches a printf-style function.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Widest number field a pattern may ask for.
constexpr int MaxFieldWidth = 9;

class TOutputPattern {
 public:
  // Parses a pattern; nothing and an error text (without the option's name)
  // when it is malformed.
  static std::optional<TOutputPattern> Parse(std::string_view text, std::string &error);
  // A name taken as it is, with no field and no special characters.
  static TOutputPattern Literal(std::string name);

  bool HasField() const { return Field; }
  // The file name of picture `number` (>= 0); a pattern without a field
  // gives the same name for every number.
  std::string Expand(uint32_t number) const;

 private:
  std::string Prefix;  // percent signs already resolved
  std::string Suffix;
  bool Field = false;
  bool ZeroFill = false;
  int Width = 0;
};
