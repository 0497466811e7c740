// chromulet-wallpaper's settings file. See WallpaperConfig.h.

#include "wallpaper/WallpaperConfig.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "files/Files.h"

namespace {

// "\r" counts as a blank because lines are split at "\n" alone: in a file with CRLF line ends it
// would otherwise stay on the end of each value.
constexpr char Blanks[] = " \t\r";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

// An absolute folder from the environment, or nothing.
const char *AbsoluteFolder(const char *variable) {
  const char *folder = std::getenv(variable);
  return folder != nullptr && folder[0] == '/' ? folder : nullptr;
}

}  // namespace

std::vector<TConfigLine> SplitConfigLines(std::string_view text) {
  std::vector<TConfigLine> lines;
  int number = 0;
  // "<=" lets a text that ends in "\n" yield one last empty line, which is skipped below. At the
  // last line end is text.size(), so start becomes size + 1 and the loop ends.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    // Counted before blank lines and comments are skipped, so Number is the line an editor shows.
    ++number;
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    TConfigLine taken{number, {}, {}};
    const size_t equals = line.find('=');
    // Without "=" equals is npos, and substr takes the whole line as the name.
    taken.Name = Trimmed(line.substr(0, equals));
    if (equals != std::string_view::npos) taken.Value = std::string(Trimmed(line.substr(equals + 1)));
    lines.push_back(std::move(taken));
  }
  return lines;
}

std::string WallpaperConfigPath() {
  constexpr char File[] = "/chromulet/wallpaper.conf";
  // A relative or empty XDG_CONFIG_HOME counts as unset and falls through to HOME.
  if (const char *config = AbsoluteFolder("XDG_CONFIG_HOME")) return std::string(config) + File;
  if (const char *home = AbsoluteFolder("HOME")) return std::string(home) + "/.config" + File;
  return {};
}

TWallpaperConfig ReadWallpaperConfig(std::vector<std::string> &complaints) {
  const std::string path = WallpaperConfigPath();
  if (path.empty()) return {};
  try {
    return {path, ReadRegularTextFile(path, MaxWallpaperConfigBytes)};
  } catch (const TFileError &e) {
    if (e.Error() == ENOENT) return {};
    const std::string why = e.Error() == EFBIG
                                ? "larger than " + std::to_string(MaxWallpaperConfigBytes / 1024) + " KiB"
                                : "cannot be read: " + FileErrorText(e.Error());
    complaints.push_back(path + ": " + why + "; going on without it");
  }
  // The empty Path tells the caller to go on without a file.
  return {};
}
