// chromulet-wallpaper's commands, --exec, and its settings file: the forms
// taken and refused with their lines, each kind of bad line of the file told
// with its number while the other lines apply, the command line over the
// file, and where the file is found and how a file that cannot be read is
// told.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/UsageError.h"
#include "tests/common/SystemFaults.h"
#include "wallpaper/WallpaperConfig.h"
#include "wallpaper/WallpaperOptions.h"

namespace {

namespace fs = std::filesystem;
using TArgs = std::vector<std::string>;
using TLines = std::vector<std::string>;

// The usage error the arguments raise; empty when they are taken.
std::string Refusal(const TArgs &args, const std::string &file = {}) {
  // Only a thrown TUsageError counts here. The complaints about the file's lines are collected and
  // dropped, so an empty result says that the command line was taken, not that the file was good.
  // An exception of another type escapes and fails the test.
  try {
    TLines complaints;
    ParseWallpaperOptions(args, file, "wallpaper.conf", complaints);
  } catch (const TUsageError &e) {
    return e.what();
  }
  return {};
}

struct TParsed {
  TWallpaperOptions Options;
  TLines Complaints;
};

// Nothing is caught here: a bad command line throws out of this helper and fails the test, so it
// suits cases where only the file is at fault. The name "wallpaper.conf" handed in is the prefix
// the expected complaints carry, as in "wallpaper.conf:2: ...".
TParsed Parse(const std::string &file, const TArgs &args = {}) {
  TParsed parsed;
  parsed.Options = ParseWallpaperOptions(args, file, "wallpaper.conf", parsed.Complaints);
  return parsed;
}

// The command words: each alone as the first argument, and the file is not
// read for them.
TEST(WallpaperCommands, EachWordAloneIsItsCommand) {
  const struct {
    const char *Word;
    TWallpaperCommand Command;
  } commands[] = {{"next", TWallpaperCommand::Next},   {"previous", TWallpaperCommand::Previous},
                  {"pause", TWallpaperCommand::Pause}, {"resume", TWallpaperCommand::Resume},
                  {"keep", TWallpaperCommand::Keep},   {"status", TWallpaperCommand::Status}};
  for (const auto &c : commands) {
    // The text holds a good line and a bad one on purpose. Had the file been read, Duration would
    // be 5 and "bogus" would be complained about, so the default duration and the empty complaints
    // below together show that it was not.
    const TParsed parsed = Parse("duration = 5\nbogus\n", {c.Word});
    EXPECT_EQ(parsed.Options.Command, c.Command) << c.Word;
    // The word is wrapped in a std::string so that text is compared, and not two pointers.
    EXPECT_EQ(WallpaperCommandWord(c.Command), std::string(c.Word));
    EXPECT_FALSE(TakesSettingsFile(parsed.Options)) << c.Word;
    EXPECT_TRUE(parsed.Complaints.empty()) << c.Word;
    EXPECT_EQ(parsed.Options.Duration, DefaultWallpaperDuration) << c.Word;
  }
  EXPECT_EQ(ParseWallpaperOptions({}).Command, TWallpaperCommand::None);
  EXPECT_EQ(WallpaperCommandWord(TWallpaperCommand::None), std::string());
  // A command word as the value of an option is that value.
  EXPECT_EQ(ParseWallpaperOptions({"--exec", "next"}).Exec, "next");
  EXPECT_EQ(ParseWallpaperOptions({"--exec", "next"}).Command, TWallpaperCommand::None);
}

// The message depends on what stands first. After a command word, another command word gives "one
// command at a time" and anything else "takes no options"; a command word after an option gives
// "comes alone, first". Words are matched by case and without dashes, so "Next" and "--next" are
// merely unknown options.
TEST(WallpaperCommands, RefusedForms) {
  const struct {
    TArgs Args;
    const char *Message;
  } refused[] = {
      {{"next", "--span"}, "next takes no options: \"--span\" (see --help)"},
      {{"status", "--help"}, "status takes no options: \"--help\" (see --help)"},
      {{"keep", "--exec", "true"}, "keep takes no options: \"--exec\" (see --help)"},
      {{"previous", "now"}, "previous takes no options: \"now\" (see --help)"},
      {{"pause", "resume"}, "one command at a time: \"pause\" and \"resume\""},
      {{"next", "next"}, "one command at a time: \"next\" and \"next\""},
      {{"--span", "next"}, "next: a command comes alone, first (see --help)"},
      {{"--duration", "5", "resume"}, "resume: a command comes alone, first (see --help)"},
      {{"Next"}, "unknown option \"Next\" (see --help)"},
      {{"--next"}, "unknown option \"--next\" (see --help)"},
      {{"stop"}, "unknown option \"stop\" (see --help)"},
      {{"restore"}, "unknown option \"restore\" (see --help)"},
  };
  // A form wrongly taken makes Refusal return an empty string, which matches no message in the
  // table, so it fails here too.
  for (const auto &c : refused) EXPECT_EQ(Refusal(c.Args), c.Message) << testing::PrintToString(c.Args);
}

TEST(WallpaperExec, TakenAsGivenAndRefusedAsEveryValue) {
  EXPECT_EQ(ParseWallpaperOptions({}).Exec, "");
  EXPECT_EQ(ParseWallpaperOptions({"--exec", "notify-send \"new picture\" 'x y'"}).Exec,
            "notify-send \"new picture\" 'x y'");
  // What follows the "=" is the value even when it looks like an option: Exec becomes "--span"
  // and, as the next check shows, the Span flag stays off.
  EXPECT_EQ(ParseWallpaperOptions({"--exec=--span"}).Exec, "--span");
  EXPECT_FALSE(ParseWallpaperOptions({"--exec=--span"}).Span);
  // An empty value and a missing one are told apart: "--exec=" and "--exec" followed by "" are
  // empty, a last "--exec" needs a value. The two spellings count as one option, so "--exec a
  // --exec=b" is a repeat.
  const struct {
    TArgs Args;
    const char *Message;
  } refused[] = {
      {{"--exec="}, "--exec: empty value"},
      {{"--exec", ""}, "--exec: empty value"},
      {{"--exec"}, "--exec needs a value (see --help)"},
      {{"--exec", "a", "--exec=b"}, "--exec given more than once"},
  };
  for (const auto &c : refused) EXPECT_EQ(Refusal(c.Args), c.Message) << testing::PrintToString(c.Args);
}

// Each form of a line, alone in the file, and what it sets.
TEST(WallpaperConfigFile, LineForms) {
  // Read turns the one field a case is about into text, so that integers, fractions, strings and
  // optionals fit one table. The lambdas capture nothing, which lets them convert to the plain
  // function pointer. std::to_string writes a double with six decimals, hence "0.250000" for 0.25;
  // the seed is 2^64 - 1, the largest a uint64_t holds.
  const struct {
    const char *Text;
    std::string (*Read)(const TWallpaperOptions &);
    const char *Expected;
  } cases[] = {
      {"duration = 300", [](const TWallpaperOptions &o) { return std::to_string(o.Duration); }, "300"},
      {"duration=300", [](const TWallpaperOptions &o) { return std::to_string(o.Duration); }, "300"},
      {"\t duration \t=\t 300 \t\r\n", [](const TWallpaperOptions &o) { return std::to_string(o.Duration); },
       "300"},
      {"fade = 0.25", [](const TWallpaperOptions &o) { return std::to_string(o.Fade); }, "0.250000"},
      {"exec = notify-send \"new picture\"  ", [](const TWallpaperOptions &o) { return o.Exec; },
       "notify-send \"new picture\""},
      {"exec = a = b", [](const TWallpaperOptions &o) { return o.Exec; }, "a = b"},
      {"exec =  # no comment", [](const TWallpaperOptions &o) { return o.Exec; }, "# no comment"},
      {"exec = 'x'\\", [](const TWallpaperOptions &o) { return o.Exec; }, "'x'\\"},
      {"desktop = x11", [](const TWallpaperOptions &o) { return o.Desktop; }, "x11"},
      {"settings = my settings.dat", [](const TWallpaperOptions &o) { return o.SettingsPath; },
       "my settings.dat"},
      {"min-sources = 3", [](const TWallpaperOptions &o) { return std::to_string(*o.MinSources); }, "3"},
      {"max-sources = 51", [](const TWallpaperOptions &o) { return std::to_string(*o.MaxSources); }, "51"},
      {"softness = 0", [](const TWallpaperOptions &o) { return std::to_string(*o.SoftnessRange); }, "0"},
      {"seed = 18446744073709551615", [](const TWallpaperOptions &o) { return std::to_string(*o.Seed); },
       "18446744073709551615"},
  };
  for (const auto &c : cases) {
    const TParsed parsed = Parse(c.Text);
    EXPECT_EQ(c.Read(parsed.Options), c.Expected) << c.Text;
    EXPECT_EQ(parsed.Complaints, TLines{}) << c.Text;
  }

  // A bare name means yes. "span = no" leaves the same values as an empty file, so for such rows
  // it is the check for no complaints that shows the line was understood.
  const struct {
    const char *Text;
    bool Span, LockScreen;
  } flags[] = {{"span", true, false},
               {"span = yes", true, false},
               {"span=true", true, false},
               {"span = no", false, false},
               {"span = false", false, false},
               {"lock-screen", false, true},
               {"lock-screen = no\nspan = yes", true, false},
               {"", false, false}};
  for (const auto &c : flags) {
    const TParsed parsed = Parse(c.Text);
    EXPECT_EQ(parsed.Options.Span, c.Span) << c.Text;
    EXPECT_EQ(parsed.Options.LockScreen, c.LockScreen) << c.Text;
    EXPECT_EQ(parsed.Complaints, TLines{}) << c.Text;
  }

  // Comments and blank lines, CRLF and a last line without its newline.
  const TParsed mixed = Parse("# duration = 5\r\n\r\n  \t\n   # span\nfade = 2\r\n#\nseed = 7");
  // Each trap would show in one of these checks: a comment taken for a setting would change
  // Duration or Span, a carriage return kept in a value would spoil "fade = 2", and losing the
  // unended last line would leave Seed unset.
  EXPECT_EQ(mixed.Complaints, TLines{});
  EXPECT_EQ(mixed.Options.Duration, DefaultWallpaperDuration);
  EXPECT_FALSE(mixed.Options.Span);
  EXPECT_EQ(mixed.Options.Fade, 2.0);
  EXPECT_EQ(mixed.Options.Seed, 7u);
}

// Each bad line between two good ones: told once with its number and left
// out, the good lines on either side applied.
TEST(WallpaperConfigFile, BadLinesAreToldAndLeftOut) {
  // Most messages name the option in its command line form, with dashes the line itself did not
  // have, while an unknown name is quoted as it was written. A case may hold two lines, and then
  // lists a complaint for each one that is bad.
  const struct {
    const char *Bad;
    TLines Complaints;
  } cases[] = {
      {"colour = red", {"wallpaper.conf:2: unknown option \"colour\" (see --help)"}},
      {"--fade = 2", {"wallpaper.conf:2: unknown option \"--fade\" (see --help)"}},
      {"min sources = 3", {"wallpaper.conf:2: unknown option \"min sources\" (see --help)"}},
      {"fade", {"wallpaper.conf:2: --fade needs a value (see --help)"}},
      {"seed =", {"wallpaper.conf:2: --seed: empty value"}},
      {"seed = -1",
       {"wallpaper.conf:2: --seed: bad seed \"-1\" (expected an integer 0..18446744073709551615)"}},
      {"fade = 61", {"wallpaper.conf:2: --fade: bad value \"61\" (expected a number of seconds 0..60)"}},
      {"softness = 256", {"wallpaper.conf:2: --softness: bad value \"256\" (expected an integer 0..255)"}},
      {"desktop = GNOME",
       {"wallpaper.conf:2: --desktop: bad value \"GNOME\" (expected gnome, kde, xfce, cinnamon, mate, "
        "layer-shell or x11)"}},
      {"span = 1", {"wallpaper.conf:2: --span: bad value \"1\" (expected yes, no, true or false)"}},
      {"lock-screen = Yes",
       {"wallpaper.conf:2: --lock-screen: bad value \"Yes\" (expected yes, no, true or false)"}},
      {"span =", {"wallpaper.conf:2: --span: empty value"}},
      {"help", {"wallpaper.conf:2: --help is no setting of the file"}},
      {"version = yes", {"wallpaper.conf:2: --version is no setting of the file"}},
      {"restore", {"wallpaper.conf:2: --restore is no setting of the file"}},
      {"next", {"wallpaper.conf:2: next is a command, not a setting"}},
      {"status = yes", {"wallpaper.conf:2: status is a command, not a setting"}},
      {"= 5", {"wallpaper.conf:2: no name before \"=\""}},
      {"duration = 30", {"wallpaper.conf:2: --duration given more than once"}},
      {"fade = x\nfade = 2",
       {"wallpaper.conf:2: --fade: bad value \"x\" (expected a number of seconds 0..60)",
        "wallpaper.conf:3: --fade given more than once"}},
      {"span\nspan = no", {"wallpaper.conf:3: --span given more than once"}},
  };
  for (const auto &c : cases) {
    const TParsed parsed = Parse(std::string("duration = 300\n") + c.Bad + "\nexec = true\n");
    EXPECT_EQ(parsed.Complaints, c.Complaints) << c.Bad;
    EXPECT_EQ(parsed.Options.Duration, 300) << c.Bad;
    EXPECT_EQ(parsed.Options.Exec, "true") << c.Bad;
    // This covers the pair "fade = x" and "fade = 2" as well: the bad first line still counts as
    // having given the option, so the second is refused as a repeat and Fade keeps its default
    // instead of becoming 2.
    EXPECT_EQ(parsed.Options.Fade, DefaultFadeSeconds) << c.Bad;
    EXPECT_FALSE(parsed.Options.Seed.has_value()) << c.Bad;
    EXPECT_FALSE(parsed.Options.SoftnessRange.has_value()) << c.Bad;
    EXPECT_TRUE(parsed.Options.Desktop.empty()) << c.Bad;
    // These names and the command words are known to the parser, so they get a message of their
    // own; the checks here and below make sure that naming one in the file does not also switch it
    // on.
    EXPECT_FALSE(parsed.Options.Help || parsed.Options.Version || parsed.Options.Restore) << c.Bad;
    EXPECT_EQ(parsed.Options.Command, TWallpaperCommand::None) << c.Bad;
  }
  // The span case's first line did set it.
  EXPECT_TRUE(Parse("span\nspan = no").Options.Span);
}

// An option given on both: the command line's value; a flag on the command
// line sets it whatever the file says; the rest of the file applies.
TEST(WallpaperConfigFile, CommandLineWinsOverTheFile) {
  const TParsed parsed = Parse("duration = 300\nfade = 0\ndesktop = x11\nexec = a\nseed = 1\nspan = no\n",
                               {"--duration", "5", "--exec=b", "--span", "--seed", "2"});
  // An option given in both places is no repeat: "given more than once" is for two in the same
  // place. Duration, exec, seed and span are overridden without a word, while fade and desktop
  // come from the file alone.
  EXPECT_EQ(parsed.Complaints, TLines{});
  EXPECT_EQ(parsed.Options.Duration, 5);
  EXPECT_EQ(parsed.Options.Exec, "b");
  EXPECT_TRUE(parsed.Options.Span);
  EXPECT_EQ(parsed.Options.Seed, 2u);
  EXPECT_EQ(parsed.Options.Fade, 0.0);
  EXPECT_EQ(parsed.Options.Desktop, "x11");

  // A bad line is told even where the command line gives the option.
  const TParsed bad = Parse("duration = soon\n", {"--duration", "5"});
  EXPECT_EQ(bad.Complaints,
            TLines{"wallpaper.conf:1: --duration: bad value \"soon\" (expected an integer 1..86400)"});
  EXPECT_EQ(bad.Options.Duration, 5);

  // A fault of the command line ends it, whatever the file holds.
  EXPECT_EQ(Refusal({"--duration", "0"}, "duration = 5\n"),
            "--duration: bad value \"0\" (expected an integer 1..86400)");
  EXPECT_EQ(Refusal({"--bogus"}, "bogus\n"), "unknown option \"--bogus\" (see --help)");
  // Neither --help, --version nor --restore reads the file.
  for (const char *only : {"--help", "--version", "--restore"}) {
    // As with the command words, both a good and a bad line are offered, so a file that was read
    // would show in the duration or in the complaints.
    const TParsed unread = Parse("duration = 300\nbogus\n", {only});
    EXPECT_TRUE(unread.Complaints.empty()) << only;
    EXPECT_EQ(unread.Options.Duration, DefaultWallpaperDuration) << only;
  }
}

// The source counts out of order: the file's count is left out (the later
// line when the file gave both); the command line's own pair is refused.
TEST(WallpaperConfigFile, SourceCountsOutOfOrderLeaveTheFilesOut) {
  const struct {
    const char *Text;
    TArgs Args;
    std::optional<int> Min, Max;
    TLines Complaints;
  } cases[] = {
      {"min-sources = 9\nmax-sources = 5",
       {},
       9,
       std::nullopt,
       {"wallpaper.conf:2: --min-sources 9 is above --max-sources 5"}},
      {"max-sources = 5\n\nmin-sources = 9",
       {},
       std::nullopt,
       5,
       {"wallpaper.conf:3: --min-sources 9 is above --max-sources 5"}},
      {"min-sources = 9",
       {"--max-sources", "5"},
       std::nullopt,
       5,
       {"wallpaper.conf:1: --min-sources 9 is above --max-sources 5"}},
      {"# counts\nmax-sources = 5",
       {"--min-sources", "9"},
       9,
       std::nullopt,
       {"wallpaper.conf:2: --min-sources 9 is above --max-sources 5"}},
      {"min-sources = 9\nmax-sources = 5", {"--min-sources", "3"}, 3, 5, {}},
      {"min-sources = 5\nmax-sources = 5", {}, 5, 5, {}},
  };
  for (const auto &c : cases) {
    const TParsed parsed = Parse(c.Text, c.Args);
    EXPECT_EQ(parsed.Options.MinSources, c.Min) << c.Text;
    EXPECT_EQ(parsed.Options.MaxSources, c.Max) << c.Text;
    EXPECT_EQ(parsed.Complaints, c.Complaints) << c.Text;
  }
  // Both counts come from the command line, so there is no line of the file to leave out, and the
  // file's lower minimum of 1 does not rescue the pair.
  EXPECT_EQ(Refusal({"--min-sources", "9", "--max-sources", "5"}, "min-sources = 1\n"),
            "--min-sources 9 is above --max-sources 5");
}

// The environment of one test, put back when it ends.
class TEnvironment {
 public:
  // This only saves and clears nothing: a test starts with the variables it inherited until it
  // calls Set. A variable that was not set gets no entry in Saved.
  TEnvironment() {
    for (const char *name : {"XDG_CONFIG_HOME", "HOME"})
      if (const char *value = std::getenv(name)) Saved.emplace_back(name, value);
  }
  // Both are removed before the saved ones are put back, so a variable that was absent at the
  // start and set by the test is absent again afterwards.
  ~TEnvironment() {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    for (const auto &[name, value] : Saved) setenv(name.c_str(), value.c_str(), 1);
  }
  // A copy would put the environment back a second time, when it is destroyed.
  TEnvironment(const TEnvironment &) = delete;
  TEnvironment &operator=(const TEnvironment &) = delete;

