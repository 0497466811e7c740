#pragma once
// A picture's colour scheme as the colors.json text colour-scheme tools
// exchange (pywal's form):
//
//   {
//       "wallpaper": "<the picture's path>",
//       "alpha": "100",
//       "special": {
//           "background": "#rrggbb",
//           "foreground": "#rrggbb",
//           "cursor": "#rrggbb"
//       },
//       "colors": {
//           "color0": "#rrggbb",
//           ...
//           "color15": "#rrggbb"
//       }
//   }
//
// The keys in that order, four spaces an indent, a line feed at the end;
// "alpha" is the terminal's opacity in percent, as a string, and the picture
// is opaque. The path is a JSON string: a quotation mark and a backslash
// escaped, the control characters below U+0020 as \b, \f, \n, \r, \t or
// \u00XX, every other character as it is in UTF-8. A path is bytes and need
// not be UTF-8: each byte that does not begin a well-formed UTF-8 sequence
// (a stray continuation byte, a lead byte without its continuations, an
// overlong form, a surrogate, a code point above U+10FFFF) stands as U+FFFD,
// the replacement character, and the bytes after it are read afresh.

#include <string>

#include "synthesis/Palette.h"

std::string ColourSchemeJson(const TPalette &palette, const std::string &picturePath);

// `text` as a JSON string, quotation marks included, escaped and made valid
// UTF-8 as above.
std::string JsonString(const std::string &text);
