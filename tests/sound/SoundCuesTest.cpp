// The start and frame sound cues: when they play, what a failure does.

#include "sound/SoundCues.h"

#include <unistd.h>

#include "settings/Settings.h"
#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

namespace {

const TPcmFormat CueFormat{1, 8000, 8};
constexpr int ShortSoundMs = 250;
constexpr int LongSoundMs = 4000;

enum TEntry { NoEntry, WaveEntry, FolderEntry, TextEntry, DanglingLinkEntry };
enum TDriver { DummyDriver, NoDriver };

const char *EntryName(TEntry e) {
  switch (e) {
    case NoEntry:
      return "Missing";
    case WaveEntry:
      return "Wave";
    case FolderEntry:
      return "Folder";
    case TextEntry:
      return "Text";
    case DanglingLinkEntry:
      return "DanglingLink";
  }
  return "?";
}

// Puts an entry of the given kind at path.
void MakeEntry(TEntry kind, const std::string &path) {
  switch (kind) {
    case NoEntry:
      break;
    case WaveEntry:
      WriteBytes(path, WaveFile(CueFormat, PatternBytes(CueFormat.BytesFor(ShortSoundMs), 1)));
      break;
    case FolderEntry:
      std::filesystem::create_directory(path);
      break;
    case TextEntry:
      WriteBytes(path, TBytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
      break;
    case DanglingLinkEntry:
      ASSERT_EQ(::symlink("nowhere.wav", path.c_str()), 0);
      break;
  }
}

void UseDriver(TDriver d) { UseAudioDriver(d == DummyDriver ? "dummy" : MissingDriver); }

class SoundCueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings = TSettings{};
    UpdateSoundFlags();
  }
  void TearDown() override {
    Settings = TSettings{};
    UpdateSoundFlags();
  }
  TTempFolder Folder;
};

struct TStartCase {
  bool On;
  TEntry Entry;
  TDriver Driver;
  uint8_t SoundAvailableAfter;
  bool Plays;
};

class StartCue : public SoundCueTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(StartCue, PlaysOrTurnsSoundOffSilently) {
  const TStartCase c = GetParam();
  Settings.PlayStartSound = c.On ? 1 : 0;
  UpdateSoundFlags();
  UseDriver(c.Driver);
  const std::string path = Folder / "Chromulet.wav";
  MakeEntry(c.Entry, path);

  TMediaPlayer player;
  EXPECT_NO_THROW(PlayStartSoundCue(player, path));
  EXPECT_EQ(Settings.SoundAvailable, c.SoundAvailableAfter);
  EXPECT_EQ(player.IsOpen(), c.Plays);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartCue,
                         ::testing::Values(TStartCase{true, WaveEntry, DummyDriver, 1, true},
                                           TStartCase{true, WaveEntry, NoDriver, 0, false},
                                           TStartCase{true, FolderEntry, DummyDriver, 0, false},
                                           TStartCase{true, TextEntry, DummyDriver, 0, false},
                                           TStartCase{true, DanglingLinkEntry, DummyDriver, 0, false},
                                           TStartCase{true, NoEntry, NoDriver, 1, false},
                                           TStartCase{false, WaveEntry, NoDriver, 1, false},
                                           TStartCase{false, WaveEntry, DummyDriver, 1, false}),
                         [](const auto &test) {
                           const TStartCase &c = test.param;
                           return std::string(c.On ? "On" : "Off") + EntryName(c.Entry) +
                                  (c.Driver == DummyDriver ? "WithDevice" : "WithoutDevice");
                         });

struct TFrameCase {
  uint8_t SoundAvailable;
  uint8_t PlayFrameSound;
  TEntry Entry;
  TDriver Driver;
  bool Throws;
  bool Plays;
};

class FrameCue : public SoundCueTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(FrameCue, PlaysSkipsOrRaises) {
  const TFrameCase c = GetParam();
  Settings.SoundAvailable = c.SoundAvailable;
  Settings.PlayFrameSound = c.PlayFrameSound;
  UpdateSoundFlags();
  UseDriver(c.Driver);
  const std::string path = Folder / "ChangeFrame.wav";
  MakeEntry(c.Entry, path);

