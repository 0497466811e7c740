// The start and frame sound cues.

#include "sound/SoundCues.h"

#include "files/Files.h"

TStartSound PlayStartSoundCue(TMediaPlayer &player, const std::string &path, bool wanted) {
  if (!wanted || !EntryExists(path)) return TStartSound::Skipped;
  try {
    PlaySound(player, path);
  } catch (...) {
    return TStartSound::Failed;  // silently: the start sound is no reason for a report
  }
  return TStartSound::Started;
}

void PlayFrameSoundCue(TMediaPlayer &player, const std::string &path, bool wanted) {
  if (wanted && EntryExists(path)) PlaySound(player, path);
}
