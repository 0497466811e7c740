#pragma once
// The command line of chromulet-wallpaper.

#include <string>
#include <vector>

#include "cli/PictureOptions.h"
#include "cli/PictureTimes.h"

constexpr int DefaultWallpaperDuration = 60;
constexpr double DefaultFadeSeconds = 1.0;

// The pictures' values (--settings, --min-sources, --max-sources, --softness,
// --seed) are those of every program that draws fresh pictures, --duration
// and --fade those of every program that shows one after another.
struct TWallpaperOptions : TPictureOptions {
  bool Help = false;
  bool Version = false;
  int Duration = DefaultWallpaperDuration;  // seconds each picture stays
  double Fade = DefaultFadeSeconds;         // seconds a new picture takes to fade in; 0 cuts
  bool Span = false;                        // one picture over all outputs
  std::string Desktop;                      // the back end asked for (--desktop); empty: the session's
  bool LockScreen = false;                  // the lock screen too, where the desktop has one
  bool Restore = false;                     // put back the desktop settings changed, and end
};

// Reads the arguments (without the program's name). Throws TUsageError.
TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args);

// The text of --help.
std::string WallpaperHelpText();
