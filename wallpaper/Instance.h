#pragma once
// One chromulet-wallpaper in a user's session. The one that runs holds a
// lock on $XDG_RUNTIME_DIR/chromulet-wallpaper.lock (where there is no
// runtime folder, on chromulet-wallpaper.lock in the state folder); a second one
// finds it held and learns the first one's process id. --restore stops the
// one that runs before it puts anything back, so that no picture of the
// running one covers the user's own a moment later.

#include <string>

#include "files/Files.h"

struct TInstanceLock {
  TFileLock Lock;    // held by this process, or not held
  int Holder = 0;    // not held: the process that holds it (0: unknown)
  std::string Path;  // the lock's file; empty where there is no folder for it
};

// Takes the session's lock where it is free. Raises TFileError where the
// lock's file cannot be made.
TInstanceLock TakeInstanceLock();

// Takes the session's lock, first ending the chromulet-wallpaper that holds
// it (SIGTERM) and waiting at most `seconds` for it to end. Gives the
// process ended (0: none ran). Raises TBackendError (one line) where the
// running one cannot be ended.
int TakeInstanceLockFromRunning(TInstanceLock &lock, double seconds);
