// The wave-audio player on SDL2: the whole sound is decoded at open, handed
// to the device's queue at play, and SDL's audio thread plays it from there.

#include "MediaPlayer.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <vector>

#include "Files.h"

namespace {

constexpr size_t RiffHeaderSize = 12;  // "RIFF", length, "WAVE"
constexpr size_t ChunkHeaderSize = 8;  // four-character code, length
constexpr size_t FirstChunkAfterRiff = RiffHeaderSize;
constexpr size_t FirstChunkAfterBareWave = 4;  // SDL also takes a file that starts at "WAVE"
constexpr size_t LengthOffset = 4;             // of a chunk's length within its header
constexpr Uint16 DefaultBufferFrames = 0;      // SDL's default, about 46 ms of sound

const char *const NoDeviceOpenText = "No sound device is open";
const char *const NotRegularFileText = "Not a regular file";
const char *const EmptyFileText = "The file is empty: not a wave file";
const char *const FileTooLargeText = "The file is too large for a sound (over 64 MiB)";

std::string SdlErrorText() {
  const char *text = SDL_GetError();
  return text != nullptr && *text != '\0' ? std::string(text) : std::string(UnknownMediaErrorText);
}

std::string SystemErrorText(int code) {
  return code != 0 ? std::generic_category().message(code) : std::string(UnknownMediaErrorText);
}

// The whole file, refused when it is not a regular file or larger than
// MaxSoundFileSize. Never opened when it is a pipe, so it cannot hold us up.
std::vector<Uint8> ReadSoundFile(const std::string &path) {
  std::vector<Uint8> bytes;
  try {
    bytes = ReadRegularFile(path, MaxSoundFileSize);
  } catch (const TFileError &e) {
    if (e.Error() == NotRegularFileError) throw TMediaError(NotRegularFileText);
    if (e.Error() == EFBIG) throw TMediaError(FileTooLargeText);
    throw TMediaError(SystemErrorText(e.Error()));
  }
  if (bytes.empty()) throw TMediaError(EmptyFileText);
  return bytes;
}

uint32_t GetLE32(const std::vector<Uint8> &b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

void PutLE32(std::vector<Uint8> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<Uint8>(v >> (8 * i));
}

bool HasCode(const std::vector<Uint8> &b, size_t at, const char *code) {
  return b.size() >= at + 4 && std::memcmp(b.data() + at, code, 4) == 0;
}

// SDL's wave reader allocates what a chunk header claims before it reads.
// Lengths running past the end of the file are cut to the bytes present, so a
// hostile header costs no more memory than the file itself; a truncated file
// then plays as far as it goes, as SDL would play it from the disk.
void ClampChunkLengths(std::vector<Uint8> &b) {
  size_t pos;
  if (HasCode(b, 0, "RIFF") && b.size() >= RiffHeaderSize) {
    const uint32_t present = static_cast<uint32_t>(b.size() - ChunkHeaderSize);
    const uint32_t claimed = GetLE32(b, LengthOffset);
    if (claimed == 0 || claimed > present) PutLE32(b, LengthOffset, present);
    pos = FirstChunkAfterRiff;
  } else if (HasCode(b, 0, "WAVE")) {
    pos = FirstChunkAfterBareWave;
  } else {
    return;  // not a wave file at all; SDL says so
  }
  while (b.size() - pos >= ChunkHeaderSize) {
    const size_t present = b.size() - pos - ChunkHeaderSize;
    uint32_t length = GetLE32(b, pos + LengthOffset);
    if (length > present) {
      length = static_cast<uint32_t>(present);
      PutLE32(b, pos + LengthOffset, length);
    }
    pos += ChunkHeaderSize + length + (length & 1u);
    if (pos > b.size()) break;
  }
}

}  // namespace

TMediaPlayer::~TMediaPlayer() {
  Close();
  if (AudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TMediaPlayer::EnsureAudio() {
  if (AudioStarted) return;
  // The window's toolkit owns Ctrl+C and termination, not SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_ClearError();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw TMediaError(SdlErrorText());
  AudioStarted = true;
}

void TMediaPlayer::LoadWave() {
  std::vector<Uint8> bytes = ReadSoundFile(FileName);
  ClampChunkLengths(bytes);

  SDL_ClearError();
  SDL_RWops *source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (source == nullptr) throw TMediaError(SdlErrorText());
  SDL_AudioSpec wave{};
  Uint8 *sound = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV_RW(source, 1, &wave, &sound, &length) == nullptr) {
    throw TMediaError(SdlErrorText());
  }
  Sound = sound;
  SoundLength = length;
  Spec = wave;
}

void TMediaPlayer::Open() {
  Close();
  // Both device types mean wave audio here: it is the only device there is.
  EnsureAudio();
  LoadWave();

  SDL_AudioSpec wanted = Spec;
  wanted.samples = DefaultBufferFrames;
  wanted.callback = nullptr;  // the sound goes through the device's queue
  wanted.userdata = nullptr;
  SDL_AudioSpec obtained{};
  SDL_ClearError();
  // No changes allowed: SDL converts to whatever the hardware takes, so the
  // sound keeps its rate, channels and length.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    const std::string text = SdlErrorText();
    FreeSound();
    throw TMediaError(text);
  }
  Device = device;
  Spec = obtained;
}

void TMediaPlayer::Play() {
  if (Device == 0) throw TMediaError(NoDeviceOpenText);
  SDL_PauseAudioDevice(Device, 1);
  SDL_ClearQueuedAudio(Device);
  SDL_ClearError();
  if (SoundLength > 0 && SDL_QueueAudio(Device, Sound, SoundLength) != 0) {
    throw TMediaError(SdlErrorText());
  }
  SDL_PauseAudioDevice(Device, 0);
}

void TMediaPlayer::Close() {
  if (Device != 0) {
    SDL_CloseAudioDevice(Device);  // waits for the audio thread: nothing more is played
    Device = 0;
  }
  FreeSound();
}

void TMediaPlayer::FreeSound() {
  SDL_FreeWAV(Sound);
  Sound = nullptr;
  SoundLength = 0;
  Spec = SDL_AudioSpec{};
}

uint32_t TMediaPlayer::QueuedBytes() const { return Device != 0 ? SDL_GetQueuedAudioSize(Device) : 0; }

void PlaySound(TMediaPlayer &player, const std::string &path) {
  player.FileName = path;
  player.DeviceType = dtWaveAudio;
  player.Open();
  try {
    player.Play();
  } catch (const TMediaError &) {
    // The device reported a failure at play: the sound is simply not heard.
  }
}
