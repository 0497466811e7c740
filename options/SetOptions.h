#pragma once
// The one call of the options library ChromuletOptions: shows the modal
// "Свойства" dialog for the seven stored settings.
//
// Arguments, first to last: the help file (8-bit text in the file system's
// encoding, may be null: the dialog then offers no help), whether sound is
// available (only the low 8 bits count: 0 disables the two sound checkboxes),
// and the seven values, each read and, when the user confirms, written back:
// frame sound and start sound (1 = on, anything else = off), softness range,
// source bound, minimum sources, pause length in hours, frame interval in
// seconds.
//
// Returns true when the user confirmed with OK; the seven values then hold the
// dialog's values, always within MinSources <= MaxSources <= 51,
// MinSources <= 50, pause 0..596 hours, frame interval 0..2147483 seconds and
// sound flags 0 or 1. Returns false, changing nothing, when the user cancels or
// closes the dialog, when a value pointer is null, and when no QApplication
// runs in the calling thread (the library shows its dialog in the caller's
// application and never creates one of its own).

#include <cstdint>

#define CHROMULET_OPTIONS_API __attribute__((visibility("default")))

extern "C" CHROMULET_OPTIONS_API bool SetOptions(const char *helpFile, uint32_t soundAvailable,
                                                 uint8_t *frameSound, uint8_t *startSound,
                                                 uint8_t *softnessRange, uint8_t *maxSources,
                                                 uint8_t *minSources, int32_t *pauseHours,
                                                 int32_t *frameSeconds);
