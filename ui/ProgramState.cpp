// The window program's state for the whole run.

#include "ui/ProgramState.h"

TSettings Settings;
bool StartSoundOn = true;
bool FrameSoundOn = true;
TLightSourceSet LightSourceSet;

void UpdateSoundFlags() {
  StartSoundOn = Settings.PlayStartSound == 1;
  FrameSoundOn = Settings.PlayFrameSound == 1;
}

// SoundAvailable is read afresh on each call, so clearing it silences frames at once, without
// another UpdateSoundFlags().
bool FrameSoundWanted() { return FrameSoundOn && Settings.SoundAvailable != 0; }

TRandom &ProgramRandom() {
  // Built on first use and shared, so Randomize() reseeds the very sequence that Random() and
  // GenerateSources() draw from.
  static TRandom generator;
  return generator;
}

uint32_t Random(uint32_t m) { return ProgramRandom()(m); }

void Randomize() { ProgramRandom().SeedFromClock(); }

void GenerateSources(int32_t w, int32_t h) {
  GenerateSources(Settings, w, h, ProgramRandom(), LightSourceSet);
}
