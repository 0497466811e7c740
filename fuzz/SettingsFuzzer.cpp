// Any bytes as the settings file "Chromulet.dat".
//
// Properties: reading never fails but with the input error (106); it never
// touches the fields that are not stored; and whatever was read is written
// back by WriteSettings and reads back as itself.

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "settings/Settings.h"

namespace {

// Values the reader must leave alone, and a record unlike any file's.
constexpr uint8_t SoundAvailableMark = 0xA5;
constexpr uint8_t PausedMark = 0x5A;

TSettings MarkedRecord() {
  TSettings s;
  s.SoundAvailable = SoundAvailableMark;
  s.Paused = PausedMark;
  return s;
}

bool SameStoredValues(const TSettings &a, const TSettings &b) {
  return a.MinSources == b.MinSources && a.MaxSources == b.MaxSources && a.SoftnessRange == b.SoftnessRange &&
         a.FrameInterval == b.FrameInterval && a.PauseInterval == b.PauseInterval &&
         a.PlayStartSound == b.PlayStartSound && a.PlayFrameSound == b.PlayFrameSound;
}

// Reads `path`; true when the input error was raised (all values stored).
bool Read(const std::string &path, TSettings &s) {
  try {
    FUZZ_CHECK(ReadSettings(path, s) == SettingsRead);
    return false;
  } catch (const TSettingsInputError &) {
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::TScratchFile input("Chromulet.dat");
  static const fuzz::TScratchFile rewritten("Rewritten.dat");

  fuzz::WriteScratch(input.Path, data, size);
  TSettings read = MarkedRecord();
  Read(input.Path, read);
  FUZZ_CHECK(read.SoundAvailable == SoundAvailableMark && read.Paused == PausedMark);

  // Start-up writes straight back what it read: every value must survive.
  FUZZ_CHECK(WriteSettings(rewritten.Path, read).Outcome == SettingsWritten);
  TSettings back = MarkedRecord();
  FUZZ_CHECK(!Read(rewritten.Path, back));
  FUZZ_CHECK(SameStoredValues(read, back));
  return 0;
}
