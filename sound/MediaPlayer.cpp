// The wave-audio player on SDL2: the whole sound is decoded at open, handed
// to the device's queue at play, and SDL's audio thread plays it from there.

#include "sound/MediaPlayer.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "files/Files.h"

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
const char *const UnsupportedBlockAlignmentText =
    "Unsupported block alignment";  // SDL's words for its own refusals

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
    if (e.Error() == NotRegularFileError) throw TMediaError(NotRegularFileText, e);
    if (e.Error() == EFBIG) throw TMediaError(FileTooLargeText, e);
    throw TMediaError(SystemErrorText(e.Error()), e);
  }
  // Nothing for the decoder to recognise.
  if (bytes.empty()) throw TMediaError(TMediaStage::Decode, path, EmptyFileText);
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

// Calls `visit` with the offset and length of each chunk after the RIFF header
// (or after a bare "WAVE"), as SDL's wave reader walks them; stops when
// `visit` returns false or the file ends. Nothing for a file that is not a
// wave file at all: SDL says so.
template <typename TVisit>
void ForEachChunk(const std::vector<Uint8> &b, TVisit visit) {
  size_t pos;
  if (HasCode(b, 0, "RIFF") && b.size() >= RiffHeaderSize) {
    pos = FirstChunkAfterRiff;
  } else if (HasCode(b, 0, "WAVE")) {
    pos = FirstChunkAfterBareWave;
  } else {
    return;
  }
  while (b.size() - pos >= ChunkHeaderSize) {
    const uint32_t length = GetLE32(b, pos + LengthOffset);
    if (!visit(pos, length)) return;
    pos += ChunkHeaderSize + size_t{length} + (length & 1u);
    if (pos > b.size()) return;
  }
}

// SDL's wave reader allocates what a chunk header claims before it reads.
// Lengths running past the end of the file are cut to the bytes present, so a
// hostile header costs no more memory than the file itself; a truncated file
// then plays as far as it goes, as SDL would play it from the disk.
void ClampChunkLengths(std::vector<Uint8> &b) {
  if (HasCode(b, 0, "RIFF") && b.size() >= RiffHeaderSize) {
    const uint32_t present = static_cast<uint32_t>(b.size() - ChunkHeaderSize);
    const uint32_t claimed = GetLE32(b, LengthOffset);
    if (claimed == 0 || claimed > present) PutLE32(b, LengthOffset, present);
  }
  ForEachChunk(b, [&b](size_t pos, uint32_t length) {
    const size_t present = b.size() - pos - ChunkHeaderSize;
    if (length > present) PutLE32(b, pos + LengthOffset, static_cast<uint32_t>(present));
    return true;
  });
}

uint16_t GetLE16(const std::vector<Uint8> &b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The wave format fields that decide how large SDL's decoded sound is.
struct TWaveFormat {
  uint16_t Encoding = 0;  // the format tag, or an extensible header's subformat
  uint16_t Channels = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
};

constexpr uint16_t PcmEncoding = 1;
constexpr uint16_t ExtensibleTag = 0xFFFE;
constexpr size_t BasicFormatSize = 16;       // tag, channels, rate, byte rate, block align, bits
constexpr size_t ExtensibleFormatSize = 40;  // the basic fields, the extension's size and 22 bytes
constexpr uint16_t ExtensionSize = 22;
constexpr size_t ChannelsAt = 2, BlockAlignAt = 12, BitsAt = 14, ExtensionSizeAt = 16, SubformatAt = 24;
// The subformat of an extensible header: its first two bytes are the
// encoding's tag, the rest is the same for every tag SDL knows.
constexpr Uint8 SubformatTail[14] = {0, 0, 0, 0, 16, 0, 128, 0, 0, 170, 0, 56, 155, 113};

// The first "fmt " chunk, the one SDL decodes by; none when there is no
// complete basic one (SDL then refuses the file itself).
std::optional<TWaveFormat> ReadWaveFormat(const std::vector<Uint8> &b) {
  std::optional<TWaveFormat> found;
  ForEachChunk(b, [&](size_t pos, uint32_t length) {
    if (!HasCode(b, pos, "fmt ")) return true;
    const size_t at = pos + ChunkHeaderSize;
    if (length < BasicFormatSize || b.size() - at < BasicFormatSize) return false;
    TWaveFormat f;
    f.Encoding = GetLE16(b, at);
    f.Channels = GetLE16(b, at + ChannelsAt);
    f.BlockAlign = GetLE16(b, at + BlockAlignAt);
    f.BitsPerSample = GetLE16(b, at + BitsAt);
    if (f.Encoding == ExtensibleTag && length >= ExtensibleFormatSize &&
        b.size() - at >= ExtensibleFormatSize && GetLE16(b, at + ExtensionSizeAt) >= ExtensionSize) {
      const bool known =
          std::memcmp(b.data() + at + SubformatAt + 2, SubformatTail, sizeof SubformatTail) == 0;
      f.Encoding = known ? GetLE16(b, at + SubformatAt) : 0;
    }
    found = f;
    return false;
  });
  return found;
}

// SDL takes a PCM block alignment that is a fraction of the sample frame and
// counts the frames by it. For 24-bit samples, which it widens to 32 bits, it
// then makes a whole frame of every block: a 1-byte block of a 255-channel
// file grows to 1020 bytes, filled from memory it never wrote. Such a file
// is refused before SDL sees it, so that the decoded sound stays within four
// times the file's bytes (the most any encoding SDL takes decodes to).
void RefuseWideningBelowAFrame(const std::vector<Uint8> &bytes, const std::string &path) {
  constexpr uint16_t WidenedBits = 24;
  const std::optional<TWaveFormat> f = ReadWaveFormat(bytes);
  if (!f || f->Encoding != PcmEncoding || f->BitsPerSample != WidenedBits) return;
  if (uint32_t{f->BlockAlign} != uint32_t{f->Channels} * (WidenedBits / 8))
    throw TMediaError(TMediaStage::Decode, path, UnsupportedBlockAlignmentText);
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
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw TMediaError(TMediaStage::OpenDevice, FileName, SdlErrorText());
  AudioStarted = true;
}

void TMediaPlayer::LoadWave() {
  std::vector<Uint8> bytes = ReadSoundFile(FileName);
  ClampChunkLengths(bytes);
  RefuseWideningBelowAFrame(bytes, FileName);

  SDL_ClearError();
  SDL_RWops *source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (source == nullptr) throw TMediaError(TMediaStage::Decode, FileName, SdlErrorText());
  SDL_AudioSpec wave{};
  Uint8 *sound = nullptr;
  Uint32 length = 0;
  if (SDL_LoadWAV_RW(source, 1, &wave, &sound, &length) == nullptr) {
    throw TMediaError(TMediaStage::Decode, FileName, SdlErrorText());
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
    throw TMediaError(TMediaStage::OpenDevice, FileName, text);
  }
  Device = device;
  Spec = obtained;
}

void TMediaPlayer::Play() {
  if (Device == 0) throw TMediaError(TMediaStage::Play, FileName, NoDeviceOpenText);
  SDL_PauseAudioDevice(Device, 1);
  SDL_ClearQueuedAudio(Device);
  SDL_ClearError();
  if (SoundLength > 0 && SDL_QueueAudio(Device, Sound, SoundLength) != 0) {
    throw TMediaError(TMediaStage::Play, FileName, SdlErrorText());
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
