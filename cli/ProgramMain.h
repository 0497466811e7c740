#pragma once
// What every command-line program's main does alike: it answers --help and
// --version on stdout, and ends on an exception with one line on stderr,
// "PROGRAM: what", and the program's own exit status.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TProgram {
  const char *Name;     // as its error lines and --version name it: "chromulet-render"
  const char *Version;  // the line of --version: "NAME VERSION"
  int ExitBadUsage;     // a TUsageError, or a settings file it cannot use (TSettingsFileError)
  int ExitFailure;      // any other exception
};

// Writes the help text for `help`, else the version line for `version`, to
// stdout. Whether it wrote either: the program then ends with status 0.
bool AnswerHelpOrVersion(const TProgram &program, bool help, bool version, std::string_view helpText);

// main's body: gives `run` the arguments without the program's name and
// returns its exit status; an exception it lets out ends the program as
// above.
int RunProgram(const TProgram &program, int argc, char **argv,
               const std::function<int(const std::vector<std::string> &args)> &run);
