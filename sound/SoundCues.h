#pragma once
// The two sound cues: the start sound once at start-up and the frame sound
// with every new frame, both through the window's one media player. The
// caller says whether each is wanted; the cues keep no state of their own.

#include <string>

#include "sound/MediaPlayer.h"

// What became of the start sound.
enum class TStartSound {
  Skipped,  // not wanted, or no entry of that name
  Started,  // playing; the cue does not wait for it to end
  Failed,   // the entry could not be played (no sound device, no wave file, ...)
};

// Start-up: when `wanted` and an entry named path exists, plays it. A failure
// is not raised but given as Failed: a start sound that cannot be played
// means the caller plays no frame sounds for the rest of the run.
TStartSound PlayStartSoundCue(TMediaPlayer &player, const std::string &path, bool wanted);

// Each frame: when `wanted` (the frame sound is wanted and sound is still
// available) and an entry named path exists, plays it. A failure to play
// raises TMediaError to the caller. A missing file is skipped.
void PlayFrameSoundCue(TMediaPlayer &player, const std::string &path, bool wanted);
