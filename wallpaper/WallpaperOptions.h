#pragma once
// The command line of chromulet-wallpaper, and its settings file.
//
// The first argument may be a command, which stands alone: it asks the
// chromulet-wallpaper running in the session for something (the error lines
// of a command with options, or of two, are ParseCommandOrOptions's).
// Otherwise the arguments are options, and a running chromulet-wallpaper
// (without --help, --version or --restore) takes its options from the
// settings file too (WallpaperConfig.h tells where it is and its form): every
// option of the pictures and of where they go, the command line winning over
// the file. A bad line of the file is told, "FILE:LINE: what" with the words
// of the command line's error for the same fault, and left out alone:
//   unknown option "NAME" (see --help)       also a name written with dashes
//   --NAME needs a value (see --help)        a bare name of an option with a value
//   --NAME: empty value
//   --NAME: bad value "V" (expected ...)     as the command line's parsers say;
//                                            a flag's: yes, no, true or false
//   --NAME given more than once              a second line of one option
//   --NAME is no setting of the file         help, version, restore
//   NAME is a command, not a setting         next, previous, ...
//   --min-sources A is above --max-sources B the later line of the file's pair,
//                                            or the file's against the command line's
//   no name before "="

#include <string>
#include <vector>

#include "cli/PictureOptions.h"
#include "cli/PictureTimes.h"

constexpr int DefaultWallpaperDuration = 60;
constexpr double DefaultFadeSeconds = 1.0;

// What a command asks the running chromulet-wallpaper for.
enum class TWallpaperCommand { None, Next, Previous, Pause, Resume, Keep, Status };

// The command's word on the command line ("next"); empty for None.
const char *WallpaperCommandWord(TWallpaperCommand command);

// The pictures' values (--settings, --min-sources, --max-sources, --softness,
// --seed) are those of every program that draws fresh pictures, --duration
// and --fade those of every program that shows one after another.
struct TWallpaperOptions : TPictureOptions {
  TWallpaperCommand Command = TWallpaperCommand::None;  // a command: nothing else is given
  bool Help = false;
  bool Version = false;
  int Duration = DefaultWallpaperDuration;  // seconds each picture stays
  double Fade = DefaultFadeSeconds;         // seconds a new picture takes to fade in; 0 cuts
  bool Span = false;                        // one picture over all outputs
  std::string Desktop;                      // the back end asked for (--desktop); empty: the session's
  bool LockScreen = false;                  // the lock screen too, where the desktop has one
  bool Restore = false;                     // put back the desktop settings changed, and end
  std::string Exec;                         // run through /bin/sh -c after each change; empty: none
};

// Whether the options make a running chromulet-wallpaper, which reads the
// settings file: not --help, --version, --restore or a command.
bool TakesSettingsFile(const TWallpaperOptions &options);

// Reads the arguments (without the program's name) alone. Throws TUsageError.
TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args);

// Reads the arguments and, where they make a running chromulet-wallpaper,
// the settings file's text under them. A fault of the arguments throws
// TUsageError; each bad line of the file adds one line to `complaints`
// ("CONFIGNAME:LINE: what") and is left out.
TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args, const std::string &configText,
                                        const std::string &configName, std::vector<std::string> &complaints);

// What the program runs with: the arguments, and the settings file read from
// where it is (ReadWallpaperConfig) where they make a running one. The file's
// faults go to `complaints`, one line each.
TWallpaperOptions LoadWallpaperOptions(const std::vector<std::string> &args,
                                       std::vector<std::string> &complaints);

// The text of --help.
std::string WallpaperHelpText();
