// The start and frame sound cues.

#include "sound/SoundCues.h"

#include "files/Files.h"
#include "settings/Settings.h"

void PlayStartSoundCue(TMediaPlayer &player, const std::string &path) {
  if (!StartSoundOn || !EntryExists(path)) return;
  try {
    PlaySound(player, path);
  } catch (...) {
    Settings.SoundAvailable = 0;  // no frame sounds for the rest of the run
  }
}

void PlayFrameSoundCue(TMediaPlayer &player, const std::string &path) {
  if (Settings.SoundAvailable != 0 && FrameSoundOn && EntryExists(path)) {
    PlaySound(player, path);
  }
}
