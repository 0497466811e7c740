#pragma once
// The pictures chromulet-wallpaper shows: which light-source set each output
// gets, with which seed, at which size, the record of what is shown now, and
// the history of every change, through which the pictures step back and
// forth.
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
//
// Every change that draws fresh pictures is entered in the history (in the
// state folder, kept across runs; in memory only without one): its seeds,
// the values the sets were drawn with, and the sizes. Stepping back (Plan
// with TStep::Back) makes the pictures of an earlier change again, exactly
// (at the outputs' sizes now); stepping forward after that goes through the
// later ones again, and past the newest draws fresh pictures. A change that
// is made again enters nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "wallpaper/History.h"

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
  // The values the set was drawn with.
  uint8_t MinSources = 0, MaxSources = 0, SoftnessRange = 0;
  // Spanning: the layout the set was drawn over, and where this output's
  // part of it lies in pixels of the output's density.
  bool Spanned = false;
  int32_t LayoutWidth = 0, LayoutHeight = 0;
  int32_t PartX = 0, PartY = 0;
};

// Which pictures the next change shows.
enum class TStep {
  Forward,  // the change after the one shown, from the history, or fresh past the newest
  Back,     // the change before the one shown
};

// What an output shows now, as the record keeps it.
struct TShownPicture {
  std::string Output;
  uint64_t Seed = 0;
  int32_t Width = 0, Height = 0;
  std::string Recipe;  // the record's path; empty where none is kept
  std::string File;    // the picture file the desktop was handed; empty for none
  bool operator==(const TShownPicture &) const = default;
};

class TPictureMaker {
 public:
  // `stateFolder` keeps the record of the pictures shown and the history
  // (empty: none kept; the history then lives for the run only).
  TPictureMaker(const TSettings &settings, std::optional<uint64_t> firstSeed, bool span,
                std::string stateFolder);

  bool Spanning() const { return Span; }

  // The next pictures for these outputs, one each, in the order given: the
  // next seeds in the order of the outputs' names, or, spanning, one seed
  // and one set over their whole layout, entered in the history; or, after
  // Plan or Hold, the pictures of the change planned (an output that change
  // did not show keeps the seed it has, or takes the next). Raises
  // TPassingFault, before any seed is taken, where an output's pixels do
  // not fit a picture (PictureSizeFits) or the layout is beyond reason.
  std::vector<TPicture> Next(const std::vector<TOutputGeometry> &outputs);

  // Plans the next change (the one Next makes next). Gives false, planning
  // nothing, where Back finds no earlier change.
  bool Plan(TStep step);
  // Until the next Plan, every picture Next makes is the one `shown` gave
  // its output: the pictures a paused run showed, shown again. Steps back
  // and forth go from the newest change in the history that gave each
  // output the same seed (or, where none did, from past the newest).
  void Hold(const THistoryEntry &shown);

  // The picture with the same seed for an output whose size changed. (A
  // spanned picture needs the whole layout: take Next for every output.)
  TPicture Again(const TPicture &shown, const TOutputGeometry &output) const;

  // Keeps the recipe of the picture an output shows now in the state folder,
  // "<output>.sources", in the form chromulet-render --sources reads, and
  // the picture among those shown (`file`: the picture file the desktop was
  // handed, if any). A failure is told once on stderr and otherwise
  // ignored: the pictures go on.
  void Record(const TPicture &picture, const std::string &file = {});
  // An output that is gone: it shows nothing any more.
  void Forget(const std::string &output);

  // What every output shows now, by name, and the same as a history entry.
  std::vector<TShownPicture> Shown() const;
  THistoryEntry ShownEntry() const;
  // The pictures shown now (the last recorded of each output).
  std::vector<TPicture> ShownPictures() const;
  // Whether every picture of the last change has been recorded since the
  // last call (a change has finished showing).
  bool TakeChangeShown();

 private:
  TPicture Single(const TOutputGeometry &output, uint64_t seed, const TSettings &values) const;
  std::vector<TPicture> Fresh(const std::vector<TOutputGeometry> &outputs);
  std::vector<TPicture> FromEntry(const std::vector<TOutputGeometry> &outputs, const THistoryEntry &entry);
  std::vector<TPicture> Spanned(const std::vector<TOutputGeometry> &outputs, uint64_t seed,
                                const TSettings &values) const;
  void Enter(const std::vector<TPicture> &pictures);
  size_t HistorySize() const;
  THistoryEntry HistoryAt(size_t index) const;
  void TellOnce(bool &told, const std::string &line);
  std::string WriteRecord(const TPicture &picture);

  TSettings Settings;
  bool Span;
  std::string StateFolder;
  uint64_t NextSeed;
  bool RecordFailureTold = false, HistoryFailureTold = false;
  std::optional<THistory> History;        // kept in the state folder
  std::vector<THistoryEntry> RunHistory;  // without one: this run's
  size_t Cursor = 0;                      // the entry shown, where HistorySize() > 0
  // The pictures shown are a change the history could not take (a full
  // disk): they come after the entry at Cursor, the newest.
  bool BeyondNewest = false;
  std::optional<THistoryEntry> Planned;  // the change Next makes next
  std::optional<THistoryEntry> Held;     // the change every Next makes, until a Plan
  struct TShownNow {
    TPicture Picture;
    std::string Recipe, File;
  };
  std::vector<TShownNow> ShownNow;   // by output name
  std::vector<std::string> Awaited;  // the last change's outputs not yet recorded
  bool ChangeShown = false;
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
