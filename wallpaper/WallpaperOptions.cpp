// chromulet-wallpaper's options and help text.

#include "wallpaper/WallpaperOptions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "cli/CommandLine.h"
#include "cli/UsageError.h"
#include "wallpaper/Backend.h"
#include "wallpaper/WallpaperConfig.h"

namespace {

// The names --desktop takes: "a, b or c".
std::string DesktopNameList() {
  const std::vector<std::string> names = DesktopNames();
  std::string list;
  // The separator goes before each name: three names get "", ", " and " or ", giving "a, b or c".
  // The first name is tested before the last, so a single name stands alone without " or ".
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return list;
}

// The pieces of the help text, in the order it is printed; the names
// --desktop takes and the picture options' lines come between them.

// What the program does.
constexpr char HelpIntroduction[] = R"(Usage: chromulet-wallpaper [options]
       chromulet-wallpaper COMMAND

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
  --exec COMMAND       run COMMAND through /bin/sh after each change has
                       finished showing, never twice at once; its
                       environment names the pictures: CHROMULET_PICTURE,
                       CHROMULET_OUTPUT, CHROMULET_SEED and CHROMULET_SIZE
                       (WxH) of the first output by name (the one whose
                       colours it gives), CHROMULET_PICTURES one line an
                       output, "NAME<TAB>PATH<TAB>SEED<TAB>WxH", and
                       CHROMULET_COLORS the path of colors.json, the
                       pictures' colours in pywal's form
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

// The commands.
constexpr char HelpCommands[] = R"(Commands, each alone, to the chromulet-wallpaper running in the session
(over D-Bus; with none running they say so and exit with status 1):
  next                 the next picture now
  previous             the picture shown before, back through the whole
                       history
  pause                keep the pictures shown now, also across restarts,
                       until resume
  resume               new pictures again after pause
  keep                 write the pictures shown now as PNG files with their
                       recipe into the pictures folder,
                       $(xdg-user-dir PICTURES)/Chromulet, printing their
                       paths
  status               per output the picture shown (seed, size, recipe),
                       paused or not, and when the next comes

)";

// The settings file.
constexpr char HelpSettingsFile[] = R"(Settings file: $XDG_CONFIG_HOME/chromulet/wallpaper.conf (by default
~/.config/chromulet/wallpaper.conf) gives a running chromulet-wallpaper its
options too, all of them but --restore, --help and --version, one a line,
the long name without its dashes: "name = value", the value the rest of the
line after "=", spaces around it trimmed, taken as it is (no quoting); a
flag as its bare name or "name = yes" or "no" (also true, false); blank
lines and lines starting with # are left out. The command line wins over
the file. A bad line is told on stderr with its line number and left out;
the other lines apply. For example:
  # a new picture every five minutes, over all outputs
  duration = 300
  span
  exec = notify-send "new picture"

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
Once each change has finished showing, OUTPUT.png there is its picture (for
a lock screen: swaylock --image OUTPUT:PATH) and colors.json its colours.
Every change of fresh pictures is entered in the history there (history, a
line a change, the newest 100000 kept), which previous steps back through;
paused, the pictures shown are kept in "paused" until resume.

The commands reach the running one through its interface on the session
bus, io.github.chromulet.Wallpaper (object /io/github/chromulet/Wallpaper,
interface io.github.chromulet.Wallpaper1), which scripts can call too;
without a session bus it runs without it and says so once.

)";

// The exit statuses.
constexpr char HelpExitStatus[] = R"(Exit status: 0 when ended by a signal; 1 on bad usage or where it cannot
work (no display or a display gone, a compositor without layer-shell, a
desktop it cannot hand pictures to, a desktop whose settings are not
installed), with one error line on stderr, and where --restore could not put
every setting back; 3 where another chromulet-wallpaper already runs in the
session.
)";

// The commands, in the order the help lists them.
constexpr std::pair<TWallpaperCommand, const char *> CommandWords[] = {
    {TWallpaperCommand::Next, "next"},   {TWallpaperCommand::Previous, "previous"},
    {TWallpaperCommand::Pause, "pause"}, {TWallpaperCommand::Resume, "resume"},
    {TWallpaperCommand::Keep, "keep"},   {TWallpaperCommand::Status, "status"},
};

// Built from CommandWords, as are the two lookups below, so a command added to that table is known
// to the parser and to both of them at once.
std::vector<std::string> CommandWordList() {
  std::vector<std::string> words;
  for (const auto &[command, word] : CommandWords) words.emplace_back(word);
  return words;
}

// None stands for any word that is not a command. NamedOption relies on this to tell a command's
// word from a setting's name. The match is exact, so "Next" is not "next".
TWallpaperCommand CommandOf(const std::string &word) {
  for (const auto &[command, each] : CommandWords)
    if (word == each) return command;
  return TWallpaperCommand::None;
}

