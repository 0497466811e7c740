// One chromulet-wallpaper a session; see Instance.h.

#include "wallpaper/Instance.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "wallpaper/Backend.h"

namespace {

constexpr char LockName[] = "chromulet-wallpaper.lock";
constexpr auto LookAgainAfter = std::chrono::milliseconds(20);

std::string LockFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative path, or one where no folder stands, is passed over for the state folder.
  if (runtime != nullptr && runtime[0] == '/' && EntryKind(runtime) == TEntryKind::Folder) return runtime;
  return WallpaperStateFolder();
}

}  // namespace

TInstanceLock TakeInstanceLock() {
  TInstanceLock lock;
  const std::string folder = LockFolder();
  // Path stays empty here, which tells the caller below that there was no folder to lock in, not
  // that another process holds the lock.
  if (folder.empty()) return lock;
  MakeFolders(folder);
  lock.Path = folder + "/" + LockName;
  lock.Lock = TryLockFile(lock.Path, lock.Holder);
  return lock;
}

int TakeInstanceLockFromRunning(TInstanceLock &lock, double seconds) {
  lock = TakeInstanceLock();
  // With no folder this gives 0 too, though the lock is not held.
  if (lock.Lock.Held() || lock.Path.empty()) return 0;
  const int running = lock.Holder;
  // Must come before kill, which takes 0 or a negative number as a process group, 0 being our own.
  if (running <= 0)
    throw TBackendError("another chromulet-wallpaper holds " + lock.Path + ", and it cannot be told to end");
  // ESRCH means the holder is already gone, so the lock is simply tried again below.
  if (kill(running, SIGTERM) != 0 && errno != ESRCH)
    throw TBackendError("the chromulet-wallpaper that runs here (process " + std::to_string(running) +
                        ") cannot be ended: " + std::strerror(errno));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    lock = TakeInstanceLock();
    if (lock.Lock.Held()) return running;
    // Checked after a try, so even with 0 seconds the lock is tried once more after the signal.
    if (std::chrono::steady_clock::now() >= giveUp)
      throw TBackendError("the chromulet-wallpaper that runs here (process " + std::to_string(running) +
                          ") did not end when asked");
    std::this_thread::sleep_for(LookAgainAfter);
  }
}
