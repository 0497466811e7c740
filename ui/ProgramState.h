#pragma once
// The window program's own state, shared by its parts for the whole run: the
// settings record in effect, the sound flags taken from it, the program's
// random generator and the light sources of the frame to come. The libraries
// below the window take what they need of it as arguments; only the window
// program reaches these.

#include <cstdint>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"

// The record in effect, with its defaults from load on. Its intervals are in
// milliseconds once start-up has read the settings file.
extern TSettings Settings;

// Whether each sound is wanted: its setting in Settings is exactly 1, as of
// the last UpdateSoundFlags().
extern bool StartSoundOn;
extern bool FrameSoundOn;
void UpdateSoundFlags();

// Whether a frame plays its sound: wanted, and sound is still available (a
// start sound that failed turns it off for the rest of the run).
bool FrameSoundWanted();

// The program's generator, seeded from the clock at start-up by Randomize().
TRandom &ProgramRandom();
uint32_t Random(uint32_t m);
void Randomize();

// The set the next frame is rendered from, drawn afresh before every frame.
extern TLightSourceSet LightSourceSet;

// Draws LightSourceSet for a window of outer size w x h, from Settings with
// the program's generator.
void GenerateSources(int32_t w, int32_t h);