// Every option, each storing into `options`.
std::vector<TOption> OptionTable(TWallpaperOptions &options) {
  // The entries write into the very object passed in, so it has to stay in place for as long as
  // the table is used. Both callers keep the two side by side as locals.
  std::vector<TOption> table = {
      FlagOption("--help", options.Help),
      FlagOption("--version", options.Version),
      FlagOption("--span", options.Span),
      FlagOption("--lock-screen", options.LockScreen),
      FlagOption("--restore", options.Restore),
      ValueOption("--desktop", options.Desktop,
                  [](const std::string &name, const std::string &text) {
                    const std::vector<std::string> names = DesktopNames();
                    // Checked while the value is being taken, so a bad name is refused in the same
                    // words from the command line and from the settings file, with the accepted
                    // names listed.
                    if (std::find(names.begin(), names.end(), text) == names.end())
                      throw TUsageError(name + ": bad value \"" + text + "\" (expected " + DesktopNameList() +
                                        ")");
                    return text;
                  }),
      ValueOption("--exec", options.Exec),
  };
  AddPictureTimeOptions(table, options.Duration, options.Fade);
  AddPictureOptions(table, options);
  return table;
}

// The arguments alone; the names of the options they gave go to `given`.
TWallpaperOptions ParseArguments(const std::vector<std::string> &args, std::set<std::string> &given) {
  TWallpaperOptions options;
  std::vector<TOption> table = OptionTable(options);
  // Each option's Take is wrapped so that it notes its name before it does its own work. The
  // capture moves the old Take into the lambda before the assignment replaces it, so the wrapper
  // calls the original and not itself. `given` is held by reference and belongs to the caller.
  for (TOption &option : table)
    option.Take = [&given, take = std::move(option.Take)](const std::string &name, const std::string &value) {
      given.insert(name);
      take(name, value);
    };
  // The options are stored through the table as a side effect of this call; only the command's
  // word comes back from it.
  options.Command = CommandOf(ParseCommandOrOptions(args, CommandWordList(), table));
  // A fault between options of the command line leaves as an exception here, while one that
  // involves the file becomes a complaint in KeepSourceCountsInOrder.
  CheckPictureOptions(options);
  return options;
}

// The options that only the command line takes.
constexpr const char *ArgumentsOnly[] = {"--help", "--version", "--restore"};

// The option a line of the file names. Raises TUsageError.
const TOption &NamedOption(const TConfigLine &line, const std::vector<TOption> &table) {
  // Tested first, since the line "= 5" would otherwise be looked up as "--" and reported as an
  // unknown option.
  if (line.Name.empty()) throw TUsageError("no name before \"=\"");
  // A command in the file, such as "pause" or "pause = yes", gets a message of its own instead of
  // "unknown option".
  if (CommandOf(line.Name) != TWallpaperCommand::None)
    throw TUsageError(line.Name + " is a command, not a setting");
  const std::string name = "--" + line.Name;
  // These options are in the table too, so they have to be refused before the search below, or a
  // line "restore" would be found and applied.
  for (const char *only : ArgumentsOnly)
    if (name == only) throw TUsageError(name + " is no setting of the file");
  // The reference returned points into `table` and is good only while the table is left as it is.
  for (const TOption &option : table)
    if (option.Name == name) return option;
  throw TUsageError("unknown option \"" + line.Name + "\" (see --help)");
}

// Sets a flag by a line: its bare name, or yes, no, true or false.
void ApplyFlagLine(const TOption &flag, const std::optional<std::string> &value) {
  // "span" has no value and "span = yes" has one; both set the flag. The words are matched
  // exactly, so "Yes" is refused below.
  if (!value || *value == "yes" || *value == "true") return flag.Take(flag.Name, {});
  // Nothing is taken for "no", so the flag stays as it was in the options being filled. A --span
  // on the command line still turns it on, because the arguments are applied after the file.
  if (*value == "no" || *value == "false") return;
  // "span =" is not the bare "span": it has a value, which is empty, and that is refused.
  if (value->empty()) throw TUsageError(flag.Name + ": empty value");
  throw TUsageError(flag.Name + ": bad value \"" + *value + "\" (expected yes, no, true or false)");
}

// Applies one line of the file through the options' table, as the command
// line would give it; the option's name. Raises TUsageError, then nothing is
// set. `named` holds the options named by the lines before.
std::string ApplyConfigLine(const TConfigLine &line, const std::vector<TOption> &table,
                            std::set<std::string> &named) {
  const TOption &option = NamedOption(line, table);
  // The name is entered before the value is looked at, so a line with a bad value uses up its
  // name: a second "duration" line after a refused one is refused as well. "span = no" followed by
  // "span" is a repeat too.
  if (!named.insert(option.Name).second) throw TUsageError(option.Name + " given more than once");
  if (!option.TakesValue) {
    ApplyFlagLine(option, line.Value);
  } else {
    // The value is passed as one argument however many spaces it holds: "exec = notify-send hello"
    // becomes "--exec" and "notify-send hello". Going through ParseCommandLine gives the file the
    // checks and messages of the command line. A line without "=" passes the name alone and leaves
    // the absent value to that parser.
    std::vector<std::string> args = {option.Name};
    if (line.Value) args.push_back(*line.Value);
    ParseCommandLine(args, table);
  }
  return option.Name;
}