  // Null removes the variable, while "" sets it to an empty value; the path test needs both.
  // setenv copies the text, so the value need not outlive the call.
  static void Set(const char *name, const char *value) {
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }

 private:
  // Copies of the values, because a pointer from getenv may no longer be good once the variable is
  // changed.
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST(WallpaperConfigFile, PathFollowsTheBaseFolders) {
  const TEnvironment environment;
  // XDG_CONFIG_HOME counts only when it is an absolute path; unset, empty or relative, it gives
  // way to .config under HOME. HOME must be absolute too, and with neither usable the path is
  // empty: {nullptr, "relative"} gives "".
  const struct {
    const char *Config, *Home, *Path;
  } cases[] = {{"/c", "/h", "/c/chromulet/wallpaper.conf"},
               {nullptr, "/h", "/h/.config/chromulet/wallpaper.conf"},
               {"", "/h", "/h/.config/chromulet/wallpaper.conf"},
               {"relative", "/h", "/h/.config/chromulet/wallpaper.conf"},
               {"/c", nullptr, "/c/chromulet/wallpaper.conf"},
               {nullptr, "relative", ""},
               {nullptr, nullptr, ""}};
  for (const auto &c : cases) {
    // Both variables are set or removed in each round, so nothing of the case before is left over.
    TEnvironment::Set("XDG_CONFIG_HOME", c.Config);
    TEnvironment::Set("HOME", c.Home);
    EXPECT_EQ(WallpaperConfigPath(), c.Path) << (c.Config ? c.Config : "-") << " " << (c.Home ? c.Home : "-");
  }
}

// The file read where it is: its lines apply under the command line, a file
// that is not there is silence, one that cannot be read is one line.
class WallpaperConfigReading : public testing::Test {
 protected:
  WallpaperConfigReading() {
    // The settings file is looked for in this folder under XDG_CONFIG_HOME. It has to exist
    // beforehand because create_directory makes only the last part of a path, and one test makes a
    // folder at Path itself.
    fs::create_directory(Scratch.Path("chromulet"));
    TEnvironment::Set("XDG_CONFIG_HOME", Scratch.Path().c_str());
  }

