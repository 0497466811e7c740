#pragma once
// A display back end: where chromulet-wallpaper's pictures go. Each kind of
// display has one implementation of this interface in a file of its own, in
// the room of the back ends it shares most with, which enters itself in the
// list of back ends with a TBackendEntry (its name, the sessions that choose
// it, how it opens and how it puts back what it changed):
//   wayland/LayerShell.cpp  "layer-shell": Wayland compositors with the
//                   layer-shell protocol, a background surface on every output
//   x11/RootWindow.cpp  "x11": X displays, the root window, one picture per monitor
//   desktops/       the desktops that draw their own background from a
//                   picture file (TPictureFileDesktop): GNOME, Cinnamon and
//                   MATE through GSettings, KDE Plasma through its scripting
//                   interface, XFCE through xfconf
// See DEVELOPERS.md for adding a desktop.
//
// The program's loop owns the time. It waits on the back end's descriptors
// beside its own (the signals, the timer of the next picture) and calls the
// back end before each wait, after it, and when the next pictures are due.
// The back end owns its outputs, their buffers and the pace of a fade: it
// takes each output's picture from the picture maker, keeps its record
// (TPictureMaker::Record) once it is shown, and fades from the picture shown
// to the new one over TBackendSettings::FadeSeconds with BlendFrames.
//
// An output that appears gets a picture of its own at once (spanning: every
// output gets the next picture over the new layout); one whose size changes
// gets its picture drawn again at the new size; one that goes loses its
// surface and buffers.
//
// Faults come in two kinds (Faults.h). A display that is gone for good, or
// one this program cannot work with, is a TBackendError: the program ends
// with one line and a failure status (the user's service manager may start
// it again). Everything that passes (an output of no size or of an absurd
// one, memory that runs out, a desktop that restarts or answers late, a full
// disk) is a TPassingFault, or std::bad_alloc: the pictures of that change
// are skipped, with one line on stderr, and the loop tries again. No
// exception leaves a back end through a callback of a C library: a fault
// met there is kept and raised once the library returned.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "wallpaper/Faults.h"
#include "wallpaper/Pictures.h"

// The most memory a fade may take on one output, in bytes, for all the
// frames it keeps at once (the picture shown, the one coming, and those being
// blended and shown). An output whose fade would need more gets its new
// picture at once, without a fade.
constexpr uint64_t MaxFadeBytesPerOutput = uint64_t{256} << 20;

// Whether a fade of `frames` frames of width x height pixels (4 bytes each)
// stays within MaxFadeBytesPerOutput.
bool FadeFits(int32_t width, int32_t height, int frames);

struct TBackendSettings {
  double FadeSeconds = 1.0;  // 0: a new picture replaces the old at once
  bool LockScreen = false;   // the desktop's lock screen shows the pictures too (where it can)
};

// One line on stderr, "chromulet-wallpaper: LINE".
void TellUser(const std::string &line);

class TBackend {
 public:
  virtual ~TBackend() = default;

  // The descriptors the program's loop waits on, for reading.
  virtual std::vector<int> Descriptors() = 0;
  // Right before every wait: the back end sends what it has to send.
  virtual void BeforeWait() = 0;
  // Right after every wait, with whether one of its descriptors became
  // readable: the back end handles what came. Raises TBackendError when the
  // display is gone.
  virtual void AfterWait(bool readable) = 0;
  // Shows the next pictures on every output, fading from the ones shown.
  virtual void NextPictures() = 0;
  // Shows the first pictures, once, right after the back end opened: a
  // desktop that is handed picture files is handed its first. A back end
  // whose outputs come with its display's events gives each its first
  // picture as it comes, and does nothing here.
  virtual void Start() {}
  // The shortest time between two changes that the display takes without
  // harm, in seconds: pictures asked for sooner (SIGUSR1 pressed again and
  // again) wait until it has passed.
  virtual double MinimumSecondsBetweenPictures() const { return 0; }
};

// What --restore did with a back end's desktop settings.
enum class TRestored {
  NothingKept,  // nothing of the desktop's was kept
  PutBack,      // every kept value is back, and the record gone
  Failed,       // some did not take, or could not be put back: told, the record stays
};

// One kind of display, as the program knows it: one entry of the list of
// back ends, from which --desktop's choice and its help, the choice by the
// session and --restore are all made.
struct TBackendDriver {
  const char *Name = nullptr;  // --desktop's name for it
  int Rank = 0;                // where it stands in the lists the user reads (lowest first)
  // The desktops of XDG_CURRENT_DESKTOP that choose it (compared without
  // case).
  std::vector<std::string> Sessions = {};
  // Or, where no session's desktop chooses one, the variable naming the
  // display that does (WAYLAND_DISPLAY, DISPLAY), by rank.
  const char *Display = nullptr;
  // Connects to the display the session names and takes the outputs there.
  // Raises TBackendError (one line, why) where it cannot work.
  std::unique_ptr<TBackend> (*Open)(TPictureMaker &pictures, const TBackendSettings &settings) = nullptr;
  // Where the back end changes a desktop's own settings: puts back what it
  // kept of them (--restore), saying on `out` what it put back and on
  // stderr what it could not.
  TRestored (*Restore)(std::ostream &out) = nullptr;
};

// Enters a back end in the list while the program starts: one static object
// in the back end's file.
struct TBackendEntry {
  explicit TBackendEntry(const TBackendDriver &driver);
};

// The back ends the program was built with, by rank.
std::vector<TBackendDriver> BackendDrivers();

// --restore: every back end's Restore in turn; says so where none had
// anything kept. Gives whether everything kept was put back.
bool RestoreEveryDesktop(std::ostream &out);

// The back end a desktop asks for by name (--desktop), or, with none, the
// session's, from its environment: the desktop XDG_CURRENT_DESKTOP names
// (SessionDesktop); else the first whose display is set (a Wayland session
// takes the layer shell, an X display the root window). Raises
// TBackendError (one line, why) where none can work.
std::unique_ptr<TBackend> OpenBackend(const std::string &requested, TPictureMaker &pictures,
                                      const TBackendSettings &settings);

// What the session's desktop (XDG_CURRENT_DESKTOP, a list of names separated
// by colons; the first one known counts) asks for.
struct TSessionDesktop {
  std::string Backend;  // the back end for it ("gnome"); empty for none
  std::string Refused;  // a desktop that draws its own background and that
                        // this program cannot hand pictures to, as named
};
TSessionDesktop SessionDesktop(const std::string &currentDesktop);

// The names --desktop takes, by rank.
std::vector<std::string> DesktopNames();