// A pair of source counts out of order where the file gave one or both (the
// command line's own pair is refused before): the file's count, the later
// one when it gave both, is left out.
void KeepSourceCountsInOrder(TWallpaperOptions &options, const std::map<std::string, int> &fromFile,
                             const std::string &configName, std::vector<std::string> &complaints) {
  try {
    CheckPictureOptions(options);
  } catch (const TUsageError &e) {
    const auto min = fromFile.find("--min-sources"), max = fromFile.find("--max-sources");
    const bool dropMin = max == fromFile.end() || (min != fromFile.end() && min->second > max->second);
    complaints.push_back(configName + ":" + std::to_string(dropMin ? min->second : max->second) + ": " +
                         e.what());
    (dropMin ? options.MinSources : options.MaxSources).reset();
  }
}

}  // namespace

std::string WallpaperHelpText() {
  // The first piece is made a std::string so that "+" joins text; two character arrays cannot be
  // added. The desktop names land at the end of the indented line that closes the piece before
  // them, and the piece after them starts with the line break.
  return std::string(HelpIntroduction) + HelpDesktops + HelpOptionsToDesktopNames + DesktopNameList() +
         HelpOptionsToPictureValues + PictureValuesHelp + HelpOptionsFromSeed + HelpCommands +
         HelpSettingsFile + HelpRunning + HelpExitStatus;
}

// The reverse of CommandOf; None has no entry in the table and gives "". The pointer is to a
// string constant, so the caller has nothing to free.
const char *WallpaperCommandWord(TWallpaperCommand command) {
  for (const auto &[each, word] : CommandWords)
    if (each == command) return word;
  return "";
}

// True only for a run that shows pictures. LoadWallpaperOptions asks before it opens the file, so
// --help, --version, --restore and the commands are answered without a complaint about a bad
// settings file.
bool TakesSettingsFile(const TWallpaperOptions &options) {
  return !options.Help && !options.Version && !options.Restore && options.Command == TWallpaperCommand::None;
}

TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args) {
  std::set<std::string> given;
  // Nobody needs the names given here: without a file there are no other values to tell them from.
  return ParseArguments(args, given);
}

TWallpaperOptions ParseWallpaperOptions(const std::vector<std::string> &args, const std::string &configText,
                                        const std::string &configName, std::vector<std::string> &complaints) {
  std::set<std::string> given;
  // This first pass raises the command line's own errors before a line of the file is looked at,
  // shows whether the file counts at all, and collects in `given` the names that will win over it.
  const TWallpaperOptions arguments = ParseArguments(args, given);
  if (!TakesSettingsFile(arguments)) return arguments;
  // A fresh object, not a copy of `arguments`: the file's values have to go in first so that the
  // arguments can overwrite them. Applied on top of `arguments`, the file would win.
  TWallpaperOptions options;
  const std::vector<TOption> table = OptionTable(options);
  std::map<std::string, int> fromFile;  // the options the file set, and their lines
  std::set<std::string> named;          // the options the file's lines named
  for (const TConfigLine &line : SplitConfigLines(configText)) {
    try {
      // The entry is made only once ApplyConfigLine has returned a name, so a refused line leaves
      // none in fromFile, though its name stays in `named`.
      fromFile[ApplyConfigLine(line, table, named)] = line.Number;
    } catch (const TUsageError &e) {
      complaints.push_back(configName + ":" + std::to_string(line.Number) + ": " + e.what());
    }
  }
  // The arguments over the file's values; they were read once already.
  ParseCommandOrOptions(args, CommandWordList(), table);
  // From here fromFile holds just the options whose value still comes from the file. With
  // "min-sources = 5" and "max-sources = 9" in the file and --max-sources 2 given, only min is
  // left in it, so min is the count dropped and its line the one reported.
  for (const std::string &name : given) fromFile.erase(name);
  // Checked after the arguments are in, because only the final pair matters: a min of 8 and a max
  // of 4 in the file pass without complaint when --max-sources 10 is given.
  KeepSourceCountsInOrder(options, fromFile, configName, complaints);
  return options;
}

TWallpaperOptions LoadWallpaperOptions(const std::vector<std::string> &args,
                                       std::vector<std::string> &complaints) {
  // A bad command line throws here, before the file is searched for, so its error does not depend
  // on what the file holds.
  TWallpaperOptions options = ParseWallpaperOptions(args);
  if (!TakesSettingsFile(options)) return options;
  const TWallpaperConfig config = ReadWallpaperConfig(complaints);
  // Without a file, or with one that could not be read, the arguments and the defaults stand;
  // ReadWallpaperConfig has already added any complaint. A file that is there but empty has a path
  // and goes on to the call below, which then finds no lines to apply.
  if (config.Path.empty()) return options;
  return ParseWallpaperOptions(args, config.Text, config.Path, complaints);
}
