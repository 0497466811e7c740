// The wave-audio player on SDL's disk and dummy audio drivers.

#include "sound/MediaPlayer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

// Plays generated wave files from a temporary folder with TMediaPlayer, then checks the bytes that
// reached a recording, the player's state or the TMediaError thrown. Tests that compare sound call
// RecordInto before opening the player, wait for enough output and close the player before reading
// the recording; most others use the dummy driver. A global environment puts counting wrappers
// around SDL's allocator before the first test. Tests about memory reset the recorded peak before
// opening a file and compare it with ModestAllocation afterwards.
constexpr int ShortSoundMs = 250;
// Sixteen below 2^32, so adding 16 or more to it in 32 bits wraps round to a small number.
constexpr uint32_t HugeLength = 0xFFFFFFF0u;
// Far more than any header or device buffer, far less than the lengths claimed.
constexpr size_t ModestAllocation = 1024 * 1024;

// Records the largest single allocation SDL asks for, forwarding to SDL's own
// allocator so memory from before and after stays interchangeable.
struct TAllocationWatch {
  static inline SDL_malloc_func Malloc = nullptr;
  static inline SDL_calloc_func Calloc = nullptr;
  static inline SDL_realloc_func Realloc = nullptr;
  static inline SDL_free_func Free = nullptr;
  // Atomic because SDL may also allocate on its audio thread.
  static inline std::atomic<size_t> Largest{0};

  static void Note(size_t size) {
    size_t seen = Largest.load();
    // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends once
    // the size is stored or a value at least as large is already there.
    while (size > seen && !Largest.compare_exchange_weak(seen, size)) {
    }
  }
  static void *WatchedMalloc(size_t size) {
    Note(size);
    return Malloc(size);
  }
  static void *WatchedCalloc(size_t n, size_t size) {
    Note(n * size);
    return Calloc(n, size);
  }
  static void *WatchedRealloc(void *p, size_t size) {
    Note(size);
    return Realloc(p, size);
  }

  static void Install() {
    // The originals must be fetched before the wrappers are set, and only once: a second Install
    // would fetch the wrappers themselves, and WatchedMalloc would then call itself without end.
    SDL_GetMemoryFunctions(&Malloc, &Calloc, &Realloc, &Free);
    SDL_SetMemoryFunctions(WatchedMalloc, WatchedCalloc, WatchedRealloc, Free);
  }
};

class TWatchAllocations : public ::testing::Environment {
 public:
  void SetUp() override { TAllocationWatch::Install(); }
};
// Registered during static initialization, so SetUp runs before the first test. Google Test takes
// ownership of the object and deletes it; the pointer exists only to make the call happen.
const auto *const WatchEnvironment = ::testing::AddGlobalTestEnvironment(new TWatchAllocations);

// The three formats have frames of 1, 4 and 2 bytes. In wave files 8-bit samples are unsigned with
// silence at 128, while 16-bit ones are signed with silence at 0.
const TPcmFormat MonoU8{1, 8000, 8};
const TPcmFormat StereoS16{2, 22050, 16};
const TPcmFormat MonoS16{1, 44100, 16};

class DiskPlayback : public ::testing::TestWithParam<TPcmFormat> {};

