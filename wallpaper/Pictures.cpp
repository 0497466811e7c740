// The pictures of chromulet-wallpaper. See Pictures.h.

#include "wallpaper/Pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <random>
#include <utility>

#include "cli/OptionValues.h"
#include "files/Files.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "synthesis/SourceScaling.h"
#include "synthesis/SourcesFile.h"
#include "wallpaper/Faults.h"

namespace {

constexpr char StateSubfolder[] = "chromulet";
constexpr char RecordSuffix[] = ".sources";
constexpr char HistoryName[] = "history";
// The largest side of a layout that one set spans, in logical units.
constexpr int64_t MaxLayoutSide = int64_t{1} << 20;

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Raises TPassingFault where an output's picture cannot be made.
void CheckOutputs(const std::vector<TOutputGeometry> &outputs) {
  for (const TOutputGeometry &o : outputs)
    if (!PictureSizeFits(o.PixelWidth, o.PixelHeight))
      throw TPassingFault("the output " + o.Name + " is " + SizeText(o.PixelWidth, o.PixelHeight) +
                          " pixels, which no picture fits (1.." + std::to_string(MaxSide) +
                          " pixels a side, at most " + std::to_string(MaxPictureArea >> 20) + " megapixels)");
}

// A seed for a run without --seed: the system's entropy and the clock.
uint64_t SeedOfTheMoment() {
  std::random_device device;
  // Each draw gives 32 bits. The first is widened before the shift, since shifting a 32-bit value
  // by 32 is undefined.
  const uint64_t entropy = (uint64_t{device()} << 32) ^ device();
  // The standard lets random_device be deterministic; mixing in the clock still makes runs differ
  // then.
  return entropy ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Pixels per logical unit along one side; 1 for a side without logical size.
double Density(int32_t pixels, int32_t logical) {
  // 3840 pixels over 1920 logical units give 2.0.
  return logical > 0 ? static_cast<double>(pixels) / logical : 1.0;
}

// The outputs' indexes in the order of their names.
std::vector<size_t> ByName(const std::vector<TOutputGeometry> &outputs) {
  std::vector<size_t> order(outputs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Seeds are handed out in this order, so the order in which the display lists its outputs does
  // not change which output gets which seed.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return outputs[a].Name < outputs[b].Name; });
  return order;
}

// Raises TPassingFault where the outputs' layout is beyond what one set spans.
void CheckLayout(const std::vector<TOutputGeometry> &outputs) {
  const TLayoutBounds bounds = LayoutBounds(outputs);
  // Spanned narrows these widths to int32_t and draws a set of that size, so the limits have to be
  // checked before it runs.
  if (bounds.Width() < 1 || bounds.Height() < 1 || bounds.Width() > MaxLayoutSide ||
      bounds.Height() > MaxLayoutSide)
    throw TPassingFault("the outputs' layout is " + SizeText(bounds.Width(), bounds.Height()) +
                        ", which no picture spans");
}

// The values travel with the picture because the seed alone does not determine it: Again and
// EntryOf read them back from here.
void SetValues(TPicture &picture, const TSettings &values) {
  picture.MinSources = values.MinSources;
  picture.MaxSources = values.MaxSources;
  picture.SoftnessRange = values.SoftnessRange;
}

TSettings ValuesOf(const TSettings &settings, const THistoryEntry &entry) {
  // Only the three values an entry holds are replaced; the other settings are those of this run.
  TSettings values = settings;
  values.MinSources = entry.MinSources;
  values.MaxSources = entry.MaxSources;
  values.SoftnessRange = entry.SoftnessRange;
  return values;
}

// The history's entry of a change's pictures.
THistoryEntry EntryOf(const std::vector<TPicture> &pictures) {
  THistoryEntry entry;
  if (pictures.empty()) return entry;
  const TPicture &first = pictures[0];
  entry.MinSources = first.MinSources;
  entry.MaxSources = first.MaxSources;
  entry.SoftnessRange = first.SoftnessRange;
  entry.Spanned = first.Spanned;
  // Without spanning the layout is entered as 0, which is also what the history file gives back
  // for such an entry, so the entry in memory equals the one read again.
  entry.LayoutWidth = first.Spanned ? first.LayoutWidth : 0;
  entry.LayoutHeight = first.Spanned ? first.LayoutHeight : 0;
  for (const TPicture &p : pictures) entry.Pictures.push_back({p.Output, p.Width, p.Height, p.Seed});
  return entry;
}

// Whether two changes gave every output the same seed (whatever its size).
bool SameSeeds(const THistoryEntry &a, const THistoryEntry &b) {
  const auto byOutput = [](const THistoryEntry &entry) {
    std::vector<std::pair<std::string, uint64_t>> seeds;
    for (const THistoryPicture &p : entry.Pictures) seeds.emplace_back(p.Output, p.Seed);
    // Sorting makes the comparison independent of the order of the outputs. Sizes are left out, so
    // a picture redrawn after a change of resolution still matches its own change.
    std::sort(seeds.begin(), seeds.end());
    return seeds;
  };
  return a.Spanned == b.Spanned && byOutput(a) == byOutput(b);
}

std::string RecordText(const TPicture &picture) {
  std::string text = "# chromulet-wallpaper: the picture on " + picture.Output + ", " +
                     std::to_string(picture.Width) + "x" + std::to_string(picture.Height) + " pixels, seed " +
                     std::to_string(picture.Seed);
  if (picture.Spanned)
    text += "; its part at (" + std::to_string(picture.PartX) + ", " + std::to_string(picture.PartY) +
            ") of one picture over the outputs' layout of " + std::to_string(picture.LayoutWidth) + "x" +
            std::to_string(picture.LayoutHeight);
  text += "\n# chromulet-render --sources FILE --size " + std::to_string(picture.Width) + "x" +
          std::to_string(picture.Height) + " draws it again.\n";
  return text + FormatSources(picture.Set);
}

}  // namespace

TPictureMaker::TPictureMaker(const TSettings &settings, std::optional<uint64_t> firstSeed, bool span,
                             std::string stateFolder)
    : Settings(settings),
      Span(span),
      StateFolder(std::move(stateFolder)),
      NextSeed(firstSeed ? *firstSeed : SeedOfTheMoment()) {
  // Without a state folder History stays empty, and Enter, HistorySize and HistoryAt fall back on
  // RunHistory in memory.
  if (StateFolder.empty()) return;
  try {
    // When the constructor throws, the optional stays empty, so an unreadable history file leads
    // to the same fallback rather than ending the program.
    History.emplace(StateFolder + "/" + HistoryName);
  } catch (const TFileError &e) {
    TellOnce(HistoryFailureTold, "cannot read the history of the pictures in " + e.Path() + ": " +
                                     FileErrorText(e.Error()) + "; this run keeps its own");
  }
  // The cursor starts at the newest entry. The test guards the subtraction: with no entries, size
  // - 1 would wrap to the largest size_t.
  if (HistorySize() > 0) Cursor = HistorySize() - 1;
}

void TPictureMaker::TellOnce(bool &told, const std::string &line) {
  // The caller's flag limits each kind of failure to one line a run. Reading and appending share
  // HistoryFailureTold, so whichever fails first silences the other.
  if (told) return;
  told = true;
  std::cerr << ProgramName << ": " << line << "\n";
}

TPicture TPictureMaker::Single(const TOutputGeometry &output, uint64_t seed, const TSettings &values) const {
  TPicture picture;
  picture.Output = output.Name;
  picture.Seed = seed;
  picture.Width = output.PixelWidth;
  picture.Height = output.PixelHeight;
  SetValues(picture, values);
  // The generator starts anew from the seed for each picture, so the same seed, values and size
  // give the same set again. The size goes into GenerateSources, so another size is a new draw
  // from the same seed, not a scaled copy.
  TRandom random(seed);
  GenerateSources(values, picture.Width, picture.Height, random, picture.Set);
  return picture;
}

std::vector<TPicture> TPictureMaker::Next(const std::vector<TOutputGeometry> &outputs) {
  if (outputs.empty()) return {};
  // Both checks come before any state changes: when one throws, the planned entry is still there,
  // no seed is used up and nothing enters the history.
  CheckOutputs(outputs);
  if (Span) CheckLayout(outputs);
  std::vector<TPicture> pictures;
  // A planned step goes first and is used once. Held pictures are given again on each call until
  // Plan drops them, and fresh ones are made when neither is set.
  if (Planned) {
    pictures = FromEntry(outputs, *Planned);
    Planned.reset();
  } else if (Held) {
    pictures = FromEntry(outputs, *Held);
  } else {
    pictures = Fresh(outputs);
  }
  // Starts the wait for this change: Record and Forget take outputs off the list, and when it runs
  // empty the change counts as shown. Names still left from an earlier change are dropped.
  Awaited.clear();
  for (const TPicture &picture : pictures) Awaited.push_back(picture.Output);
  return pictures;
}

std::vector<TPicture> TPictureMaker::Fresh(const std::vector<TOutputGeometry> &outputs) {
  std::vector<TPicture> pictures(outputs.size());
  if (Span) {
    pictures = Spanned(outputs, NextSeed++, Settings);
  } else {
    // With outputs listed as HDMI-1, DP-1 and NextSeed at 10, DP-1 gets 10 and HDMI-1 gets 11, yet
    // the result keeps the listed order and NextSeed ends at 12.
    for (const size_t i : ByName(outputs)) pictures[i] = Single(outputs[i], NextSeed++, Settings);
  }
  // Only fresh pictures are entered. Those made by FromEntry are not, so stepping through the
  // history does not lengthen it.
  Enter(pictures);
  return pictures;
}

// The pictures of a change made again: each output the seed the change gave
// it; one the change did not show keeps its own, or takes the next.
std::vector<TPicture> TPictureMaker::FromEntry(const std::vector<TOutputGeometry> &outputs,
                                               const THistoryEntry &entry) {
  const TSettings values = ValuesOf(Settings, entry);
  // The mode of this run decides, not the entry's. Spanning takes the first picture's seed, since
  // a spanned change has one for all, and draws over the layout of the outputs as they are now,
  // not the layout the entry names.
  if (Span) return Spanned(outputs, entry.Pictures.empty() ? NextSeed++ : entry.Pictures[0].Seed, values);
  std::vector<TPicture> pictures(outputs.size());
  for (const size_t i : ByName(outputs)) {
    const TOutputGeometry &o = outputs[i];
    const auto inEntry = std::find_if(entry.Pictures.begin(), entry.Pictures.end(),
                                      [&](const THistoryPicture &p) { return p.Output == o.Name; });
    const auto shown = std::find_if(ShownNow.begin(), ShownNow.end(),
                                    [&](const TShownNow &s) { return s.Picture.Output == o.Name; });
    // The entry's seed comes first, then the picture the output shows now, then a new seed. The
    // last two do not use the entry's values: Again takes those of the shown picture, Single those
    // of this run.
    if (inEntry != entry.Pictures.end())
      pictures[i] = Single(o, inEntry->Seed, values);
    else if (shown != ShownNow.end())
      pictures[i] = Again(shown->Picture, o);
    else
      pictures[i] = Single(o, NextSeed++, Settings);
  }
  return pictures;
}

std::vector<TPicture> TPictureMaker::Spanned(const std::vector<TOutputGeometry> &outputs, uint64_t seed,
                                             const TSettings &values) const {
  const TLayoutBounds bounds = LayoutBounds(outputs);
  const int64_t left = bounds.Left, top = bounds.Top;
  TLightSourceSet layoutSet;
  TRandom random(seed);
  // The set is drawn once in logical units over the whole layout; each output then gets its own
  // copy, scaled to its pixels and shifted to its corner.
  GenerateSources(values, static_cast<int32_t>(bounds.Width()), static_cast<int32_t>(bounds.Height()), random,
                  layoutSet);
  std::vector<TPicture> pictures(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    const TOutputGeometry &o = outputs[i];
    TPicture &picture = pictures[i];
    picture.Output = o.Name;
    picture.Seed = seed;
    picture.Width = o.PixelWidth;
    picture.Height = o.PixelHeight;
    SetValues(picture, values);
    picture.Spanned = true;
    picture.LayoutWidth = static_cast<int32_t>(bounds.Width());
    picture.LayoutHeight = static_cast<int32_t>(bounds.Height());
    picture.Set = layoutSet;
    // One factor for both sides: an output's pixels are square.
    const double factor = Density(o.PixelWidth, o.Width);
    // ScaleSources works on the copy in place. Where it returns true, the copy is replaced by the
    // unscaled set.
    if (factor != 1.0 && ScaleSources(picture.Set, factor)) picture.Set = layoutSet;
    // `left` is 64 bits wide, so the subtraction cannot overflow even for outputs at opposite ends
    // of the int32 range. A length that gives no value counts as 0.
    picture.PartX = static_cast<int32_t>(ScaledLength(o.X - left, factor, INT32_MIN, INT32_MAX).value_or(0));
    picture.PartY = static_cast<int32_t>(ScaledLength(o.Y - top, factor, INT32_MIN, INT32_MAX).value_or(0));
    // Sources are numbered from 1 to SourceCount. The shift puts the output's own corner at 0,0,
    // where rendering starts: with logical X 1920, leftmost edge 0 and factor 2, PartX is 3840 and
    // a source at 4000 moves to 160.
    for (int n = 1; n <= picture.Set.SourceCount; ++n) {
      picture.Set.SourceX[n] -= picture.PartX;
      picture.Set.SourceY[n] -= picture.PartY;
    }
  }
  return pictures;
}

// A change of fresh pictures enters the history; where it cannot be
// written, the pictures go on without it.
void TPictureMaker::Enter(const std::vector<TPicture> &pictures) {
  const THistoryEntry entry = EntryOf(pictures);
  if (!History) {
    // The history in memory is bounded as well: the oldest entry makes room. That moves every
    // index down by one, which does no harm because Cursor is set anew below.
    if (RunHistory.size() >= DefaultMaxHistoryEntries) RunHistory.erase(RunHistory.begin());
    RunHistory.push_back(entry);
  } else {
    try {
      History->Append(entry);
      BeyondNewest = false;
    } catch (const TFileError &e) {
      // The pictures about to be shown are in no entry now. The flag makes the next step back lead
      // to the newest entry itself rather than to the one before it.
      BeyondNewest = true;
      TellOnce(HistoryFailureTold,
               "cannot keep the history of the pictures in " + e.Path() + ": " + FileErrorText(e.Error()));
    }
  }
  if (HistorySize() > 0) Cursor = HistorySize() - 1;
}

size_t TPictureMaker::HistorySize() const { return History ? History->Size() : RunHistory.size(); }

THistoryEntry TPictureMaker::HistoryAt(size_t index) const {
  // The file's history raises TFileError when the read fails, which the callers catch. The one in
  // memory is not range-checked, so `index` must be below HistorySize().
  return History ? History->At(index) : RunHistory[index];
}

bool TPictureMaker::Plan(TStep step) {
  // Any step ends a hold and replaces an earlier plan, even a step that then returns false.
  Held.reset();
  Planned.reset();
  const size_t size = HistorySize();
  // Beyond the newest entry, one step back is that entry.
  const bool beyond = BeyondNewest && size > 0;
  // There is nothing to go back to with an empty history, or at the oldest entry unless the shown
  // pictures lie beyond the newest one.
  if (step == TStep::Back && (size == 0 || (Cursor == 0 && !beyond))) return false;
  // True with nothing planned: the following Next finds neither Planned nor Held and makes fresh
  // pictures.
  if (step == TStep::Forward && (size == 0 || Cursor + 1 >= size)) return true;  // fresh pictures
  // With 5 entries and Cursor at 4, a step back goes to 3, or to 4 itself when the shown pictures
  // never entered the history. With Cursor at 2, a step forward goes to 3.
  const size_t to = step == TStep::Back ? (beyond ? Cursor : Cursor - 1) : Cursor + 1;
  try {
    Planned = HistoryAt(to);
  } catch (const TFileError &e) {
    TellOnce(HistoryFailureTold,
             "cannot read the history of the pictures in " + e.Path() + ": " + FileErrorText(e.Error()));
    // Planned is still empty here, so a step forward goes on with fresh pictures, while a step
    // back reports that it cannot be made.
    return step == TStep::Forward;
  }
  // The cursor moves only once the entry has been read, so a failed read leaves the position as it
  // was.
  Cursor = to;
  BeyondNewest = false;
  return true;
}

void TPictureMaker::Hold(const THistoryEntry &shown) {
  Planned.reset();
  Held = shown;
  // Steps go from the held pictures' own change: the newest entry that gave
  // each output the same seed; where none did, they come after the newest.
  BeyondNewest = true;
  try {
    // Testing before decrementing visits size - 1 down to 0 without the unsigned index wrapping,
    // and visits nothing when the history is empty. Each entry is read on its own, so a late match
    // in a file history costs many reads.
    for (size_t i = HistorySize(); i-- > 0;) {
      if (SameSeeds(HistoryAt(i), shown)) {
        Cursor = i;
        BeyondNewest = false;
        return;
      }
    }
  } catch (const TFileError &e) {
    TellOnce(HistoryFailureTold,
             "cannot read the history of the pictures in " + e.Path() + ": " + FileErrorText(e.Error()));
  }
}

TPicture TPictureMaker::Again(const TPicture &shown, const TOutputGeometry &output) const {
  // The values come from the shown picture, not from this run's settings, which may differ when
  // the picture came out of the history. Only the size is the output's present one.
  TSettings values = Settings;
  values.MinSources = shown.MinSources;
  values.MaxSources = shown.MaxSources;
  values.SoftnessRange = shown.SoftnessRange;
  return Single(output, shown.Seed, values);
}

void TPictureMaker::Record(const TPicture &picture, const std::string &file) {
  auto shown = std::find_if(ShownNow.begin(), ShownNow.end(),
                            [&](const TShownNow &s) { return s.Picture.Output == picture.Output; });
  // Inserting at the upper bound keeps ShownNow sorted by output name without sorting it again, so
  // Shown, ShownPictures and ShownEntry list the outputs in that order.
  if (shown == ShownNow.end())
    shown = ShownNow.insert(
        std::upper_bound(ShownNow.begin(), ShownNow.end(), picture.Output,
                         [](const std::string &name, const TShownNow &s) { return name < s.Picture.Output; }),
        TShownNow{});
  shown->Picture = picture;
  shown->File = file;
  // A record that cannot be written leaves Recipe empty; the picture still counts as shown.
  shown->Recipe = WriteRecord(picture);
  Awaited.erase(std::remove(Awaited.begin(), Awaited.end(), picture.Output), Awaited.end());
  // With DP-1 and HDMI-1 awaited, recording the first leaves one name and changes nothing;
  // recording the second sets the flag. With nothing awaited, as for a picture shown again, each
  // call sets it.
  if (Awaited.empty()) ChangeShown = true;
}

// The record of an output's picture, written; gives its path, or nothing
// where it could not be written.
std::string TPictureMaker::WriteRecord(const TPicture &picture) {
  if (StateFolder.empty()) return {};
  const std::string path = StateFolder + "/" + OutputFileName(picture.Output) + RecordSuffix;
  try {
    MakeFolders(StateFolder);
    ReplaceFileContents(path, RecordText(picture), TLockedFolder::Refuse);
    return path;
  } catch (const TFileError &e) {
    TellOnce(RecordFailureTold,
             "cannot keep the picture's recipe in " + e.Path() + ": " + FileErrorText(e.Error()));
  }
  return {};
}

void TPictureMaker::Forget(const std::string &output) {
  std::erase_if(ShownNow, [&](const TShownNow &s) { return s.Picture.Output == output; });
  // The count from before tells whether this call emptied the list. An output that went away must
  // not hold up the change for the others, but forgetting one while nothing is awaited is not a
  // change.
  const size_t awaited = Awaited.size();
  std::erase(Awaited, output);
  if (awaited > 0 && Awaited.empty()) ChangeShown = true;
}

std::vector<TShownPicture> TPictureMaker::Shown() const {
  std::vector<TShownPicture> shown;
  for (const TShownNow &s : ShownNow)
    shown.push_back({s.Picture.Output, s.Picture.Seed, s.Picture.Width, s.Picture.Height, s.Recipe, s.File});
  return shown;
}

std::vector<TPicture> TPictureMaker::ShownPictures() const {
  std::vector<TPicture> pictures;
  for (const TShownNow &s : ShownNow) pictures.push_back(s.Picture);
  return pictures;
}

THistoryEntry TPictureMaker::ShownEntry() const { return EntryOf(ShownPictures()); }

// Reading the flag clears it, so each finished change is reported once.
bool TPictureMaker::TakeChangeShown() { return std::exchange(ChangeShown, false); }

TLayoutBounds LayoutBounds(const std::vector<TOutputGeometry> &outputs) {
  TLayoutBounds bounds;
  if (outputs.empty()) return bounds;
  // Starting from the first output rather than from 0 keeps the origin out of the bounds when no
  // output touches it.
  bounds.Left = bounds.Right = outputs[0].X;
  bounds.Top = bounds.Bottom = outputs[0].Y;
  for (const TOutputGeometry &o : outputs) {
    bounds.Left = std::min<int64_t>(bounds.Left, o.X);
    bounds.Top = std::min<int64_t>(bounds.Top, o.Y);
    // The sum is made in 64 bits, as X plus Width may exceed int32, and a negative width counts as
    // 0. Outputs at X -1920, 1920 wide, and at X 0, 2560 wide, give Left -1920 and Right 2560.
    bounds.Right = std::max(bounds.Right, int64_t{o.X} + std::max(o.Width, 0));
    bounds.Bottom = std::max(bounds.Bottom, int64_t{o.Y} + std::max(o.Height, 0));
  }
  return bounds;
}

bool PictureSizeFits(int64_t width, int64_t height) { return SizeWithinLimits(width, height); }

void RenderPicture(const TPicture &picture, uint32_t *pixels) {
  // `pixels` must have room for Width times Height values; WritePicturePng allocates just that
  // many.
  RenderFramePixels(picture.Set, picture.Width, picture.Height, pixels);
}

std::string WallpaperStateFolder() {
  const char *state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is passed over like an unset one. The empty result at the end, given
  // to TPictureMaker as its folder, keeps the history in memory and writes no records.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/" + StateSubfolder;
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/" + StateSubfolder;
  return {};
}

std::string OutputFileName(const std::string &output) {
  std::string name = output.empty() ? std::string("output") : output;
  for (char &c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    // A slash would otherwise turn part of the name into a folder: "HDMI A/1" becomes "HDMI_A_1".
    // Bytes beyond ASCII become one underscore each.
    if (!plain) c = '_';
  }
  // Names made of dots alone, such as "." and "..", mean folders to the file system, so they get a
  // leading underscore.
  if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
  return name;
}
