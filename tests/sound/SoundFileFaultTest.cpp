// A sound file that is cut short, claims more than it holds, or is a folder:
// the player's open either fails with a text and leaves no device open, or
// opens just the sound the file really holds. Never a crash, never a read
// beyond the file, never a giant allocation. SDL's dummy audio driver stands
// in for the sound device.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "sound/MediaPlayer.h"
#include "tests/common/SystemFaults.h"
#include "tests/common/TestFiles.h"

namespace faults {

using namespace systemfaults;

namespace {

constexpr uint64_t MiB = 1024 * 1024;
constexpr uint64_t AddressSpaceAllowance = 512 * MiB;
constexpr uint64_t OpenGrowthLimit = 64 * MiB;
constexpr uint32_t FrameBytes = 4;  // 16-bit stereo
const testfiles::TWaveFile Stereo16{
    .Channels = 2, .Rate = 8000, .BitsPerSample = 16, .Data = testfiles::PatternedSamples(100 * FrameBytes)};

void UseDummyAudio() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

// "failed" with a text and no device open, or "open" with the sound's bytes.
std::string OpenOutcome(TMediaPlayer &player, const std::string &path) {
  player.FileName = path;
  player.DeviceType = dtWaveAudio;
  try {
    player.Open();
  } catch (const TMediaError &e) {
    return std::string("failed") + (e.what()[0] == '\0' ? " without a text" : "") +
           (player.IsOpen() ? " with a device open" : "");
  }
  return player.IsOpen() ? "open " + std::to_string(player.SoundBytes()) + " bytes" : "open without a device";
}

struct TCut {
  const char *Name;
  size_t Length;         // bytes of the whole file kept
  const char *Expected;  // what opening gives
};

// Test failures name the case.
void PrintTo(const TCut &c, std::ostream *out) { *out << c.Name; }

class TruncatedSoundTest : public ::testing::TestWithParam<TCut> {};

TEST_P(TruncatedSoundTest, OpensOnlyWhatIsThere) {
  UseDummyAudio();
  const TScratchFolder scratch;
  const std::string path = scratch.Path("ChangeFrame.wav");
  const TBytes whole = testfiles::BuildWave(Stereo16);
  ASSERT_LT(GetParam().Length, whole.size());
  WriteBytes(path, TBytes(whole.begin(), whole.begin() + static_cast<long>(GetParam().Length)));

  TMediaPlayer player;
  EXPECT_EQ(OpenOutcome(player, path), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedSoundTest,
    ::testing::Values(TCut{"Empty", 0, "failed"}, TCut{"InTheRiffHeader", 6, "failed"},
                      TCut{"AfterWave", 12, "failed"}, TCut{"InTheFormat", 28, "failed"},
                      TCut{"BeforeTheData", 36, "failed"}, TCut{"InTheDataHeader", 41, "failed"},
                      TCut{"AfterOneFrame", testfiles::WaveHeaderBytes + FrameBytes, "open 4 bytes"},
                      TCut{"InTheLastFrame", testfiles::WaveHeaderBytes + 99 * FrameBytes + 3,
                           "open 396 bytes"}),
    [](const ::testing::TestParamInfo<TCut> &p) { return std::string(p.param.Name); });

// A folder under the sound's name fails to open and closes what was open.
TEST(SoundEntryTest, AFolderFailsWithATextAndNothingStaysOpen) {
  UseDummyAudio();
  const TScratchFolder scratch;
  const std::string good = scratch.Path("Chromulet.wav");
  const std::string folder = scratch.Path("ChangeFrame.wav");
  WriteBytes(good, testfiles::BuildWave(Stereo16));
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);

  TMediaPlayer player;
  ASSERT_EQ(OpenOutcome(player, good), "open 400 bytes");
  EXPECT_EQ(OpenOutcome(player, folder), "failed");
  EXPECT_THROW(PlaySound(player, folder), TMediaError);
  EXPECT_FALSE(player.IsOpen());
}

// Chunk lengths near 4 GiB in a file of a few dozen bytes.
TEST(SoundClaimTest, ClaimedLengthsCostNoGiantAllocation) {
  const TScratchFolder scratch;
  const std::string path = scratch.Path("ChangeFrame.wav");
  testfiles::TWaveFile claim = Stereo16;
  claim.Data.resize(4 * FrameBytes);
  claim.ClaimedDataBytes = 0xFFFFFFF0u;
  WriteBytes(path, testfiles::BuildWave(claim));

  const TChildOutcome outcome = RunInChild([&] {
    UseDummyAudio();
    LimitAddressSpaceGrowth(AddressSpaceAllowance);
    const uint64_t before = PeakVirtualBytes();
    TMediaPlayer player;
    const std::string opened = OpenOutcome(player, path);
    player.Close();
    const uint64_t growth = PeakVirtualBytes() - before;
    return opened + ", address-space growth " +
           (growth <= OpenGrowthLimit ? "small" : std::to_string(growth / MiB) + " MiB");
  });

  ASSERT_TRUE(outcome.Finished) << outcome.Report;
  EXPECT_EQ(outcome.Report, "open 16 bytes, address-space growth small");
}

}  // namespace
}  // namespace faults