  // The file is not passed in: LoadWallpaperOptions finds it through the environment set above.
  // The options are replaced as a whole, so one variable can serve several loads without keeping
  // values from an earlier one.
  TLines Load(const TArgs &args, TWallpaperOptions *options = nullptr) const {
    TLines complaints;
    const TWallpaperOptions loaded = LoadWallpaperOptions(args, complaints);
    if (options != nullptr) *options = loaded;
    return complaints;
  }

  // The order of these members matters. Environment comes first, so it saves the variables before
  // the constructor's body changes them, and it is destroyed last. Path is built from Scratch and
  // so must follow it.
  const TEnvironment Environment;
  const systemfaults::TScratchFolder Scratch;
  const std::string Path = Scratch.Path("chromulet/wallpaper.conf");
};

TEST_F(WallpaperConfigReading, LinesApplyUnderTheCommandLine) {
  Scratch.Write("chromulet/wallpaper.conf", "duration = 300\nbogus\nfade = 0\n");
  TWallpaperOptions options;
  // Complaints from a real file begin with its full path, where the tests above pass a bare name.
  // The bad second line stops neither the line before it nor the one after; "fade = 0" gives way
  // only to the command line's 2.
  EXPECT_EQ(Load({"--fade", "2"}, &options), TLines{Path + ":2: unknown option \"bogus\" (see --help)"});
  EXPECT_EQ(options.Duration, 300);
  EXPECT_EQ(options.Fade, 2.0);
  // The same file with its bad line is still there, so no complaint and the default duration show
  // that these forms do not read it.
  for (const TArgs &args : {TArgs{"--help"}, TArgs{"--restore"}, TArgs{"next"}}) {
    EXPECT_EQ(Load(args, &options), TLines{}) << args[0];
    EXPECT_EQ(options.Duration, DefaultWallpaperDuration) << args[0];
  }
}

TEST_F(WallpaperConfigReading, AbsentFileIsSilence) {
  TWallpaperOptions options;
  EXPECT_EQ(Load({"--duration", "7"}, &options), TLines{});
  EXPECT_EQ(options.Duration, 7);
  TLines complaints;
  // The path in the result is empty when there was no file to read, even though there was a folder
  // to look in.
  EXPECT_TRUE(ReadWallpaperConfig(complaints).Path.empty());
  EXPECT_EQ(complaints, TLines{});
  // No folder to look in either.
  TEnvironment::Set("XDG_CONFIG_HOME", nullptr);
  // With both variables gone the settings path itself is empty, which must be as silent as a
  // missing file. The fixture puts the variables back.
  TEnvironment::Set("HOME", nullptr);
  EXPECT_EQ(Load({}), TLines{});
}

TEST_F(WallpaperConfigReading, FileThatCannotBeReadIsOneLine) {
  // A folder in the file's place gives a failure that does not depend on who runs the test, as
  // root cannot read a folder as a file either.
  fs::create_directory(Path);
  TWallpaperOptions options;
  EXPECT_EQ(Load({"--duration", "7"}, &options),
            TLines{Path + ": cannot be read: Is a directory; going on without it"});
  EXPECT_EQ(options.Duration, 7);
  // Only a running one looks.
  EXPECT_EQ(Load({"--version"}), TLines{});
  // The folder is still in the way, so a complaint would appear if a command tried to read the
  // settings.
  EXPECT_EQ(Load({"keep"}), TLines{});
}

TEST_F(WallpaperConfigReading, LargerThanItsLimitIsOneLine) {
  std::string text = "duration = 300\n";
  // The padding makes one long comment line after the setting, so the text stays valid at exactly
  // the limit. This size must be taken, and one byte more, written below, refused.
  text.resize(MaxWallpaperConfigBytes, '#');
  Scratch.Write("chromulet/wallpaper.conf", text);
  TWallpaperOptions options;
  EXPECT_EQ(Load({}, &options), TLines{});
  EXPECT_EQ(options.Duration, 300);
  Scratch.Write("chromulet/wallpaper.conf", text + "#");
  EXPECT_EQ(Load({}, &options), TLines{Path + ": larger than 64 KiB; going on without it"});
  // The file is dropped whole and not cut at the limit: its first line, well within it, no longer
  // applies.
  EXPECT_EQ(options.Duration, DefaultWallpaperDuration);
}

TEST_F(WallpaperConfigReading, UnreadableFileIsOneLine) {
  // Root reads past permission bits: the program runs as an unprivileged user.
  Scratch.Write("chromulet/wallpaper.conf", "duration = 300\n");
  // Only the owner may read the file now, so the user the child turns into is refused. Were this
  // to fail, the result below would prove nothing, hence ASSERT.
  ASSERT_EQ(chmod(Path.c_str(), 0600), 0);
  // The change of user is made in a child process so that the tests after this one keep their
  // rights. What the child saw comes back as one string: the first complaint, how many there were,
  // and the duration.
  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([this] {
    systemfaults::BecomeNobody();
    TWallpaperOptions options;
    const TLines complaints = Load({}, &options);
    return (complaints.empty() ? std::string("nothing told") : complaints[0]) + " / " +
           std::to_string(complaints.size()) + " / " + std::to_string(options.Duration);
  });
  // This is checked first, because the report is the answer of the function only when the child
  // ran to its end.
  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  // The 1 is the count of complaints, and 60 is the duration in force without the file, whose 300
  // was never read.
  EXPECT_EQ(outcome.Report, Path + ": cannot be read: Permission denied; going on without it / 1 / 60");
}

}  // namespace
