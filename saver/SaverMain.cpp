// chromulet-saver: a fresh Chromulet picture every few seconds, at the full
// pixel size of where it draws, as a screen saver or a full-screen display.

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/SignalWatch.h"
#include "saver/OwnWindowSaver.h"
#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"
#include "saver/XWindowSaver.h"

namespace {

constexpr char ProgramName[] = "chromulet-saver";
constexpr int ExitFailed = 1;  // XScreenSaver's programs end so on bad usage as on failure

int Run(int argc, char **argv) {
  const TSaverOptions options =
      ParseSaverOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv("XSCREENSAVER_WINDOW"));
  if (options.Help) {
    std::cout << SaverHelpText;
    return 0;
  }
  if (options.Version) {
    std::cout << ProgramName << " " << CHROMULET_VERSION << "\n";
    return 0;
  }
  TPictureMaker maker(ResolveSaverSettings(options), options.Seed);
  // Before the window module is loaded and Qt or the renderer start a
  // thread: each of them inherits the blocked signals.
  TSignalWatch stopSignals({SIGTERM, SIGINT});
  if (options.Target == TSaverTarget::OwnWindow) return RunInOwnWindow(options, maker, stopSignals);
  return RunOnXWindow(options, maker, stopSignals);
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << ProgramName << ": " << e.what() << "\n";
    return ExitFailed;
  }
}
