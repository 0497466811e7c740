// The pictures of chromulet-wallpaper. See Pictures.h.

#include "wallpaper/Pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <random>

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
  const uint64_t entropy = (uint64_t{device()} << 32) ^ device();
  return entropy ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Pixels per logical unit along one side; 1 for a side without logical size.
double Density(int32_t pixels, int32_t logical) {
  return logical > 0 ? static_cast<double>(pixels) / logical : 1.0;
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
      NextSeed(firstSeed ? *firstSeed : SeedOfTheMoment()) {}

TPicture TPictureMaker::Single(const TOutputGeometry &output, uint64_t seed) const {
  TPicture picture;
  picture.Output = output.Name;
  picture.Seed = seed;
  picture.Width = output.PixelWidth;
  picture.Height = output.PixelHeight;
  TRandom random(seed);
  GenerateSources(Settings, picture.Width, picture.Height, random, picture.Set);
  return picture;
}

std::vector<TPicture> TPictureMaker::Next(const std::vector<TOutputGeometry> &outputs) {
  std::vector<TPicture> pictures(outputs.size());
  if (outputs.empty()) return pictures;
  CheckOutputs(outputs);
  if (!Span) {
    std::vector<size_t> order(outputs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return outputs[a].Name < outputs[b].Name; });
    for (const size_t i : order) pictures[i] = Single(outputs[i], NextSeed++);
    return pictures;
  }

  const TLayoutBounds bounds = LayoutBounds(outputs);
  const int64_t left = bounds.Left, top = bounds.Top, right = bounds.Right, bottom = bounds.Bottom;
  if (right - left < 1 || bottom - top < 1 || right - left > MaxLayoutSide || bottom - top > MaxLayoutSide)
    throw TPassingFault("the outputs' layout is " + SizeText(right - left, bottom - top) +
                        ", which no picture spans");
  const uint64_t seed = NextSeed++;
  TLightSourceSet layoutSet;
  TRandom random(seed);
  GenerateSources(Settings, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top), random,
                  layoutSet);
  for (size_t i = 0; i < outputs.size(); ++i) {
    const TOutputGeometry &o = outputs[i];
    TPicture &picture = pictures[i];
    picture.Output = o.Name;
    picture.Seed = seed;
    picture.Width = o.PixelWidth;
    picture.Height = o.PixelHeight;
    picture.Spanned = true;
    picture.LayoutWidth = static_cast<int32_t>(right - left);
    picture.LayoutHeight = static_cast<int32_t>(bottom - top);
    picture.Set = layoutSet;
    // One factor for both sides: an output's pixels are square.
    const double factor = Density(o.PixelWidth, o.Width);
    if (factor != 1.0 && ScaleSources(picture.Set, factor)) picture.Set = layoutSet;
    picture.PartX = static_cast<int32_t>(ScaledLength(o.X - left, factor, INT32_MIN, INT32_MAX).value_or(0));
    picture.PartY = static_cast<int32_t>(ScaledLength(o.Y - top, factor, INT32_MIN, INT32_MAX).value_or(0));
    for (int n = 1; n <= picture.Set.SourceCount; ++n) {
      picture.Set.SourceX[n] -= picture.PartX;
      picture.Set.SourceY[n] -= picture.PartY;
    }
  }
  return pictures;
}

TPicture TPictureMaker::Again(const TPicture &shown, const TOutputGeometry &output) const {
  return Single(output, shown.Seed);
}

void TPictureMaker::Record(const TPicture &picture) {
  if (StateFolder.empty()) return;
  const std::string path = StateFolder + "/" + OutputFileName(picture.Output) + RecordSuffix;
  try {
    MakeFolders(StateFolder);
    ReplaceFileContents(path, RecordText(picture), TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    if (RecordFailureTold) return;
    RecordFailureTold = true;
    std::cerr << ProgramName << ": cannot keep the picture's recipe in " << e.Path() << ": "
              << FileErrorText(e.Error()) << "\n";
  }
}

TLayoutBounds LayoutBounds(const std::vector<TOutputGeometry> &outputs) {
  TLayoutBounds bounds;
  if (outputs.empty()) return bounds;
  bounds.Left = bounds.Right = outputs[0].X;
  bounds.Top = bounds.Bottom = outputs[0].Y;
  for (const TOutputGeometry &o : outputs) {
    bounds.Left = std::min<int64_t>(bounds.Left, o.X);
    bounds.Top = std::min<int64_t>(bounds.Top, o.Y);
    bounds.Right = std::max(bounds.Right, int64_t{o.X} + std::max(o.Width, 0));
    bounds.Bottom = std::max(bounds.Bottom, int64_t{o.Y} + std::max(o.Height, 0));
  }
  return bounds;
}

bool PictureSizeFits(int64_t width, int64_t height) { return SizeWithinLimits(width, height); }

void RenderPicture(const TPicture &picture, uint32_t *pixels) {
  RenderFramePixels(picture.Set, picture.Width, picture.Height, pixels);
}

std::string WallpaperStateFolder() {
  const char *state = std::getenv("XDG_STATE_HOME");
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
    if (!plain) c = '_';
  }
  if (name.find_first_not_of('.') == std::string::npos) name = "_" + name;
  return name;
}
