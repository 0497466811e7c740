#pragma once
// chromulet-wallpaper's settings file: where it is, reading it, and its lines.
//
// $XDG_CONFIG_HOME/chromulet/wallpaper.conf, else
// $HOME/.config/chromulet/wallpaper.conf (each folder an absolute path; with
// neither, no file). One option a line, the command line's long names
// without their dashes:
//
//   # a new picture every five minutes
//   duration = 300
//   exec = notify-send "new picture"
//   span
//   lock-screen = no
//
// "name = value": the value is the rest of the line after the first "=",
// spaces and tabs around it trimmed, taken as it is (no quoting rules). A
// flag is its bare name, or "name = yes|no" (also true|false). Blank lines
// and lines that start with "#" are left out. What each line means is the
// options' business (WallpaperOptions.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file above this is refused whole.
constexpr uint64_t MaxWallpaperConfigBytes = 64 * 1024;

// One line that sets something.
struct TConfigLine {
  int Number = 0;                    // from 1
  std::string Name;                  // trimmed; may be empty ("= 5")
  std::optional<std::string> Value;  // after "=", trimmed; none for a line without "="
};

// The lines of the text that set something, in order.
std::vector<TConfigLine> SplitConfigLines(std::string_view text);

// The file's path; empty when neither folder is set.
std::string WallpaperConfigPath();

struct TWallpaperConfig {
  std::string Path;  // empty: no file to read
  std::string Text;
};

// Finds and reads the file. One that is not there gives none, silently; one
// that is there but cannot be read (a folder, unreadable, larger than
// MaxWallpaperConfigBytes) gives none and one line in `complaints`
// ("PATH: what").
TWallpaperConfig ReadWallpaperConfig(std::vector<std::string> &complaints);