  TMediaPlayer player;
  if (c.Throws) {
    try {
      PlayFrameSoundCue(player, path);
      FAIL() << "no error raised";
    } catch (const TMediaError &e) {
      EXPECT_STRNE(e.what(), "");
    }
  } else {
    EXPECT_NO_THROW(PlayFrameSoundCue(player, path));
  }
  EXPECT_EQ(player.IsOpen(), c.Plays);
  EXPECT_EQ(Settings.SoundAvailable, c.SoundAvailable) << "only the start sound changes it";
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameCue,
                         ::testing::Values(TFrameCase{1, 1, WaveEntry, DummyDriver, false, true},
                                           TFrameCase{1, 1, WaveEntry, NoDriver, true, false},
                                           TFrameCase{1, 1, FolderEntry, DummyDriver, true, false},
                                           TFrameCase{1, 1, TextEntry, DummyDriver, true, false},
                                           TFrameCase{1, 1, DanglingLinkEntry, DummyDriver, true, false},
                                           TFrameCase{1, 1, NoEntry, NoDriver, false, false},
                                           TFrameCase{0, 1, WaveEntry, NoDriver, false, false},
                                           TFrameCase{0, 1, WaveEntry, DummyDriver, false, false},
                                           TFrameCase{1, 0, WaveEntry, NoDriver, false, false},
                                           TFrameCase{1, 2, WaveEntry, DummyDriver, false, false}),
                         [](const auto &test) {
                           const TFrameCase &c = test.param;
                           return "Available" + std::to_string(c.SoundAvailable) + "Play" +
                                  std::to_string(c.PlayFrameSound) + EntryName(c.Entry) +
                                  (c.Driver == DummyDriver ? "WithDevice" : "WithoutDevice");
                         });

TEST_F(SoundCueTest, AFailedStartSoundKeepsFrameSoundsOffForTheRun) {
  const std::string start = Folder / "Chromulet.wav";
  const std::string frame = Folder / "ChangeFrame.wav";
  MakeEntry(WaveEntry, start);
  MakeEntry(WaveEntry, frame);
  TMediaPlayer player;

  UseDriver(NoDriver);
  PlayStartSoundCue(player, start);
  ASSERT_EQ(Settings.SoundAvailable, 0);

  UseDriver(DummyDriver);  // a device appears later: no matter
  for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
    EXPECT_NO_THROW(PlayFrameSoundCue(player, frame));
    EXPECT_FALSE(player.IsOpen());
  }
  EXPECT_EQ(Settings.SoundAvailable, 0);
}

TEST_F(SoundCueTest, WithTheStartSoundOffEveryFrameReportsAMissingDevice) {
  Settings.PlayStartSound = 0;
  UpdateSoundFlags();
  const std::string start = Folder / "Chromulet.wav";
  const std::string frame = Folder / "ChangeFrame.wav";
  MakeEntry(WaveEntry, start);
  MakeEntry(WaveEntry, frame);
  UseDriver(NoDriver);
  TMediaPlayer player;

  PlayStartSoundCue(player, start);
  EXPECT_EQ(Settings.SoundAvailable, 1);
  for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
    EXPECT_THROW(PlayFrameSoundCue(player, frame), TMediaError);
  }
}

// A sound still playing is cut off by the next cue: what it had left never
// reaches the device. The disk driver records each sound into its own file.
using TCue = void (*)(TMediaPlayer &, const std::string &);
struct TCutOffCase {
  const char *Name;
  TCue First;
};

class CutOff : public SoundCueTest, public ::testing::WithParamInterface<TCutOffCase> {};

TEST_P(CutOff, TheNextFrameSoundCutsOffTheSoundBefore) {
  const TBytes longPcm = PatternBytes(CueFormat.BytesFor(LongSoundMs), 2);
  const TBytes shortPcm = PatternBytes(CueFormat.BytesFor(ShortSoundMs), 9);
  const std::string first = Folder / "first.wav";
  const std::string frame = Folder / "ChangeFrame.wav";
  WriteBytes(first, WaveFile(CueFormat, longPcm));
  WriteBytes(frame, WaveFile(CueFormat, shortPcm));
  const std::string firstRecording = Folder / "first.raw";
  const std::string secondRecording = Folder / "second.raw";
  const uint8_t silence = CueFormat.Silence();
  TMediaPlayer player;

  RecordInto(firstRecording);
  GetParam().First(player, first);
  ASSERT_TRUE(player.IsOpen());
  EXPECT_GT(player.QueuedBytes(), 0u) << "playing returned before the sound was played";
  ASSERT_TRUE(WaitForRecorded(firstRecording, silence, 1));

  RecordInto(secondRecording);
  PlayFrameSoundCue(player, frame);
  const size_t firstSizeAtCut = ReadBytes(firstRecording).size();
  ASSERT_TRUE(WaitForRecorded(secondRecording, silence, shortPcm.size() + 1));
  player.Close();

  const TBytes firstPlayed = WithoutLeadingSilence(ReadBytes(firstRecording), silence);
  EXPECT_EQ(ReadBytes(firstRecording).size(), firstSizeAtCut) << "the first sound went on after the cut";
  EXPECT_LT(firstPlayed.size(), longPcm.size());
  EXPECT_TRUE(StartsWith(longPcm, firstPlayed)) << "the first sound's beginning, unchanged";
  EXPECT_TRUE(StartsWith(WithoutLeadingSilence(ReadBytes(secondRecording), silence), shortPcm));
}

INSTANTIATE_TEST_SUITE_P(Cues, CutOff,
                         ::testing::Values(TCutOffCase{"StartSound", PlayStartSoundCue},
                                           TCutOffCase{"FrameSound", PlayFrameSoundCue}),
                         [](const auto &test) { return std::string(test.param.Name); });

}  // namespace
