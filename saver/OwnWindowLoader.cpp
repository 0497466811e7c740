// Its own window is the one mode that needs Qt, whose libraries take longer
// to load than all the rest of the program to start. They are loaded with
// the window module, only for that mode, so that drawing into an X window
// (the screen saver's preview is started and ended often) starts without
// them.

#include <dlfcn.h>

#include <optional>
#include <string>

#include "files/Files.h"
#include "saver/OwnWindowModule.h"
#include "saver/OwnWindowSaver.h"

int RunInOwnWindow(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals) {
  // The module lies where the program's private libraries lie, the same way
  // from the program's folder once installed as in the build tree. A full
  // path, since the run path is the loader's to interpret, not always ours.
  const std::optional<std::string> programFolder = ProgramFolder();
  if (!programFolder) throw TUsageError("cannot find its own folder, where its window module lies");
  const std::string path = *programFolder + "/" + CHROMULET_SAVER_MODULE_FOLDER + "/" + OwnWindowModuleName;
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw TUsageError(std::string("cannot load its window module: ") + dlerror());
  auto *run = reinterpret_cast<TRunInOwnWindow *>(dlsym(module, OwnWindowEntryName));
  if (run == nullptr) throw TUsageError(std::string("its window module is incomplete: ") + dlerror());
  // The module stays loaded: Qt is not made to be unloaded.
  return run(options, maker, stopSignals);
}
