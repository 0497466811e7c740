#pragma once
// The window's hidden media player: plays one wave file at a time through
// SDL's audio, without waiting for the sound to end.

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "files/Files.h"

// Where a sound failed.
enum class TMediaStage {
  ReadFile,    // reading the wave file (FileFailure() tells why)
  Decode,      // decoding the wave: not a wave file, damaged, a format SDL does not take
  OpenDevice,  // starting the audio system or opening a sound device
  Play,        // handing the sound to the device
};

// Raised when a sound cannot be opened or played. Its what() is the detail:
// SDL's English text, or ours where SDL has none; the stage, the file and
// the file layer's error let the window word the failure itself.
class TMediaError : public std::runtime_error {
 public:
  TMediaError(TMediaStage stage, std::string path, const std::string &detail)
      : std::runtime_error(detail), FailedStage(stage), FilePath(std::move(path)) {}
  TMediaError(const std::string &detail, const TFileError &failure)
      : std::runtime_error(detail),
        FailedStage(TMediaStage::ReadFile),
        FilePath(failure.Path()),
        Failure(failure) {}

  TMediaStage Stage() const { return FailedStage; }
  const std::string &Path() const { return FilePath; }  // the sound's file name
  const char *Detail() const { return what(); }
  const std::optional<TFileError> &FileFailure() const { return Failure; }

 private:
  TMediaStage FailedStage;
  std::string FilePath;
  std::optional<TFileError> Failure;
};

// The text given when the system names no reason for a failure.
inline constexpr const char *UnknownMediaErrorText = "Unknown error code";

// Wave files larger than this are refused before they are read.
inline constexpr int64_t MaxSoundFileSize = int64_t{64} * 1024 * 1024;

enum TMPDeviceTypes {
  dtAutoSelect,  // chosen by the file; the only device this player drives is wave audio
  dtWaveAudio,
};

class TMediaPlayer {
 public:
  std::string FileName;
  TMPDeviceTypes DeviceType = dtAutoSelect;

  TMediaPlayer() = default;
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer &) = delete;
  TMediaPlayer &operator=(const TMediaPlayer &) = delete;

  // Closes the device already open, if any (silently, stopping its sound),
  // then loads FileName as a wave file and opens an audio device in the
  // sound's own rate, sample format and channel count, paused. Raises
  // TMediaError with SDL's text (or UnknownMediaErrorText) on failure, and
  // leaves no device open then.
  void Open();

  // Starts the open sound from its beginning and returns at once. Raises
  // TMediaError when no device is open or the sound cannot be handed to it.
  void Play();

  // Stops the sound and closes the device; nothing when none is open.
  void Close();

  // What the player holds, for whoever needs to know what is playing.
  bool IsOpen() const { return Device != 0; }
  SDL_AudioDeviceID DeviceId() const { return Device; }
  const SDL_AudioSpec &DeviceSpec() const { return Spec; }  // valid while open
  uint32_t SoundBytes() const { return SoundLength; }       // decoded sound length
  uint32_t QueuedBytes() const;                             // not yet taken by the device

 private:
  void EnsureAudio();
  void LoadWave();
  void FreeSound();

  bool AudioStarted = false;  // this player holds a reference on SDL's audio subsystem
  SDL_AudioDeviceID Device = 0;
  SDL_AudioSpec Spec{};
  Uint8 *Sound = nullptr;  // from SDL_LoadWAV_RW, freed with SDL_FreeWAV
  uint32_t SoundLength = 0;
};

// The one way a sound is started: sets the file name and wave audio, opens
// (closing whatever was open) and plays. An open failure raises TMediaError;
// a failure reported at play is ignored.
void PlaySound(TMediaPlayer &player, const std::string &path);
