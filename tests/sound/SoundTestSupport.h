#pragma once
// Wave files in the players' formats, temporary folders, the audio driver choice and
// reading back what SDL's disk driver recorded.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/TestFiles.h"

namespace soundtest {

using TBytes = testfiles::TBytes;

constexpr uint8_t SilenceU8 = 0x80;
constexpr uint8_t SilenceS16 = 0x00;

// Recordings are waited for at most this long; the waits end as soon as the
// sound is there.
constexpr std::chrono::seconds RecordingTimeout{20};
constexpr std::chrono::milliseconds PollStep{10};

struct TPcmFormat {
  uint16_t Channels;
  uint32_t Rate;
  uint16_t Bits;  // 8 (unsigned) or 16 (signed, little-endian)

  size_t FrameBytes() const { return size_t{Channels} * Bits / 8; }
  size_t BytesFor(int milliseconds) const {
    return size_t{Rate} * static_cast<size_t>(milliseconds) / 1000 * FrameBytes();
  }
  uint8_t Silence() const { return Bits == 8 ? SilenceU8 : SilenceS16; }
  SDL_AudioFormat SdlFormat() const { return Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB; }
};

// Sample bytes that are never silence in either format (never 0x00 or 0x80),
// in a cycle that differs with the seed.
inline TBytes PatternBytes(size_t count, unsigned seed) {
  constexpr unsigned CycleLength = 126;
  TBytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(1 + (i * 37 + seed * 11) % CycleLength);
  return b;
}

// A plain PCM wave file holding exactly these samples.
inline TBytes WaveFile(const TPcmFormat &f, const TBytes &pcm) {
  return testfiles::BuildWave({.Channels = f.Channels, .Rate = f.Rate, .BitsPerSample = f.Bits, .Data = pcm});
}

inline void WriteBytes(const std::filesystem::path &path, const TBytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline TBytes ReadBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder, removed with everything in it at the end.
class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "chromulet-sound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TTempFolder(const TTempFolder &) = delete;
  TTempFolder &operator=(const TTempFolder &) = delete;

  std::string operator/(const std::string &name) const { return (Path / name).string(); }

  std::filesystem::path Path;
};

// SDL reads the driver when its audio starts (each player starts it anew)
// and the disk driver's file when a device opens.
inline void UseAudioDriver(const std::string &name) { ::setenv("SDL_AUDIODRIVER", name.c_str(), 1); }
inline void RecordInto(const std::string &path) {
  UseAudioDriver("disk");
  ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  ::unsetenv("SDL_DISKAUDIODELAY");  // the driver's own pace: real time
}
constexpr const char *MissingDriver = "no-such-audio-driver";

// The recording without the silence the device plays before the sound starts.
inline TBytes WithoutLeadingSilence(const TBytes &recorded, uint8_t silence) {
  size_t start = 0;
  while (start < recorded.size() && recorded[start] == silence) ++start;
  return TBytes(recorded.begin() + static_cast<std::ptrdiff_t>(start), recorded.end());
}

inline bool StartsWith(const TBytes &whole, const TBytes &prefix) {
  return whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// Polls until the condition holds; false when it never did in time.
inline bool WaitUntil(const std::function<bool()> &condition) {
  const auto deadline = std::chrono::steady_clock::now() + RecordingTimeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(PollStep);
  }
  return true;
}

// Waits until the recording holds at least `count` bytes after its leading silence.
inline bool WaitForRecorded(const std::string &path, uint8_t silence, size_t count) {
  return WaitUntil([&] { return WithoutLeadingSilence(ReadBytes(path), silence).size() >= count; });
}

}  // namespace soundtest
