// Any bytes as a sound file ("Chromulet.wav", "ChangeFrame.wav"), opened by
// the media player on SDL's dummy audio driver, up to an open device.
//
// Properties: opening either gives an open device or raises TMediaError with
// a text and leaves no device open; the sound opened is no larger than the
// file's bytes can decode to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "sound/MediaPlayer.h"

namespace {

// SDL's wave reader is not instrumented, so libFuzzer cannot see its paths.
// Its outcomes tell them apart instead: each error text, and each format it
// accepts, counts as coverage of its own.
constexpr size_t OutcomeSlots = 512;
constexpr size_t MaxDecodedBytesPerFileByte = 4;
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t OutcomeCounters[OutcomeSlots];

void NoteOutcome(const std::string &outcome) {
  uint8_t &counter = OutcomeCounters[std::hash<std::string>{}(outcome) % OutcomeSlots];
  if (counter < UINT8_MAX) ++counter;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A device that is always there and plays nothing aloud.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fuzz::TScratchFile sound("ChangeFrame.wav");
  // One player for the run, as the window has: SDL's audio starts once.
  static TMediaPlayer *const player = new TMediaPlayer;

  fuzz::WriteScratch(sound.Path, data, size);
  player->FileName = sound.Path;
  player->DeviceType = dtWaveAudio;
  try {
    player->Open();
  } catch (const TMediaError &e) {
    NoteOutcome(e.what());
    FUZZ_CHECK(std::strlen(e.what()) > 0);
    FUZZ_CHECK(!player->IsOpen());
    return 0;
  }
  FUZZ_CHECK(player->IsOpen());
  const SDL_AudioSpec &spec = player->DeviceSpec();
  NoteOutcome("open " + std::to_string(spec.format) + " " + std::to_string(spec.channels) + " " +
              std::to_string(player->SoundBytes() == 0));
  // Decoding (ADPCM, A-law, mu-law to 16 bits) at most quadruples the bytes
  // the file holds: whatever its headers claim, memory follows the file.
  FUZZ_CHECK(player->SoundBytes() <= MaxDecodedBytesPerFileByte * size);
  player->Close();
  FUZZ_CHECK(!player->IsOpen());
  return 0;
}
