// The sequence every desktop that takes a picture file repeats; see
// PictureFileDesktop.h.

#include "wallpaper/desktops/PictureFileDesktop.h"

#include <glib.h>

#include <string>
#include <vector>

#include "wallpaper/desktops/SessionBus.h"

namespace {

// The size of the pictures where no monitor can be read.
constexpr int32_t FallbackWidth = 1920, FallbackHeight = 1080;

}  // namespace

TPictureFileDesktop::TPictureFileDesktop(const char *name, const char *title, TPictureMaker &pictures)
    : Name(name), Title(title), Pictures(pictures), Files(DesktopPictureFolder()) {}

void TPictureFileDesktop::NextPictures() {
  const TPictureRequest request = Request();
  const std::vector<TPicture> pictures = Pictures.Next(request.Outputs);
  std::vector<std::string> paths;
  for (const TPicture &picture : pictures) paths.push_back(Files.Write(picture));
  const std::vector<TCurrentSetting> settings = CurrentSettings();
  if (!settings.empty()) KeepUserValues(Name, Title, settings);
  Hand(pictures, paths);
  for (size_t i = 0; i < pictures.size(); ++i) Pictures.Record(pictures[i], paths[i]);
  // The files shown, and the ones before them, which a desktop fading from
  // them may still read.
  Files.RemoveOlder(request.FilesKept > 0 ? request.FilesKept : 2 * pictures.size());
}

void TPictureFileDesktop::Tell(const std::string &line) {
  if (Told.insert(line).second) TellUser(line);
}

TOutputGeometry TPictureFileDesktop::FallbackOutput() {
  TOutputGeometry fallback;
  fallback.Name = "screen";
  fallback.Width = fallback.PixelWidth = FallbackWidth;
  fallback.Height = fallback.PixelHeight = FallbackHeight;
  return fallback;
}

std::string TPictureFileDesktop::FallbackSize() {
  return std::to_string(FallbackWidth) + "x" + std::to_string(FallbackHeight);
}

std::string TPictureFileDesktop::FileUri(const std::string &path) {
  TGString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) throw TPassingFault("cannot name the picture " + path + " as a URI");
  return uri.get();
}
