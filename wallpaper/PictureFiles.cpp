// The pictures as PNG files. See PictureFiles.h.

#include "wallpaper/PictureFiles.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "files/Files.h"
#include "pictures/PngFiles.h"
#include "synthesis/SourcesFile.h"
#include "wallpaper/Faults.h"

namespace {

constexpr char KeptPrefix[] = "chromulet-";
constexpr char PngSuffix[] = ".png";
constexpr uint64_t MaxUserDirsBytes = 64 * 1024;

// Lets WritePng stream its bytes straight into a staged file. It holds a reference, so the file
// must outlive the sink, and it does not commit: that stays with the caller.
class TStagedSink : public TPictureSink {
 public:
  explicit TStagedSink(TStagedFile &file) : File(file) {}
  void Write(std::string_view bytes) override { File.Write(bytes); }

 private:
  TStagedFile &File;
};

// XDG_PICTURES_DIR of user-dirs.dirs: "$HOME/Pictures" or an absolute path,
// in double quotes; empty where the file names none.
std::string PicturesDirectory(const std::string &home) {
  const char *config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
  const std::string folder = config != nullptr && config[0] == '/' ? config : home + "/.config";
  std::string text;
  try {
    text = ReadRegularTextFile(folder + "/user-dirs.dirs", MaxUserDirsBytes);
  } catch (const TFileError &) {
    return {};
  }
  constexpr std::string_view key = "XDG_PICTURES_DIR=\"";
  for (size_t at = 0; at < text.size();) {
    // For a last line without a newline find gives npos, which min cuts to the text's size; `at`
    // then lands one past it and the loop ends.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    // A line that is just the key with its opening quote passes both tests above. The length then
    // wraps to the largest size_t, substr clamps it, and the value is empty, so the search goes
    // on.
    const std::string_view value = line.substr(key.size(), line.size() - key.size() - 1);
    // "$HOME/Pictures" loses its first five characters and becomes the home folder followed by
    // "/Pictures".
    if (value.starts_with("$HOME")) return home + std::string(value.substr(5));
    if (value.starts_with('/')) return std::string(value);
  }
  return {};
}

// 64-bit FNV-1a.
uint64_t Digest(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would otherwise be sign-extended and give another
    // hash, so a kept picture's name would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// What names a kept picture whatever the day: "-SEED-WxH-RECIPE.png".
std::string KeptTail(const TPicture &picture) {
  // Two spanned parts can share a seed and a size, but their sources are shifted differently, so
  // the digest of the set tells them apart. The longest tail is 58 characters, well within the 96
  // of the buffer.
  const std::string size = std::to_string(picture.Width) + "x" + std::to_string(picture.Height);
  char tail[96];
  std::snprintf(
      tail, sizeof tail, "-%llu-%s-%08llx%s", static_cast<unsigned long long>(picture.Seed), size.c_str(),
      static_cast<unsigned long long>(Digest(size + "\n" + FormatSources(picture.Set)) >> 32), PngSuffix);
  return tail;
}

}  // namespace

void WritePicturePng(const TPicture &picture, const std::string &path) {
  std::vector<uint32_t> pixels(static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height));
  RenderPicture(picture, pixels.data());
  TRecipe recipe;
  recipe.Sources = FormatSources(picture.Set);
  // A picture that is all of its set is exactly chromulet-render --seed S.
  if (!picture.Spanned || (picture.PartX == 0 && picture.PartY == 0 && picture.LayoutWidth == picture.Width &&
                           picture.LayoutHeight == picture.Height))
    recipe.Seed = picture.Seed;
  try {
    TStagedFile file(path);
    TStagedSink sink(file);
    WritePng(pixels.data(), picture.Width, picture.Height, recipe, sink);
    // Commit comes last: when WritePng throws, it is not reached and whatever stood at `path` is
    // not replaced by half a picture.
    file.Commit();
  } catch (const TFileError &e) {
    throw TPassingFault("cannot write the picture " + e.Path() + ": " + FileErrorText(e.Error()));
  } catch (const std::runtime_error &e) {
    throw TPassingFault("cannot write the picture " + path + ": " + e.what());
  }
}

std::string KeptPicturesFolder() {
  const char *home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  std::string pictures = PicturesDirectory(home);
  // In user-dirs.dirs a folder set to the home folder itself means it is disabled, so that case is
  // treated like a missing one.
  if (pictures.empty() || pictures == home || pictures == std::string(home) + "/")
    pictures = std::string(home) + "/Pictures";
  return pictures + "/Chromulet";
}

std::string KeptPictureName(const TPicture &picture, std::time_t when) {
  std::tm day{};
  localtime_r(&when, &day);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &day);
  return KeptPrefix + std::string(date) + KeptTail(picture);
}

std::vector<std::string> KeepPictures(const std::vector<TPicture> &pictures, const std::string &folder,
                                      std::time_t when) {
  if (folder.empty()) throw TPassingFault("there is no pictures folder to keep them in (HOME is not set)");
  std::vector<std::string> entries;
  try {
    MakeFolders(folder);
    entries = FolderEntries(folder);
  } catch (const TFileError &e) {
    throw TPassingFault("cannot keep the pictures in " + e.Path() + ": " + FileErrorText(e.Error()));
  }
  std::vector<std::string> paths;
  for (const TPicture &picture : pictures) {
    const std::string tail = KeptTail(picture);
    std::string name;
    // The day between prefix and tail is not compared, so a picture kept on an earlier day is
    // found and its old path returned.
    for (const std::string &entry : entries)
      if (entry.starts_with(KeptPrefix) && entry.ends_with(tail)) name = entry;
    if (name.empty()) {
      name = KeptPictureName(picture, when);
      WritePicturePng(picture, folder + "/" + name);
      // Entering the new name lets a later picture in this same call with the same tail reuse the
      // file rather than write it twice.
      entries.push_back(name);
    }
    paths.push_back(folder + "/" + name);
  }
  return paths;
}
