// The start and frame sound cues: when they play, what a failure does.

#include "sound/SoundCues.h"

#include <unistd.h>

#include <ostream>

#include "tests/sound/SoundTestSupport.h"

using namespace soundtest;

// How a failing expectation names an outcome.
void PrintTo(TStartSound outcome, std::ostream *out) {
  // googletest finds this overload by argument-dependent lookup, so it stands outside the unnamed
  // namespace below. A value matching no case is printed as its number.
  switch (outcome) {
    case TStartSound::Skipped:
      *out << "Skipped";
      return;
    case TStartSound::Started:
      *out << "Started";
      return;
    case TStartSound::Failed:
      *out << "Failed";
      return;
  }
  *out << "TStartSound(" << static_cast<int>(outcome) << ")";
}

namespace {

// One channel of 8 bits makes a frame one byte, so at 8000 frames a second a millisecond is 8
// bytes: the short sound is 2000 bytes and the long one 32000.
const TPcmFormat CueFormat{1, 8000, 8};
constexpr int ShortSoundMs = 250;
constexpr int LongSoundMs = 4000;

// What stands at the sound's path. A dangling link differs from no entry: the cases below expect a
// failure for the link and a quiet skip for the missing name.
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
      // The target is relative, so it is looked up in the test's own folder, where no test creates
      // it.
      ASSERT_EQ(::symlink("nowhere.wav", path.c_str()), 0);
      break;
  }
}

// Only sets an environment variable, so it has to run before the cue that makes the player start
// SDL's audio. The missing driver's name makes that start fail.
void UseDriver(TDriver d) { UseAudioDriver(d == DummyDriver ? "dummy" : MissingDriver); }

class SoundCueTest : public ::testing::Test {
 protected:
  TTempFolder Folder;
};

struct TStartCase {
  bool Wanted;
  TEntry Entry;
  TDriver Driver;
  TStartSound Outcome;
  bool Plays;
};

class StartCue : public SoundCueTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(StartCue, PlaysOrReportsAFailureSilently) {
  const TStartCase c = GetParam();
  UseDriver(c.Driver);
  const std::string path = Folder / "Chromulet.wav";
  MakeEntry(c.Entry, path);

  TMediaPlayer player;
  // Gives the comparison below a defined value even if the call throws. In a case that expects
  // Skipped, EXPECT_NO_THROW still reports the throw.
  TStartSound outcome = TStartSound::Skipped;
  EXPECT_NO_THROW(outcome = PlayStartSoundCue(player, path, c.Wanted));
  EXPECT_EQ(outcome, c.Outcome);
  EXPECT_EQ(player.IsOpen(), c.Plays);
}

// A missing file is skipped even without a device, while a wave file without one fails, so absence
// must be settled before the audio matters. An unwanted sound is skipped either way.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartCue,
    ::testing::Values(TStartCase{true, WaveEntry, DummyDriver, TStartSound::Started, true},
                      TStartCase{true, WaveEntry, NoDriver, TStartSound::Failed, false},
                      TStartCase{true, FolderEntry, DummyDriver, TStartSound::Failed, false},
                      TStartCase{true, TextEntry, DummyDriver, TStartSound::Failed, false},
                      TStartCase{true, DanglingLinkEntry, DummyDriver, TStartSound::Failed, false},
                      TStartCase{true, NoEntry, NoDriver, TStartSound::Skipped, false},
                      TStartCase{false, WaveEntry, NoDriver, TStartSound::Skipped, false},
                      TStartCase{false, WaveEntry, DummyDriver, TStartSound::Skipped, false}),
    [](const auto &test) {
      // Gives, for example, "WantedWaveWithoutDevice". Names must differ within the suite, so no
      // two rows may share the same three inputs.
      const TStartCase &c = test.param;
      return std::string(c.Wanted ? "Wanted" : "NotWanted") + EntryName(c.Entry) +
             (c.Driver == DummyDriver ? "WithDevice" : "WithoutDevice");
    });

struct TFrameCase {
  bool Wanted;
  TEntry Entry;
  TDriver Driver;
  bool Throws;
  bool Plays;
};

class FrameCue : public SoundCueTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(FrameCue, PlaysSkipsOrRaises) {
  const TFrameCase c = GetParam();
  UseDriver(c.Driver);
  const std::string path = Folder / "ChangeFrame.wav";
  MakeEntry(c.Entry, path);

  TMediaPlayer player;
  if (c.Throws) {
    // Written out instead of EXPECT_THROW so that the error's text can be checked too. FAIL leaves
    // the test at once, skipping the IsOpen check at the end.
    try {
      PlayFrameSoundCue(player, path, c.Wanted);
      FAIL() << "no error raised";
    } catch (const TMediaError &e) {
      EXPECT_STRNE(e.what(), "");
    }
  } else {
    EXPECT_NO_THROW(PlayFrameSoundCue(player, path, c.Wanted));
  }
  EXPECT_EQ(player.IsOpen(), c.Plays);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameCue,
                         ::testing::Values(TFrameCase{true, WaveEntry, DummyDriver, false, true},
                                           TFrameCase{true, WaveEntry, NoDriver, true, false},
                                           TFrameCase{true, FolderEntry, DummyDriver, true, false},
                                           TFrameCase{true, TextEntry, DummyDriver, true, false},
                                           TFrameCase{true, DanglingLinkEntry, DummyDriver, true, false},
                                           TFrameCase{true, NoEntry, NoDriver, false, false},
                                           TFrameCase{false, WaveEntry, NoDriver, false, false},
                                           TFrameCase{false, WaveEntry, DummyDriver, false, false},
                                           TFrameCase{false, FolderEntry, DummyDriver, false, false}),
                         [](const auto &test) {
                           const TFrameCase &c = test.param;
                           return std::string(c.Wanted ? "Wanted" : "NotWanted") + EntryName(c.Entry) +
                                  (c.Driver == DummyDriver ? "WithDevice" : "WithoutDevice");
                         });