TEST_P(DiskPlayback, PlaysTheWholeSoundAsRecorded) {
  const TPcmFormat format = GetParam();
  TTempFolder folder;
  const std::string recording = folder / "recorded.raw";
  // The recording has to be set up before the player opens its device.
  RecordInto(recording);
  // For MonoU8, 250 ms at 8000 one-byte frames a second is 2000 bytes.
  const TBytes pcm = PatternBytes(format.BytesFor(ShortSoundMs), 1);
  WriteBytes(folder / "sound.wav", WaveFile(format, pcm));

  TMediaPlayer player;
  PlaySound(player, folder / "sound.wav");
  ASSERT_TRUE(player.IsOpen());
  EXPECT_EQ(player.DeviceSpec().freq, static_cast<int>(format.Rate));
  EXPECT_EQ(player.DeviceSpec().channels, format.Channels);
  EXPECT_EQ(player.DeviceSpec().format, format.SdlFormat());
  EXPECT_EQ(player.SoundBytes(), pcm.size());

  // One byte more than the sound, so that the recording has also reached the silence after it.
  ASSERT_TRUE(WaitForRecorded(recording, format.Silence(), pcm.size() + 1));
  player.Close();

  // Byte for byte: no resampling, no channel mixing, nothing lost; then the
  // device plays silence.
  const TBytes played = WithoutLeadingSilence(ReadBytes(recording), format.Silence());
  ASSERT_TRUE(StartsWith(played, pcm));
  for (size_t i = pcm.size(); i < played.size(); ++i) {
    ASSERT_EQ(played[i], format.Silence()) << "at byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskPlayback, ::testing::Values(MonoU8, StereoS16, MonoS16),
                         [](const auto &test) {
                           return std::to_string(test.param.Channels) + "ch" +
                                  std::to_string(test.param.Rate) + "Hz" + std::to_string(test.param.Bits) +
                                  "bit";
                         });

// Files the player must refuse, each with a text saying why.
struct TUnplayable {
  const char *Name;
  TBytes Bytes;
  bool SdlSaysWhy;  // the text is SDL's own error
};

// Takes the bytes by value and returns the altered copy, so one good file serves as the base for
// several bad ones.
TBytes WithLE(TBytes b, size_t at, uint32_t v, int size) {
  testfiles::PutLEAt(b, at, v, size);
  return b;
}

std::vector<TUnplayable> UnplayableFiles() {
  const TBytes good = WaveFile(MonoU8, PatternBytes(400, 3));
  const std::string text = "Just some text, no sound at all.\n";
  TBytes avi = good;
  std::memcpy(avi.data() + 8, "AVI ", 4);
  // Stops where the data chunk's four-letter tag begins, 4 bytes before its length. The table then
  // sets the RIFF length to the file size less 8, as that field leaves out the RIFF tag and
  // itself.
  const TBytes fmtOnly(good.begin(),
                       good.begin() + static_cast<std::ptrdiff_t>(testfiles::WaveDataLengthOffset - 4));
  return {
      {"PlainText", TBytes(text.begin(), text.end()), true},
      {"RiffButNotWave", avi, true},
      {"TwelveBitPcm", WithLE(good, testfiles::WaveBitsOffset, 12, 2), true},
      {"Mp3Encoding", WithLE(good, testfiles::WaveFormatTagOffset, 0x55, 2), true},
      {"NoChannels", WithLE(good, testfiles::WaveChannelsOffset, 0, 2), true},
      {"ZeroRate", WithLE(good, testfiles::WaveRateOffset, 0, 4), true},
      {"NoDataChunk",
       WithLE(fmtOnly, testfiles::WaveRiffLengthOffset, static_cast<uint32_t>(fmtOnly.size() - 8), 4), true},
      {"Empty", TBytes{}, false},
  };
}

class Unplayable : public ::testing::TestWithParam<TUnplayable> {};

TEST_P(Unplayable, FailsToOpenWithAText) {
  UseAudioDriver("dummy");
  TTempFolder folder;
  WriteBytes(folder / "good.wav", WaveFile(MonoU8, PatternBytes(400, 3)));
  WriteBytes(folder / "bad.wav", GetParam().Bytes);

  TMediaPlayer player;
  // A good sound comes first, so that the test also shows the failed open closing it.
  PlaySound(player, folder / "good.wav");
  ASSERT_TRUE(player.IsOpen());
  try {
    PlaySound(player, folder / "bad.wav");
    FAIL() << "opened " << GetParam().Name;
  } catch (const TMediaError &e) {
    EXPECT_STRNE(e.what(), "");
    EXPECT_STRNE(e.what(), UnknownMediaErrorText);
    if (GetParam().SdlSaysWhy) {
      EXPECT_STREQ(e.what(), SDL_GetError());
    }
    EXPECT_EQ(e.Stage(), TMediaStage::Decode);
    EXPECT_EQ(e.Path(), folder / "bad.wav");
    // Reading the file worked, so there is no file error to carry.
    EXPECT_FALSE(e.FileFailure().has_value());
  }
  EXPECT_FALSE(player.IsOpen()) << "the sound before was closed, the bad one not opened";
}

INSTANTIATE_TEST_SUITE_P(Files, Unplayable, ::testing::ValuesIn(UnplayableFiles()),
                         [](const auto &test) { return std::string(test.param.Name); });

TEST(MediaPlayer, RefusesFoldersMissingFilesAndOversizedFiles) {
  UseAudioDriver("dummy");
  TTempFolder folder;
  std::filesystem::create_directory(folder.Path / "folder.wav");
  {
    // Sparse: one byte over the bound costs no disk space.
    const int fd = ::open((folder / "huge.wav").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The header is that of a valid sound without samples, which leaves the size as the reason to
    // refuse the file.
    const TBytes header = WaveFile(MonoU8, {});
    ASSERT_EQ(::write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(::ftruncate(fd, MaxSoundFileSize + 1), 0);
    ::close(fd);
  }
  const struct {
    const char *Name;
    int Error;
  } cases[] = {{"folder.wav", EISDIR}, {"missing.wav", ENOENT}, {"huge.wav", EFBIG}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TMediaPlayer player;
    // Reset for each case, after the player is built, so the peak covers only this attempt.
    TAllocationWatch::Largest = 0;
    try {
      PlaySound(player, folder / c.Name);
      // ADD_FAILURE, unlike FAIL, does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "opened";
    } catch (const TMediaError &e) {
      EXPECT_STRNE(e.what(), "");
      EXPECT_STRNE(e.what(), UnknownMediaErrorText);
      // Reading the file failed; the file layer's error says where and why.
      EXPECT_EQ(e.Stage(), TMediaStage::ReadFile);
      ASSERT_TRUE(e.FileFailure().has_value());
      EXPECT_EQ(e.FileFailure()->Error(), c.Error);
      EXPECT_EQ(e.FileFailure()->Path(), folder / c.Name);
    }
    EXPECT_FALSE(player.IsOpen());
    EXPECT_LT(TAllocationWatch::Largest.load(), ModestAllocation);
  }
}

// Cut short anywhere: a text saying why, or the whole frames that are there.
TEST(MediaPlayer, TruncatedFilesFailOrPlayWhatIsThere) {
  const TPcmFormat format = StereoS16;
  const TBytes pcm = PatternBytes(format.FrameBytes() * 500, 5);
  const TBytes whole = WaveFile(format, pcm);
  TTempFolder folder;
  // The cuts fall in the RIFF header, the format chunk, the data chunk's header and the samples,
  // some of them in the middle of a frame.
  for (const size_t cut : {size_t{3}, size_t{11}, size_t{12}, size_t{20}, size_t{30}, size_t{39}, size_t{43},
                           testfiles::WaveHeaderBytes, testfiles::WaveHeaderBytes + 1,
                           testfiles::WaveHeaderBytes + 4 * 123 + 3, whole.size() - 1}) {
    SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
    const std::string recording = folder / ("cut" + std::to_string(cut) + ".raw");
    RecordInto(recording);
    WriteBytes(folder / "cut.wav", TBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));

    TMediaPlayer player;
    try {
      PlaySound(player, folder / "cut.wav");
    } catch (const TMediaError &e) {
      EXPECT_STRNE(e.what(), "");
      EXPECT_FALSE(player.IsOpen());
      // A refusal is accepted for each cut as long as it has a text and leaves nothing open.
      continue;
    }
    // Guards the unsigned subtraction, which would wrap for cuts inside the header.
    const size_t present = cut > testfiles::WaveHeaderBytes ? cut - testfiles::WaveHeaderBytes : 0;
    // Rounds down to whole frames: with 4 * 123 + 3 = 495 bytes present, 495 / 4 * 4 gives 492.
    const size_t expected = present / format.FrameBytes() * format.FrameBytes();
    EXPECT_EQ(player.SoundBytes(), expected);
    EXPECT_EQ(player.DeviceSpec().channels, format.Channels);
    EXPECT_EQ(player.DeviceSpec().freq, static_cast<int>(format.Rate));
    // Whatever plays is the file's own samples, then silence.
    if (expected > 0) {
      ASSERT_TRUE(WaitForRecorded(recording, format.Silence(), expected + 1));
    } else {
      // With no samples to wait for, any recorded byte shows that the device is running.
      ASSERT_TRUE(WaitUntil([&] { return !ReadBytes(recording).empty(); }));
    }
    player.Close();
    const TBytes played = WithoutLeadingSilence(ReadBytes(recording), format.Silence());
    const TBytes prefix(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(expected));
    ASSERT_TRUE(StartsWith(played, prefix));
    for (size_t i = expected; i < played.size(); ++i) ASSERT_EQ(played[i], format.Silence());
  }
}

// Lengths in headers that claim far more than the file holds, and formats
// that SDL would widen beyond their bytes, cost no more memory than the file.
TEST(MediaPlayer, ClaimedLengthsBeyondTheFileAllocateNoMoreThanTheFile) {
  UseAudioDriver("dummy");
  const TBytes pcm = PatternBytes(3000, 6);
  const TBytes good = WaveFile(MonoU8, pcm);
  TBytes listFirst(good.begin(), good.begin() + 12);  // a huge unknown chunk before "fmt "
  // The four length bytes read 0xFFFFFFF0 in little-endian order, though only two bytes of content
  // follow. The chunk goes in after byte 12, behind the RIFF tag, its length and WAVE.
  const TBytes list = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF, 'x', 'x'};
  listFirst.insert(listFirst.end(), list.begin(), list.end());
  listFirst.insert(listFirst.end(), good.begin() + 12, good.end());
  // 24-bit samples are widened to 32 bits: whole frames grow by a third.
  const TBytes wide = testfiles::BuildWave({.Channels = 6, .Rate = 8000, .BitsPerSample = 24, .Data = pcm});
  // 255 channels in 1-byte blocks, a fraction of the 765-byte frame: SDL
  // would make a 1020-byte frame of every byte.
  const TBytes wideByteBlocks =
      WithLE(testfiles::BuildWave({.Channels = 255, .Rate = 8000, .BitsPerSample = 24, .Data = pcm}),
             testfiles::WaveBlockAlignOffset, 1, 2);

  struct TCase {
    const char *Name;
    TBytes Bytes;
    // For the 24-bit frames of 18 bytes, 3000 / 18 gives 166 whole frames, and 6 channels of 4
    // bytes make 166 * 24 = 3984 bytes. Turning each of 3000 one-byte blocks into 1020 bytes would
    // take 3060000, well over ModestAllocation, so that file is to be refused.
    size_t SoundBytes;  // 0: refused
  } cases[] = {
      {"HugeDataLength", WithLE(good, testfiles::WaveDataLengthOffset, HugeLength, 4), pcm.size()},
      {"HugeRiffAndDataLengths",
       WithLE(WithLE(good, testfiles::WaveDataLengthOffset, HugeLength, 4), testfiles::WaveRiffLengthOffset,
              0xFFFFFFFFu, 4),
       pcm.size()},
      {"ZeroRiffLength", WithLE(good, testfiles::WaveRiffLengthOffset, 0, 4), pcm.size()},
      {"HugeChunkBeforeFormat", listFirst, 0},
      {"TwentyFourBitFrames", wide, pcm.size() / 18 * 6 * 4},
      {"TwentyFourBitBlocksBelowAFrame", wideByteBlocks, 0},
  };
  TTempFolder folder;
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(folder / "claims.wav", c.Bytes);
    TMediaPlayer player;
    TAllocationWatch::Largest = 0;
    if (c.SoundBytes > 0) {
      PlaySound(player, folder / "claims.wav");
      EXPECT_EQ(player.SoundBytes(), c.SoundBytes);
    } else {
      EXPECT_THROW(PlaySound(player, folder / "claims.wav"), TMediaError);
    }
    EXPECT_LT(TAllocationWatch::Largest.load(), ModestAllocation);
  }
}

