// The window program's own state: the settings record in effect and the
// sound flags taken from it, the program's generator, and the program-wide
// light-source set drawn from both.

#include <QTest>
#include <array>
#include <vector>

#include "synthesis/DesignedSize.h"
#include "tests/ui/TestSupport.h"
#include "ui/ProgramState.h"

namespace {

// The seven stored fields in file order, as the record holds them.
using TStored = std::array<long long, 7>;

TStored StoredFields(const TSettings &s) {
  return {s.MinSources,    s.MaxSources,     s.SoftnessRange, s.FrameInterval,
          s.PauseInterval, s.PlayStartSound, s.PlayFrameSound};
}

// Puts the record back at its defaults when the test ends.
struct TDefaultsAfterwards {
  ~TDefaultsAfterwards() {
    Settings = TSettings{};
    UpdateSoundFlags();
  }
};

}  // namespace

class TProgramStateTest : public QObject {
  Q_OBJECT

 private slots:
  void programWideRecordStartsAtTheDefaults();
  void soundFlagsOnOnlyWhenExactlyOne_data();
  void soundFlagsOnOnlyWhenExactlyOne();
  void frameSoundWantedOnlyWhileSoundIsAvailable_data();
  void frameSoundWantedOnlyWhileSoundIsAvailable();
  void programGeneratorCanBeScripted();
  void programWideSetUsesSettingsAndTheProgramGenerator();
};

// Before anything has changed it (the first case of the run): the record's
// defaults, with both sounds wanted.
void TProgramStateTest::programWideRecordStartsAtTheDefaults() {
  const TSettings defaults;
  QVERIFY(StoredFields(Settings) == StoredFields(defaults));
  QCOMPARE(Settings.SoundAvailable, defaults.SoundAvailable);
  QCOMPARE(Settings.Paused, defaults.Paused);
  QVERIFY(StartSoundOn);
  QVERIFY(FrameSoundOn);
}

void TProgramStateTest::soundFlagsOnOnlyWhenExactlyOne_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<bool>("on");
  QTest::newRow("1") << 1 << true;
  QTest::newRow("0") << 0 << false;
  QTest::newRow("2") << 2 << false;
  QTest::newRow("255") << 255 << false;
}

// Each flag follows its own setting: the other one is set the other way.
void TProgramStateTest::soundFlagsOnOnlyWhenExactlyOne() {
  QFETCH(int, value);
  QFETCH(bool, on);
  const TDefaultsAfterwards restore;
  Settings.PlayStartSound = static_cast<uint8_t>(value);
  Settings.PlayFrameSound = value == 1 ? 0 : 1;
  UpdateSoundFlags();
  QCOMPARE(StartSoundOn, on);
  QCOMPARE(FrameSoundOn, !on);
}

void TProgramStateTest::frameSoundWantedOnlyWhileSoundIsAvailable_data() {
  QTest::addColumn<int>("soundAvailable");
  QTest::addColumn<int>("playFrameSound");
  QTest::addColumn<bool>("wanted");
  QTest::newRow("available, on") << 1 << 1 << true;
  QTest::newRow("start sound failed, on") << 0 << 1 << false;
  QTest::newRow("available, off") << 1 << 0 << false;
  QTest::newRow("available, 2") << 1 << 2 << false;
  QTest::newRow("start sound failed, off") << 0 << 0 << false;
}

void TProgramStateTest::frameSoundWantedOnlyWhileSoundIsAvailable() {
  QFETCH(int, soundAvailable);
  QFETCH(int, playFrameSound);
  QFETCH(bool, wanted);
  const TDefaultsAfterwards restore;
  Settings.SoundAvailable = static_cast<uint8_t>(soundAvailable);
  Settings.PlayFrameSound = static_cast<uint8_t>(playFrameSound);
  UpdateSoundFlags();
  QCOMPARE(FrameSoundWanted(), wanted);
}

void TProgramStateTest::programGeneratorCanBeScripted() {
  QCOMPARE(Random(0), 0u);
  Randomize();
  ProgramRandom().Script([](uint32_t m) { return m / 2; });
  QCOMPARE(Random(10), 5u);
  ProgramRandom().Script({});
  QVERIFY(Random(10) < 10u);
}

void TProgramStateTest::programWideSetUsesSettingsAndTheProgramGenerator() {
  const TDefaultsAfterwards restore;
  Settings.MinSources = 4;
  Settings.MaxSources = 4;
  Settings.SoftnessRange = 0;
  std::vector<uint32_t> asked;
  ProgramRandom().Script([&](uint32_t m) {
    asked.push_back(m);
    return m == 0 ? 0 : m - 1;
  });
  GenerateSources(DesignedWidth, DesignedHeight);
  ProgramRandom().Script({});

  QCOMPARE(int{LightSourceSet.SourceCount}, 4);
  QCOMPARE(asked.size(), size_t{2 + 5 * 4});
  QCOMPARE(LightSourceSet.SourceX[4], DesignedWidth - 1);
  QCOMPARE(LightSourceSet.SourceY[4], DesignedHeight - 1);
  QCOMPARE(LightSourceSet.SourceColor[4][3], 254);
}

CHROMULET_UI_TEST_MAIN(TProgramStateTest)
#include "ProgramStateTest.moc"
