#pragma once
// The pictures chromulet-wallpaper shows: which light-source set each output
// gets, with which seed, at which size, and the record of what is shown now.
//
// Seeds run in one sequence from --seed N (or from a seed drawn from the
// clock): each picture takes the next one. The first pictures go to the
// outputs in the order of their names, so output k gets N + k - 1, and every
// later picture the next seed. A picture is exactly chromulet-render --seed S
// --size WxH at the output's own pixel size.
//
// Spanning, one set is drawn over the bounding box of the outputs' layout
// (in the layout's logical units) with one seed, and each output shows its
// own part of it at its own pixel density: the set scaled by the output's
// pixels per logical unit, as chromulet-render --scale scales it, and cut at
// the output's place. Outputs side by side at one pixel per unit together
// show exactly chromulet-render --seed S --size of the layout.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"

// An output as the display describes it.
struct TOutputGeometry {
  std::string Name;                         // as the display names it (DP-1, HDMI-A-1)
  int32_t X = 0, Y = 0;                     // its place in the layout, in logical units
  int32_t Width = 0, Height = 0;            // its size in logical units
  int32_t PixelWidth = 0, PixelHeight = 0;  // its own pixels: the picture's size
};

// One output's picture.
struct TPicture {
  std::string Output;
  uint64_t Seed = 0;
  TLightSourceSet Set;            // ready to render at Width x Height
  int32_t Width = 0, Height = 0;  // pixels
  // Spanning: the layout the set was drawn over, and where this output's
  // part of it lies in pixels of the output's density.
  bool Spanned = false;
  int32_t LayoutWidth = 0, LayoutHeight = 0;
  int32_t PartX = 0, PartY = 0;
};

class TPictureMaker {
 public:
  // `stateFolder` keeps the record of the pictures shown (empty: none kept).
  TPictureMaker(const TSettings &settings, std::optional<uint64_t> firstSeed, bool span,
                std::string stateFolder);

  bool Spanning() const { return Span; }

  // The next pictures for these outputs, one each, in the order given: the
  // next seeds in the order of the outputs' names, or, spanning, one seed
  // and one set over their whole layout. Raises TPassingFault, before any
  // seed is taken, where an output's pixels do not fit a picture
  // (PictureSizeFits) or the layout is beyond reason.
  std::vector<TPicture> Next(const std::vector<TOutputGeometry> &outputs);

  // The picture with the same seed for an output whose size changed. (A
  // spanned picture needs the whole layout: take Next for every output.)
  TPicture Again(const TPicture &shown, const TOutputGeometry &output) const;

  // Keeps the recipe of the picture an output shows now in the state folder,
  // "<output>.sources", in the form chromulet-render --sources reads. A
  // failure is told once on stderr and otherwise ignored: the pictures go on.
  void Record(const TPicture &picture);

 private:
  TPicture Single(const TOutputGeometry &output, uint64_t seed) const;

  TSettings Settings;
  bool Span;
  std::string StateFolder;
  uint64_t NextSeed;
  bool RecordFailureTold = false;
};

// The bounding box of the outputs' layout, in its logical units: from the
// leftmost and topmost edge to the rightmost and bottommost (a side below
// nothing counts as nothing). All zeros for no output.
struct TLayoutBounds {
  int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int64_t Width() const { return Right - Left; }
  int64_t Height() const { return Bottom - Top; }
};
TLayoutBounds LayoutBounds(const std::vector<TOutputGeometry> &outputs);

// Whether a picture of width x height pixels can be made: each side 1..16384
// and at most 64 megapixels, as chromulet-render takes them, so that every
// recipe kept can be drawn again.
bool PictureSizeFits(int64_t width, int64_t height);

// The picture's pixels, 0x00RRGGBB, row by row: Width * Height of them.
void RenderPicture(const TPicture &picture, uint32_t *pixels);

// The folder for the record: $XDG_STATE_HOME/chromulet, or
// $HOME/.local/state/chromulet; empty when neither variable is set.
std::string WallpaperStateFolder();

// An output's name as a file name: anything but letters, digits, '-', '_'
// and '.' becomes '_', and a name of dots alone is prefixed with '_'.
std::string OutputFileName(const std::string &output);