TEST(MediaPlayer, WithoutADeviceOpenFailsWithSdlsTextAndLaterOpensTryAgain) {
  TTempFolder folder;
  WriteBytes(folder / "sound.wav", WaveFile(MonoU8, PatternBytes(400, 7)));
  TMediaPlayer player;

  UseAudioDriver(MissingDriver);
  try {
    PlaySound(player, folder / "sound.wav");
    FAIL() << "opened without a device";
  } catch (const TMediaError &e) {
    EXPECT_STRNE(e.what(), "");
    EXPECT_STREQ(e.what(), SDL_GetError());
    EXPECT_EQ(e.Stage(), TMediaStage::OpenDevice);
  }
  EXPECT_FALSE(player.IsOpen());

  UseAudioDriver("dummy");
  // The same player is used again, so this also shows that a failed open does not spoil the next
  // one.
  PlaySound(player, folder / "sound.wav");
  EXPECT_TRUE(player.IsOpen());
}

// SDL would otherwise take Ctrl+C and termination requests for itself, and
// the program could no longer be stopped that way.
TEST(MediaPlayer, LeavesInterruptAndTerminateSignalsAlone) {
  UseAudioDriver("dummy");
  TTempFolder folder;
  WriteBytes(folder / "sound.wav", WaveFile(MonoU8, PatternBytes(400, 8)));
  struct sigaction before[2]{};
  // A null new action makes sigaction only report the current one.
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &before[0]), 0);
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before[1]), 0);

  TMediaPlayer player;
  PlaySound(player, folder / "sound.wav");
  // Unless the sound really opened, SDL might not have started its audio and the comparison would
  // prove nothing.
  ASSERT_TRUE(player.IsOpen());
  struct sigaction after[2]{};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &after[0]), 0);
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after[1]), 0);
  EXPECT_EQ(after[0].sa_handler, before[0].sa_handler);
  EXPECT_EQ(after[1].sa_handler, before[1].sa_handler);
}

TEST(MediaPlayer, PlayWithoutAnOpenDeviceFailsAndCloseIsHarmless) {
  TMediaPlayer player;
  // Close has to accept a player that was never opened, while Play on the same player must throw.
  player.Close();
  EXPECT_THROW(player.Play(), TMediaError);
  EXPECT_FALSE(player.IsOpen());
}

}  // namespace
