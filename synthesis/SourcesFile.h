#pragma once
// The light-source file of chromulet-render: plain text, one source a line.
//
//   # comment lines and blank lines are ignored
//   falloff x y red green blue
//
// falloff is a finite number, zero or negative, as strtod reads it (decimal or
// hexadecimal); x and y are signed 32-bit integers; red, green and blue are
// integers 0..255. At most MaxSourceCount sources.

#include <string>
#include <string_view>

#include "synthesis/LightSources.h"

constexpr size_t MaxSourcesFileBytes = 1024 * 1024;

struct TSourcesParse {
  bool Ok = false;
  TLightSourceSet Set;
  int Line = 0;       // the line at fault, 0 when the fault is not in one line
  std::string Error;  // what is wrong, without the line number
};

// Reads a set from the text of a sources file.
TSourcesParse ParseSources(std::string_view text);

// Reads a sources file; a file that cannot be read, or is larger than
// MaxSourcesFileBytes, is an error with line 0.
TSourcesParse ReadSourcesFile(const std::string &path);

// The text of a sources file that reads back to exactly this set.
std::string FormatSources(const TLightSourceSet &set);
