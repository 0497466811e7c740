// The start and frame sound cues.

#include "SoundCues.h"

#include <sys/stat.h>

#include "Settings.h"

namespace {

// Any entry of that name counts: a folder, or a link pointing nowhere, too.
bool SoundEntryExists(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

void PlayStartSoundCue(TMediaPlayer &player, const std::string &path) {
  if (!StartSoundOn || !SoundEntryExists(path)) return;
  try {
    PlaySound(player, path);
  } catch (...) {
    Settings.SoundAvailable = 0;  // no frame sounds for the rest of the run
  }
}

void PlayFrameSoundCue(TMediaPlayer &player, const std::string &path) {
  if (Settings.SoundAvailable != 0 && FrameSoundOn && SoundEntryExists(path)) {
    PlaySound(player, path);
  }
}
