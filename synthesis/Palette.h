#pragma once
// The colour scheme of a picture, taken from its own light sources: the
// sixteen colours of a terminal's palette with a background, a foreground and
// a cursor, in the form colour-scheme tools exchange.
//
// The picture is looked at on a grid of at most SamplePointCount points
// (PictureSamples: each point's colour exactly as the renderer gives it and
// the source that dominates it, the one whose three terms add up to the most
// there, or none where every term is 0). A source's colour is the one it
// gives at its own centre.
//
// - Accents (colours 1..6): the distinct source colours, by the number of
//   points the sources of each colour dominate together, most first (on a
//   tie, the colour of the lower-numbered source first); colours that
//   dominate no point follow in the order of their first source.
// - Background: the mean rendered colour of the points dominated by the
//   colour that dominates most of them, or by none where those are more (on a
//   tie a colour wins over none). Black without any point.
// - Foreground: of the source colours, the one of the highest contrast with
//   the background; where that is under 4.5:1 it is mixed towards white (on a
//   dark background) or black (on a light one) by the smallest step of 1/255
//   that reaches it. Without sources: white or black. The cursor, colour 7
//   and colour 15 are the foreground, colour 0 the background.
// - Colour 8: the background mixed a quarter of the way towards white, or
//   towards black on a light background.
// - Colours 9..14: colours 1..6 mixed a quarter of the way towards white.
// - Fewer than six distinct colours: the missing accents repeat the distinct
//   ones in order, the k-th repeat (k = 1, 2, ...) of K passes in all mixed
//   k/(2K) of the way towards white, or towards black for a light colour, so
//   that each differs from the ones before. Without any source colour the
//   accents are the background mixed 1/7, 2/7, ... 6/7 of the way to the
//   foreground.
//
// A background is light when black on it has a higher contrast than white,
// relative luminance above sqrt(1.05 * 0.05) - 0.05; either way the colour
// its foreground is moved towards reaches 4.5:1 with it.

#include <cstdint>
#include <string>

#include "synthesis/LightSources.h"

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TRgb &) const = default;
};

struct TPalette {
  TRgb Background, Foreground, Cursor;
  TRgb Colors[16];
};

// The most points the picture is looked at.
constexpr int32_t SamplePointCount = 2048;
// The least contrast of the foreground with the background.
constexpr double MinimumContrast = 4.5;

// The colours of the picture `set` makes at width x height pixels (the window
// it was drawn for, as RenderFramePixels takes it).
TPalette PictureColours(const TLightSourceSet &set, int32_t width, int32_t height);

// WCAG 2 relative luminance (sRGB transfer), 0..1.
double RelativeLuminance(TRgb c);
// WCAG 2 contrast ratio of two colours, 1..21.
double ContrastRatio(TRgb a, TRgb b);
// "#rrggbb", lowercase.
std::string HexColour(TRgb c);
