// The option parser: the forms it reads, the single dash where a program
// takes it, values that look like options, commands, and each of its error
// lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/OptionValues.h"

namespace {

using TArgs = std::vector<std::string>;

// What the options of a small program were given, in the order given: a flag
// as its name, an option with a value as name=value.
std::vector<TOption> SmallProgram(TArgs &taken) {
  // Each option's callback holds a reference to taken, so the vector must outlive the returned
  // options. Parse and ParseWithCommands see to that by keeping it as a local for the whole of the
  // parse.
  auto record = [&taken](const std::string &name, const std::string &value) {
    // An empty value is recorded as the bare name, exactly like a flag. The two cannot be confused
    // in the tables, because "--out=" is expected to be refused as an empty value and so leaves no
    // record to compare.
    taken.push_back(value.empty() ? name : name + "=" + value);
  };
  return {
      {"--quiet", false, record},
      {"--help", false, record},
      {"--out", true, record},
      ValueOption("--count",
                  [&taken](const std::string &name, const std::string &value) {
                    // The '#' marks a value that went through ParseInteger: "-count=3" is recorded
                    // as "--count#3", whereas a value stored as text would show '='. With the
                    // bounds 1..5, a 6 throws and nothing is recorded. The name is passed along so
                    // that the error line can open with it.
                    taken.push_back(name + "#" + std::to_string(ParseInteger(name, value, 1, 5)));
                  }),
  };
}

// Gives back what the callbacks recorded, in call order. When the parser throws, the exception
// passes through here and the partial record is dropped, so the reject cases see only the message.
TArgs Parse(const TArgs &args, TSingleDash singleDash) {
  TArgs taken;
  ParseCommandLine(args, SmallProgram(taken), singleDash);
  return taken;
}

// The same program with two commands: the command, then what the options took.
TArgs ParseWithCommands(const TArgs &args) {
  TArgs taken;
  const std::string command = ParseCommandOrOptions(args, {"start", "stop"}, SmallProgram(taken));
  // The command is known only once parsing has returned, after the options have filled taken,
  // hence the insertion at the front. Without a command the entry is a bare "command:", so every
  // accepted row has to state whether one was found.
  taken.insert(taken.begin(), "command:" + command);
  return taken;
}

constexpr TSingleDash Refused = TSingleDash::Refused;
constexpr TSingleDash Accepted = TSingleDash::Accepted;

// Name becomes the suffix of the generated test's name, so it must be unique within the table and
// made of letters, digits or underscores, as googletest requires.
struct TAcceptCase {
  const char *Name;
  TArgs Args;
  TSingleDash SingleDash;
  // Written the way SmallProgram records it: names carry two dashes even where the arguments used
  // one, so "-quiet" is expected as "--quiet".
  TArgs Taken;
};

// An option that needs a value takes the next argument whatever it looks like: {"--out",
// "--quiet"} yields the single entry "--out=--quiet", and the flag's own callback does not run.
// Flags may repeat, and each occurrence is recorded.
const TAcceptCase AcceptCases[] = {
    {"Nothing", {}, Refused, {}},
    {"ValueAsNextArgument", {"--out", "a.png", "--quiet"}, Refused, {"--out=a.png", "--quiet"}},
    {"ValueAfterEquals", {"--quiet", "--out=a.png"}, Refused, {"--quiet", "--out=a.png"}},
    {"OnlyTheFirstEqualsSplits", {"--out=a=b"}, Refused, {"--out=a=b"}},
    {"SingleDashWhereAccepted",
     {"-out", "a.png", "-quiet", "-count=3"},
     Accepted,
     {"--out=a.png", "--quiet", "--count#3"}},
    {"DoubleDashWhereSingleAccepted", {"--out", "a"}, Accepted, {"--out=a"}},
    {"ValueStartingWithADash", {"--out", "-a.png"}, Refused, {"--out=-a.png"}},
    {"ValueThatNamesAnOption", {"--out", "--quiet"}, Refused, {"--out=--quiet"}},
    {"ValueThatIsTwoDashes", {"--out", "--"}, Accepted, {"--out=--"}},
    {"ValueAfterEqualsStartingWithADash", {"-out=-x"}, Accepted, {"--out=-x"}},
    {"FlagsRepeat", {"--quiet", "--help", "--quiet"}, Refused, {"--quiet", "--help", "--quiet"}},
};

class TCommandLineAcceptTest : public testing::TestWithParam<TAcceptCase> {};

// Comparing whole vectors checks the order and the number of callback calls as well as the values,
// so a dropped, doubled or reordered option fails.
TEST_P(TCommandLineAcceptTest, TakesEachOptionInOrder) {
  const TAcceptCase &c = GetParam();
  EXPECT_EQ(Parse(c.Args, c.SingleDash), c.Taken);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TCommandLineAcceptTest, testing::ValuesIn(AcceptCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

struct TRejectCase {
  const char *Name;
  TArgs Args;
  TSingleDash SingleDash;
  // Compared in full, so a change to the parser's wording has to be made here too.
  const char *Message;  // the whole error line
};

// Several rows fix which fault is reported when more than one applies. In {"--out", "a", "--out"}
// the second --out is both a repeat and without a value, and the repeat is named. In
// FirstFaultWins reading stops at "--colour", before the later --out is looked at. Unknown options
// are quoted as typed, while known ones are named with two dashes even when given with one.
const TRejectCase RejectCases[] = {
    {"UnknownOption", {"--colour", "red"}, Accepted, "unknown option \"--colour\" (see --help)"},
    {"UnknownOptionNamedAsGiven", {"-colour=red"}, Accepted, "unknown option \"-colour=red\" (see --help)"},
    {"SingleDashWhereRefused", {"-out", "a.png"}, Refused, "unknown option \"-out\" (see --help)"},
    {"SingleDashWithEqualsWhereRefused",
     {"-out=a.png"},
     Refused,
     "unknown option \"-out=a.png\" (see --help)"},
    {"PlainArgument", {"picture.png"}, Accepted, "unknown option \"picture.png\" (see --help)"},
    {"TwoDashesAlone", {"--", "--out", "a"}, Refused, "unknown option \"--\" (see --help)"},
    {"TwoDashesAloneWhereSingleAccepted", {"--"}, Accepted, "unknown option \"--\" (see --help)"},
    {"OneDashAlone", {"-"}, Accepted, "unknown option \"-\" (see --help)"},
    {"EqualsWithoutAName", {"--=a"}, Refused, "unknown option \"--=a\" (see --help)"},
    {"MissingValue", {"--quiet", "--out"}, Refused, "--out needs a value (see --help)"},
    {"MissingValueSingleDash", {"-out"}, Accepted, "--out needs a value (see --help)"},
    {"EmptyValueAfterEquals", {"--out="}, Refused, "--out: empty value"},
    {"EmptyNextArgument", {"--out", ""}, Refused, "--out: empty value"},
    {"GivenTwice", {"--out", "a", "--out=b"}, Refused, "--out given more than once"},
    {"GivenTwiceInTwoForms", {"--out", "a", "-out", "b"}, Accepted, "--out given more than once"},
    {"GivenTwiceBeforeItsMissingValue", {"--out", "a", "--out"}, Refused, "--out given more than once"},
    {"FlagWithValue", {"--quiet=1"}, Refused, "--quiet takes no value"},
    {"FlagWithEmptyValue", {"--help="}, Refused, "--help takes no value"},
    {"FlagWithValueSingleDash", {"-quiet=1"}, Accepted, "--quiet takes no value"},
    {"BadValueFromItsParser",
     {"--count", "6"},
     Refused,
     "--count: bad value \"6\" (expected an integer 1..5)"},
    {"FirstFaultWins",
     {"--out", "a", "--colour", "--out"},
     Refused,
     "unknown option \"--colour\" (see --help)"},
};

class TCommandLineRejectTest : public testing::TestWithParam<TRejectCase> {};

TEST_P(TCommandLineRejectTest, RefusesWithTheErrorLine) {
  const TRejectCase &c = GetParam();
  try {
    // Getting past this line means nothing was thrown. ADD_FAILURE then records the failure
    // without throwing, so the handler below does not run for it.
    const TArgs taken = Parse(c.Args, c.SingleDash);
    ADD_FAILURE() << "accepted, " << taken.size() << " options taken";
  } catch (const TUsageError &e) {
    // The std::string makes this a comparison of text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(std::string(e.what()), c.Message);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, TCommandLineRejectTest, testing::ValuesIn(RejectCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.Name); });

// A command stands alone as the first argument; without one the options are
// read as before, a command word included as an option's value.
TEST(CommandLineCommands, CommandAloneOrOptions) {
  // In {"--out", "stop"} the word is used up as the option's value before it can count as a
  // command, so the command stays empty.
  const struct {
    TArgs Args;
    TArgs Taken;
  } accepted[] = {
      {{"start"}, {"command:start"}},
      {{"stop"}, {"command:stop"}},
      {{}, {"command:"}},
      {{"--quiet", "--out", "a"}, {"command:", "--quiet", "--out=a"}},
      {{"--out", "stop"}, {"command:", "--out=stop"}},
      {{"--out=start"}, {"command:", "--out=start"}},
  };
  for (const auto &c : accepted)
    EXPECT_EQ(ParseWithCommands(c.Args), c.Taken) << testing::PrintToString(c.Args);

  // The message depends on what came first. After "start", a second command word gives "one
  // command at a time", anything else "takes no options". A command after valid options is refused
  // as misplaced, but {"--colour", "start"} already fails at the unknown option. Command words
  // match in full and by case: "Start" and "starts" are unknown options.
  const struct {
    TArgs Args;
    const char *Message;
  } refused[] = {
      {{"start", "--quiet"}, "start takes no options: \"--quiet\" (see --help)"},
      {{"stop", "--help"}, "stop takes no options: \"--help\" (see --help)"},
      {{"start", "later"}, "start takes no options: \"later\" (see --help)"},
      {{"start", "stop"}, "one command at a time: \"start\" and \"stop\""},
      {{"stop", "stop"}, "one command at a time: \"stop\" and \"stop\""},
      {{"--quiet", "start"}, "start: a command comes alone, first (see --help)"},
      {{"--out", "a", "stop", "--quiet"}, "stop: a command comes alone, first (see --help)"},
      {{"--colour", "start"}, "unknown option \"--colour\" (see --help)"},
      {{"Start"}, "unknown option \"Start\" (see --help)"},
      {{"--start"}, "unknown option \"--start\" (see --help)"},
      {{"starts"}, "unknown option \"starts\" (see --help)"},
  };
  for (const auto &c : refused) {
    try {
      const TArgs taken = ParseWithCommands(c.Args);
      ADD_FAILURE() << "accepted: " << testing::PrintToString(taken);
    } catch (const TUsageError &e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// The helpers a program describes its options with put each value where it
// belongs, parsed or as given.
TEST(CommandLineOptions, HelpersStoreIntoTheirTargets) {
  bool quiet = false, called = false;
  std::string out;
  // Optional, so that a seed not given can be told from a seed of 0.
  std::optional<uint64_t> seed;
  int count = 0;
  // The seed is 2^64 - 1, the largest a uint64_t holds; parsing it through a signed or
  // floating-point type would not give it back exactly. The "-" is accepted here as a value,
  // although as an option by itself it is refused.
  ParseCommandLine({"--seed=18446744073709551615", "--out", "-", "--count", "4", "--quiet", "--call"},
                   {
                       FlagOption("--quiet", quiet),
                       FlagOption("--call", [&called] { called = true; }),
                       ValueOption("--out", out),
                       ValueOption("--seed", seed, ParseSeed),
                       ValueOption("--count", count,
                                   [](const std::string &n, const std::string &v) {
                                     // The bounds 0..9 are what make the narrowing to int
                                     // lossless.
                                     return static_cast<int>(ParseInteger(n, v, 0, 9));
                                   }),
                   });
  EXPECT_TRUE(quiet);
  EXPECT_TRUE(called);
  EXPECT_EQ(out, "-");
  EXPECT_EQ(seed, 18446744073709551615ull);
  EXPECT_EQ(count, 4);

  // With no arguments, neither building the options nor parsing may write to the targets.
  bool untouched = false;
  std::optional<uint64_t> noSeed;
  ParseCommandLine({}, {FlagOption("--quiet", untouched), ValueOption("--seed", noSeed, ParseSeed)});
  EXPECT_FALSE(untouched);
  EXPECT_FALSE(noSeed.has_value());
}

}  // namespace
