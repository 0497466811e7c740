// The frame of the command-line programs' main functions. See ProgramMain.h.

#include "cli/ProgramMain.h"

#include <exception>
#include <iostream>

#include "cli/UsageError.h"
#include "settings/SettingsFile.h"

// Prints the help or version text when asked, and otherwise runs the program's work inside a frame
// that turns a std::exception into one stderr line and an exit status.
bool AnswerHelpOrVersion(const TProgram &program, bool help, bool version, std::string_view helpText) {
  if (help) {
    std::cout << helpText;
    return true;
  }
  if (version) {
    std::cout << program.Name << " " << program.Version << "\n";
    return true;
  }
  return false;
}

int RunProgram(const TProgram &program, int argc, char **argv,
               const std::function<int(const std::vector<std::string> &args)> &run) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &e) {
    std::cerr << program.Name << ": " << e.what() << "\n";
    // The casts test the object's dynamic type, so a class derived from either error also ends
    // with ExitBadUsage.
    const bool badUsage = dynamic_cast<const TUsageError *>(&e) != nullptr ||
                          dynamic_cast<const TSettingsFileError *>(&e) != nullptr;
    return badUsage ? program.ExitBadUsage : program.ExitFailure;
  }
}
