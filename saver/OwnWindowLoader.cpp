// Its own window is the one mode that needs Qt, whose libraries take longer
// to load than all the rest of the program to start. They are loaded with
// the window module, only for that mode, so that drawing into an X window
// (the screen saver's preview is started and ended often) starts without
// them.

#include <dlfcn.h>

#include <string>

#include "OwnWindowModule.h"
#include "OwnWindowSaver.h"

int RunInOwnWindow(const TSaverOptions &options, TPictureMaker &maker, int stopDescriptor) {
  // Found through the program's run path: beside its private libraries once
  // installed, in the build's library folder before.
  void *module = dlopen(OwnWindowModuleName, RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) throw TSaverUsageError(std::string("cannot load its window module: ") + dlerror());
  auto *run = reinterpret_cast<TRunInOwnWindow *>(dlsym(module, OwnWindowEntryName));
  if (run == nullptr) throw TSaverUsageError(std::string("its window module is incomplete: ") + dlerror());
  // The module stays loaded: Qt is not made to be unloaded.
  return run(options, maker, stopDescriptor);
}
