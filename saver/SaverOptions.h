#pragma once
// The command line of chromulet-saver: where it draws, how long each picture
// stays, and the values the pictures are drawn with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/PictureOptions.h"
#include "cli/PictureTimes.h"
#include "cli/UsageError.h"
#include "settings/Settings.h"

// The program's name, as its error lines and --version give it.
constexpr char SaverProgramName[] = "chromulet-saver";

constexpr int DefaultDuration = 7;

enum class TSaverTarget {
  OwnWindow,     // a window of our own (Qt)
  RootWindow,    // the root window of the X display
  ForeignWindow  // an existing X window given by its id
};

// The pictures' values (--settings, --min-sources, --max-sources, --softness,
// --seed) are those of every program that draws fresh pictures, --duration
// and --fade those of every program that shows one after another.
struct TSaverOptions : TPictureOptions {
  bool Help = false;
  bool Version = false;
  TSaverTarget Target = TSaverTarget::OwnWindow;
  uint32_t WindowId = 0;  // ForeignWindow only
  bool Fullscreen = false;
  std::string Screen;              // own window: the screen's index or name, empty for the primary
  int Duration = DefaultDuration;  // seconds each picture stays, counted from the end of its fade
  double Fade = 0;                 // seconds a new picture takes to fade in; 0 cuts
  bool ShowFrameTime = false;
};

// Reads the arguments (without the program's name). Options take the forms
// "--name value", "--name=value" and, as XScreenSaver's programs accept them,
// "-name value". xscreensaverWindow is the XSCREENSAVER_WINDOW variable (null
// when unset): --window-id wins over it, and it wins over --root and --window.
// Throws TUsageError.
TSaverOptions ParseSaverOptions(const std::vector<std::string> &args, const char *xscreensaverWindow);

// The values the pictures are drawn with: the settings file's (or the
// defaults), with the command line's values over them. Reads the settings
// file when one is named, raising TSettingsFileError when it cannot; a pair
// of source counts the command line made out of order is a TUsageError.
TSettings ResolveSaverSettings(const TSaverOptions &options);

// The text of --help.
extern const std::string SaverHelpText;
