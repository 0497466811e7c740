// chromulet-saver: a fresh Chromulet picture every few seconds, at the full
// pixel size of where it draws, as a screen saver or a full-screen display.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/ProgramMain.h"
#include "cli/SignalWatch.h"
#include "saver/OwnWindowSaver.h"
#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"
#include "saver/XWindowSaver.h"

namespace {

constexpr int ExitFailed = 1;  // XScreenSaver's programs end so on bad usage as on failure
constexpr TProgram Program{SaverProgramName, CHROMULET_VERSION, ExitFailed, ExitFailed};

int Run(const std::vector<std::string> &args) {
  const TSaverOptions options = ParseSaverOptions(args, std::getenv("XSCREENSAVER_WINDOW"));
  if (AnswerHelpOrVersion(Program, options.Help, options.Version, SaverHelpText)) return 0;
  TPictureMaker maker(ResolveSaverSettings(options), options.Seed);
  // Before the window module is loaded and Qt or the renderer start a
  // thread: each of them inherits the blocked signals.
  TSignalWatch stopSignals({SIGTERM, SIGINT});
  if (options.Target == TSaverTarget::OwnWindow) return RunInOwnWindow(options, maker, stopSignals);
  return RunOnXWindow(options, maker, stopSignals);
}

}  // namespace

int main(int argc, char **argv) { return RunProgram(Program, argc, argv, Run); }