// The cues keep nothing between calls: after a start sound that failed, a
// frame sound the caller still asks for plays once a device is there.
// Keeping frame sounds off for the rest of the run is the caller's part (the
// window's, tested with it).
TEST_F(SoundCueTest, AFailedStartSoundLeavesTheFrameSoundsToTheCaller) {
  const std::string start = Folder / "Chromulet.wav";
  const std::string frame = Folder / "ChangeFrame.wav";
  MakeEntry(WaveEntry, start);
  MakeEntry(WaveEntry, frame);
  TMediaPlayer player;

  UseDriver(NoDriver);
  // An ASSERT, because without a failure first the rest would prove nothing. Both calls use the
  // same player, so a failure it remembered would show in the second.
  ASSERT_EQ(PlayStartSoundCue(player, start, true), TStartSound::Failed);

  UseDriver(DummyDriver);
  EXPECT_NO_THROW(PlayFrameSoundCue(player, frame, true));
  EXPECT_TRUE(player.IsOpen());
}

// A skipped start sound says nothing about the device, so the first report comes from a frame.
// Three calls on one player check that each raises again, not just the first.
TEST_F(SoundCueTest, WithTheStartSoundOffEveryFrameReportsAMissingDevice) {
  const std::string start = Folder / "Chromulet.wav";
  const std::string frame = Folder / "ChangeFrame.wav";
  MakeEntry(WaveEntry, start);
  MakeEntry(WaveEntry, frame);
  UseDriver(NoDriver);
  TMediaPlayer player;

  EXPECT_EQ(PlayStartSoundCue(player, start, false), TStartSound::Skipped);
  for (int frameNumber = 0; frameNumber < 3; ++frameNumber) {
    EXPECT_THROW(PlayFrameSoundCue(player, frame, true), TMediaError);
  }
}

// A sound still playing is cut off by the next cue: what it had left never
// reaches the device. The disk driver records each sound into its own file.
using TCue = void (*)(TMediaPlayer &, const std::string &);
struct TCutOffCase {
  const char *Name;
  // A plain function pointer, so the lambdas in the cases below may capture nothing. They fix the
  // wanted flag at true and drop the start cue's outcome.
  TCue First;
};

class CutOff : public SoundCueTest, public ::testing::WithParamInterface<TCutOffCase> {};

TEST_P(CutOff, TheNextFrameSoundCutsOffTheSoundBefore) {
  // Seeds 2 and 9 start the patterns at 23 and 100, so the two sounds differ from their first
  // byte. Pattern bytes run from 1 to 126 and never equal this format's silence, 0x80, so
  // stripping leading silence removes no part of a sound.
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
  // One recorded byte proves the first sound had begun. Without this wait the cut could come
  // first, and the prefix check below would hold for an empty recording.
  ASSERT_TRUE(WaitForRecorded(firstRecording, silence, 1));

  RecordInto(secondRecording);
  PlayFrameSoundCue(player, frame, true);
  // Taken once the second cue has returned. Finding the same size after the second sound has
  // played shows that nothing was added to the first file meanwhile.
  const size_t firstSizeAtCut = ReadBytes(firstRecording).size();
  // Waits for 2001 bytes past the leading silence: the whole short sound and one byte more, so the
  // recording is complete before it is compared.
  ASSERT_TRUE(WaitForRecorded(secondRecording, silence, shortPcm.size() + 1));
  player.Close();

  const TBytes firstPlayed = WithoutLeadingSilence(ReadBytes(firstRecording), silence);
  EXPECT_EQ(ReadBytes(firstRecording).size(), firstSizeAtCut) << "the first sound went on after the cut";
  EXPECT_LT(firstPlayed.size(), longPcm.size());
  // The recording is the prefix here, so even one silent byte after the cut-off sound would fail.
  // The next check swaps the roles, since silence may follow the complete short sound.
  EXPECT_TRUE(StartsWith(longPcm, firstPlayed)) << "the first sound's beginning, unchanged";
  EXPECT_TRUE(StartsWith(WithoutLeadingSilence(ReadBytes(secondRecording), silence), shortPcm));
}

INSTANTIATE_TEST_SUITE_P(Cues, CutOff,
                         ::testing::Values(TCutOffCase{"StartSound",
                                                       [](TMediaPlayer &player, const std::string &path) {
                                                         PlayStartSoundCue(player, path, true);
                                                       }},
                                           TCutOffCase{"FrameSound",
                                                       [](TMediaPlayer &player, const std::string &path) {
                                                         PlayFrameSoundCue(player, path, true);
                                                       }}),
                         [](const auto &test) { return std::string(test.param.Name); });

}  // namespace
