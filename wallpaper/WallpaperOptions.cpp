// chromulet-wallpaper's options and help text.

#include "wallpaper/WallpaperOptions.h"

#include "cli/CommandLine.h"
#include "cli/OptionValues.h"

const std::string WallpaperHelpText = std::string(R"(Usage: chromulet-wallpaper [options]

Keeps a Chromulet picture, coloured light sources, on the desktop's
background: a fresh picture every minute, fading in over the one before, made
at each output's own pixels.

Where it draws (the first that applies):
  a desktop that draws its own background (XDG_CURRENT_DESKTOP names GNOME,
  KDE, XFCE, Cinnamon or MATE): nowhere; it says so and ends
  a Wayland compositor with the layer-shell protocol (sway, Hyprland, river,
  Wayfire, labwc, ...): a background surface on every output
  an X display: the root window, one picture per RandR monitor, kept as the
  root background (_XROOTPMAP_ID) after it ends

Options:
  --duration SECONDS   how long each picture stays, 1..86400 (default 60)
  --fade SECONDS       how long a new picture takes to fade in over the old
                       one, 0..60, fractions allowed (default 1; 0 cuts)
  --span               one picture over all outputs together, each output
                       showing its part at its own pixel density (default:
                       a picture of its own on each output)
)") + PictureValuesHelp + R"(  --seed N             seed the pictures (0..18446744073709551615): the
                       outputs in the order of their names get seeds N,
                       N+1, ... and every later picture the next seed; each
                       output's picture is then exactly chromulet-render
                       --seed S --size WxH at the output's size in pixels
                       (spanning: one seed a picture, and the outputs' layout
                       its size)
  --help               show this text
  --version            show the version

Signals: SIGUSR1 shows the next picture at once; SIGTERM and SIGINT end it.

The picture each output shows now is kept, with its seed, in
$XDG_STATE_HOME/chromulet/OUTPUT.sources (by default
~/.local/state/chromulet/), in the form chromulet-render --sources reads.

Exit status: 0 when ended by a signal; 1 on bad usage or where it cannot
work (no display, a compositor without layer-shell, a desktop that draws its
own background), with one error line on stderr.
)";

TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args) {
  TWallpaperOptions options;
  std::vector<TOption> table = {
      FlagOption("--help", options.Help),
      FlagOption("--version", options.Version),
      FlagOption("--span", options.Span),
      ValueOption("--duration", options.Duration,
                  [](const std::string &name, const std::string &text) {
                    return static_cast<int>(ParseInteger(name, text, 1, MaxWallpaperDuration));
                  }),
      ValueOption("--fade", options.Fade,
                  [](const std::string &name, const std::string &text) {
                    return ParseSeconds(name, text, MaxFadeSeconds);
                  }),
  };
  AddPictureOptions(table, options);
  ParseCommandLine(args, table);
  CheckPictureOptions(options);
  return options;
}
