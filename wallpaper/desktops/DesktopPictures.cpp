// The picture files handed to a desktop. See DesktopPictures.h.

#include "wallpaper/desktops/DesktopPictures.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/OptionValues.h"
#include "files/Files.h"
#include "pictures/PngFiles.h"
#include "synthesis/SourcesFile.h"
#include "wallpaper/Backend.h"
#include "wallpaper/PictureFiles.h"
#include "wallpaper/desktops/SessionBus.h"

namespace {

constexpr char Prefix[] = "chromulet-";
constexpr char Suffix[] = ".png";
constexpr size_t StampDigits = 20;  // nanoseconds since 1970, zero-padded: names sort in the order written
constexpr char FolderTail[] = "/chromulet/wallpaper";
// A staged picture this old was left by a run that ended while writing it.
constexpr int64_t StaleStagedSeconds = 60;

// The stamp one past `stamp` (digits, as long as StampDigits), or the same
// where it is all nines.
std::string After(std::string stamp) {
  for (size_t i = stamp.size(); i-- > 0;) {
    if (stamp[i] != '9') {
      ++stamp[i];
      return stamp;
    }
    stamp[i] = '0';
  }
  return std::string(StampDigits, '9');
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The stamp of a new picture: the clock's time, or where a picture in the
// folder has a later one (the clock was set back), the one after it, so that
// names sort in the order the pictures were written.
std::string Stamp(const std::string &folder) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  if (stamp.size() < StampDigits) stamp.insert(0, StampDigits - stamp.size(), '0');
  std::vector<std::string> names;
  try {
    names = FolderEntries(folder);
  } catch (const TFileError &) {
    return stamp;  // no folder yet: no picture to follow
  }
  for (const std::string &name : names)
    if (IsDesktopPictureName(name)) {
      const std::string theirs = name.substr(std::string_view(Prefix).size(), StampDigits);
      if (theirs >= stamp) stamp = After(theirs);
    }
  return stamp;
}

}  // namespace

std::string DesktopPictureFolder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/chromulet/wallpaper";
  const char *home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/chromulet/wallpaper";
  return {};
}

// chromulet-STAMP-SEED.png
bool IsDesktopPictureName(const std::string &name) {
  const std::string_view prefix = Prefix, suffix = Suffix;
  if (name.size() <= prefix.size() + StampDigits + 1 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
  return middle.size() > StampDigits + 1 && AllDigits(middle.substr(0, StampDigits)) &&
         middle[StampDigits] == '-' && AllDigits(middle.substr(StampDigits + 1));
}

bool NamesOurPicture(const std::string &value) {
  std::string path = value;
  if (path.rfind("file://", 0) == 0) {
    TGString local(g_filename_from_uri(value.c_str(), nullptr, nullptr));
    if (!local) return false;
    path = local.get();
  }
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || !IsDesktopPictureName(path.substr(slash + 1))) return false;
  const std::string folder = path.substr(0, slash), tail = FolderTail;
  return folder.size() >= tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckFolderNameable(const std::string &folder, const std::string &title) {
  if (g_utf8_validate(folder.data(), static_cast<gssize>(folder.size()), nullptr)) return;
  TGString shown(g_filename_display_name(folder.c_str()));
  throw TBackendError("the pictures' folder " + std::string(shown.get()) + " is not UTF-8 text, which " +
                      title + "'s settings cannot name: set XDG_DATA_HOME to a folder whose name is");
}

TDesktopPictureFiles::TDesktopPictureFiles(std::string folder) : Path(std::move(folder)) {
  if (Path.empty())
    throw TBackendError("no folder for the pictures: neither XDG_DATA_HOME nor HOME is an absolute path");
}

std::string TDesktopPictureFiles::Write(const TPicture &picture) {
  const std::string path = Path + "/" + Prefix + Stamp(Path) + "-" + std::to_string(picture.Seed) + Suffix;
  try {
    MakeFolders(Path);
  } catch (const TFileError &e) {
    throw TPassingFault("cannot write the picture " + e.Path() + ": " + FileErrorText(e.Error()));
  }
  WritePicturePng(picture, path);
  return path;
}

void TDesktopPictureFiles::RemoveOlder(size_t keep) {
  std::vector<std::string> names;
  try {
    names = FolderEntries(Path);
  } catch (const TFileError &e) {
    TellRemoveFailure(e);
    return;
  }
  std::vector<std::string> gone;
  for (const std::string &name : names) {
    const std::optional<std::string> staged = StagedFileTarget(name);
    if (staged && IsDesktopPictureName(*staged) &&
        SecondsSinceChange(Path + "/" + name).value_or(0) > StaleStagedSeconds)
      gone.push_back(name);
  }
  std::erase_if(names, [](const std::string &name) { return !IsDesktopPictureName(name); });
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i + keep < names.size(); ++i) gone.push_back(names[i]);
  for (const std::string &name : gone) {
    try {
      RemoveFile(Path + "/" + name);
    } catch (const TFileError &e) {
      TellRemoveFailure(e);
    }
  }
}

void TDesktopPictureFiles::TellRemoveFailure(const TFileError &e) {
  if (RemoveFailureTold) return;
  RemoveFailureTold = true;
  TellUser("cannot remove the older pictures in " + e.Path() + ": " + FileErrorText(e.Error()));
}

TOutputGeometry DesktopPictureGeometry(const std::vector<TOutputGeometry> &outputs, bool span,
                                       const std::string &name) {
  TOutputGeometry picture;
  picture.Name = name;
  if (outputs.empty()) return picture;
  if (!span) {
    const auto largest = std::max_element(outputs.begin(), outputs.end(), [](const auto &a, const auto &b) {
      return int64_t{a.PixelWidth} * a.PixelHeight < int64_t{b.PixelWidth} * b.PixelHeight;
    });
    picture.Width = picture.PixelWidth = largest->PixelWidth;
    picture.Height = picture.PixelHeight = largest->PixelHeight;
    return picture;
  }
  double density = 1.0;
  for (const TOutputGeometry &o : outputs)
    if (o.Width > 0) density = std::max(density, static_cast<double>(o.PixelWidth) / o.Width);
  const TLayoutBounds bounds = LayoutBounds(outputs);
  const double width = static_cast<double>(bounds.Width()), height = static_cast<double>(bounds.Height());
  const auto side = [&](double length) {
    return static_cast<int32_t>(std::clamp(std::round(length * density), 0.0, double{INT32_MAX}));
  };
  if (width >= 1 && height >= 1) {
    // The densest picture that fits: each side and the area within the
    // limits (smaller than the layout where it must be: the desktop scales it).
    density = std::min({density, MaxSide / width, MaxSide / height,
                        std::sqrt(static_cast<double>(MaxPictureArea) / (width * height))});
    for (int step = 0; step < 100 && !PictureSizeFits(side(width), side(height)); ++step) density *= 0.999;
  }
  // A layout no picture fits (a side rounds to nothing) keeps what it got:
  // the picture maker refuses it.
  picture.Width = picture.PixelWidth = side(width);
  picture.Height = picture.PixelHeight = side(height);
  return picture;
}
