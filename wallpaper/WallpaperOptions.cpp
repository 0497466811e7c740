// chromulet-wallpaper's options and help text.

#include "wallpaper/WallpaperOptions.h"

#include <algorithm>

#include "cli/CommandLine.h"
#include "cli/UsageError.h"
#include "wallpaper/Backend.h"

namespace {

// The names --desktop takes: "a, b or c".
std::string DesktopNameList() {
  const std::vector<std::string> names = DesktopNames();
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return list;
}

// The pieces of the help text, in the order it is printed; the names
// --desktop takes and the picture options' lines come between them.

// What the program does.
constexpr char HelpIntroduction[] = R"(Usage: chromulet-wallpaper [options]

Keeps a Chromulet picture, coloured light sources, on the desktop's
background: a fresh picture every minute, fading in over the one before, made
at each output's own pixels.

)";

// Where it draws, desktop by desktop.
constexpr char HelpDesktops[] = R"(Where it draws (--desktop, or the first that applies):
  GNOME Shell with this program's extension (wallpaper@chromulet.github.io,
  turned on once by the program where the shell has it): each monitor's
  picture at its own pixels, written as a PNG file (below) and shown by the
  shell above its own background, whose settings stay as they are;
  --restore turns the extension off again
  GNOME (without the extension), Cinnamon and MATE, which draw
  their own background: each picture is written as a PNG file to
  $XDG_DATA_HOME/chromulet/wallpaper/ (by default ~/.local/share/...) and
  named in the desktop's settings (GSettings), made at the size of the
  largest monitor (--span: of the monitors' layout); --restore puts back
  what it changed there
  KDE Plasma (XDG_CURRENT_DESKTOP=KDE): each screen's picture, at the
  screen's own pixels (--span: its part of the layout's), written as a PNG
  file there too and handed to Plasma's desktop through its scripting
  interface (org.kde.PlasmaShell), shown pixel for pixel; --restore puts
  back each desktop's wallpaper, picture and fill mode
  XFCE: a picture of its own for each monitor, at its pixels, written the
  same way and named in xfdesktop's settings (xfconf, xfce4-desktop) on
  every workspace, shown centred; --span: one picture across them all
  a Wayland compositor with the layer-shell protocol (sway, Hyprland, river,
  Wayfire, labwc, ...): a background surface on every output
  an X display: the root window, one picture per RandR monitor, kept as the
  root background (_XROOTPMAP_ID) after it ends

)";

// The options up to --desktop's list of names.
constexpr char HelpOptionsToDesktopNames[] = R"(Options:
  --duration SECONDS   how long each picture stays, 1..86400 (default 60)
  --fade SECONDS       how long a new picture takes to fade in over the old
                       one, 0..60, fractions allowed (default 1; 0 cuts)
  --span               one picture over all outputs together, each output
                       showing its part at its own pixel density (default:
                       a picture of its own on each output)
  --desktop NAME       where the pictures go, whatever the session says:
                       )";

// The options after --desktop's list of names, up to the picture options.
constexpr char HelpOptionsToPictureValues[] = R"(
  --lock-screen        GNOME: show the pictures on the lock screen too
  --restore            end the chromulet-wallpaper running here, put back
                       the desktop settings it changed (GNOME, Cinnamon,
                       MATE, KDE Plasma, XFCE) as the user last had them,
                       read them back, and end
)";

// The options after the picture options.
constexpr char HelpOptionsFromSeed[] =
    R"(  --seed N             seed the pictures (0..18446744073709551615): the
                       outputs in the order of their names get seeds N,
                       N+1, ... and every later picture the next seed; each
                       output's picture is then exactly chromulet-render
                       --seed S --size WxH at the output's size in pixels
                       (spanning: one seed a picture, and the outputs' layout
                       its size)
  --help               show this text
  --version            show the version

)";

// Signals, one instance a session, the faults that pass and the files kept.
constexpr char HelpRunning[] = R"(Signals: SIGUSR1 shows the next picture at once (on GNOME without the
extension and on Cinnamon no sooner than 15 seconds after the last, on KDE
Plasma 2 seconds, through GNOME's extension 1 second); SIGTERM and SIGINT
end it.

One chromulet-wallpaper runs in a session. A fault that passes (an output
of no size, memory or disk space running out, a desktop that restarts or
answers late) skips a picture with one line on stderr; the next comes a few
seconds later.

The picture each output shows now is kept, with its seed, in
$XDG_STATE_HOME/chromulet/OUTPUT.sources (by default
~/.local/state/chromulet/), in the form chromulet-render --sources reads;
on GNOME, Cinnamon and MATE in DESKTOP.sources, and the settings as they
were before its first change in DESKTOP.kept-settings. The PNG files handed
to those desktops hold the recipe too (chromulet-render --sources FILE.png).

)";

// The exit statuses.
constexpr char HelpExitStatus[] = R"(Exit status: 0 when ended by a signal; 1 on bad usage or where it cannot
work (no display or a display gone, a compositor without layer-shell, a
desktop it cannot hand pictures to, a desktop whose settings are not
installed), with one error line on stderr, and where --restore could not put
every setting back; 3 where another chromulet-wallpaper already runs in the
session.
)";

}  // namespace

std::string WallpaperHelpText() {
  return std::string(HelpIntroduction) + HelpDesktops + HelpOptionsToDesktopNames + DesktopNameList() +
         HelpOptionsToPictureValues + PictureValuesHelp + HelpOptionsFromSeed + HelpRunning + HelpExitStatus;
}

TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args) {
  TWallpaperOptions options;
  std::vector<TOption> table = {
      FlagOption("--help", options.Help),
      FlagOption("--version", options.Version),
      FlagOption("--span", options.Span),
      FlagOption("--lock-screen", options.LockScreen),
      FlagOption("--restore", options.Restore),
      ValueOption("--desktop", options.Desktop,
                  [](const std::string &name, const std::string &text) {
                    const std::vector<std::string> names = DesktopNames();
                    if (std::find(names.begin(), names.end(), text) == names.end())
                      throw TUsageError(name + ": bad value \"" + text + "\" (expected " + DesktopNameList() +
                                        ")");
                    return text;
                  }),
  };
  AddPictureTimeOptions(table, options.Duration, options.Fade);
  AddPictureOptions(table, options);
  ParseCommandLine(args, table);
  CheckPictureOptions(options);
  return options;
}
