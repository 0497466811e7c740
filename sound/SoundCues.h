#pragma once
// The two sound cues: the start sound once at start-up and the frame sound
// with every new frame, both through the window's one media player.

#include <string>

#include "sound/MediaPlayer.h"

// Start-up: when StartSoundOn and an entry named path exists, plays it. Any
// failure clears Settings.SoundAvailable, silently; nothing is raised.
void PlayStartSoundCue(TMediaPlayer &player, const std::string &path);

// Each frame: when Settings.SoundAvailable is not 0, FrameSoundOn is set and an
// entry named path exists, plays it. A failure to open raises TMediaError to
// the caller. A missing file is skipped.
void PlayFrameSoundCue(TMediaPlayer &player, const std::string &path);
