// The two sound cues as the window plays them, recorded by SDL's disk audio
// driver: the start sound at start-up, the frame sound with each frame,
// cutting off the sound before it; and no frame sound for the rest of the run
// once the start sound failed.

#include <QTest>

#include "tests/common/TestFiles.h"
#include "tests/ui/TestSupport.h"
#include "ui/ChromuletUnit.h"
#include "ui/FrameTimer.h"
#include "ui/ProgramState.h"

namespace {

constexpr int SampleRate = 8000;
constexpr int StartSoundSeconds = 5;
constexpr int FrameSoundSamples = SampleRate / 4;
constexpr qint16 StartSample = 0x1111;
constexpr qint16 FrameSample = 0x2222;
constexpr int SamplesToRecognise = 64;
constexpr int FramesAfterFailure = 3;
constexpr char DiskDriver[] = "disk";
constexpr char NoSuchAudioDriver[] = "no-such-audio-driver";

// `count` 16-bit samples of one value, little-endian.
QByteArray ConstantSamples(qint16 sample, int count) {
  QByteArray data;
  for (int i = 0; i < count; ++i) {
    data.append(static_cast<char>(sample & 0xFF));
    data.append(static_cast<char>((sample >> 8) & 0xFF));
  }
  return data;
}

// A mono 16-bit wave file holding one sample value throughout.
QByteArray ConstantWave(qint16 sample, int count) {
  const QByteArray data = ConstantSamples(sample, count);
  const testfiles::TBytes wave = testfiles::BuildWave({.Channels = 1,
                                                       .Rate = SampleRate,
                                                       .BitsPerSample = 16,
                                                       .Data = testfiles::TBytes(data.begin(), data.end())});
  return QByteArray(reinterpret_cast<const char *>(wave.data()), static_cast<qsizetype>(wave.size()));
}

// Whether the recording holds a run of the sample.
bool Holds(const QByteArray &recording, qint16 sample) {
  return recording.contains(ConstantSamples(sample, SamplesToRecognise));
}

}  // namespace

class TSoundCueTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void startSoundThenFrameSounds();
  void noSoundFilesNoSound();
  void failedStartSoundKeepsFrameSoundsOff();
};

void TSoundCueTest::initTestCase() { qputenv("SDL_AUDIODRIVER", DiskDriver); }

void TSoundCueTest::startSoundThenFrameSounds() {
  TWorkingFolder folder;
  folder.Write("Chromulet.wav", ConstantWave(StartSample, SampleRate * StartSoundSeconds));
  folder.Write("ChangeFrame.wav", ConstantWave(FrameSample, FrameSoundSamples));
  const QString recordingPath = folder.Path("recording.raw");
  qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(recordingPath));
  qputenv("SDL_DISKAUDIODELAY", "1");

  const auto window = CreateWindow();
  // Hold the first frame until the start sound is seen on the device.
  window->Speed->SetInterval(0);
  QCOMPARE(int{Settings.SoundAvailable}, 1);
  QVERIFY(QTest::qWaitFor([&] { return Holds(folder.Read("recording.raw"), StartSample); }));

  // The first frame's sound opens the device anew: the long start sound stops
  // and the frame sound is what the device then plays.
  window->Speed->SetInterval(1);
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= 1; }));
  window->Speed->SetInterval(0);
  QVERIFY(QTest::qWaitFor([&] { return Holds(folder.Read("recording.raw"), FrameSample); }));
  QTest::qWait(100);
  QVERIFY(!Holds(folder.Read("recording.raw"), StartSample));
  QCOMPARE(QString::fromStdString(window->MediaPlayer.FileName), folder.Path("ChangeFrame.wav"));

  // The next frame plays its sound again.
  QFile::remove(recordingPath);
  window->Speed->SetInterval(1);
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= 2; }));
  window->Speed->SetInterval(0);
  QVERIFY(QTest::qWaitFor([&] { return Holds(folder.Read("recording.raw"), FrameSample); }));
}

void TSoundCueTest::noSoundFilesNoSound() {
  TWorkingFolder folder;
  qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(folder.Path("recording.raw")));
  const auto window = CreateWindow();
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= 1; }));
  QCOMPARE(int{Settings.SoundAvailable}, 1);
  QVERIFY(!window->MediaPlayer.IsOpen());
  QVERIFY(!folder.Exists("recording.raw"));
}

// No sound device at start-up: the start sound fails, silently, and sound is
// off for the run. A device that appears later changes nothing: no frame
// plays its sound, nor reports that it could not.
void TSoundCueTest::failedStartSoundKeepsFrameSoundsOff() {
  TWorkingFolder folder;
  folder.Write("Chromulet.wav", ConstantWave(StartSample, SampleRate));
  folder.Write("ChangeFrame.wav", ConstantWave(FrameSample, FrameSoundSamples));
  qputenv("SDL_AUDIODRIVER", NoSuchAudioDriver);
  TBoxAnswerer answerer;
  const auto window = CreateWindow();
  window->Speed->SetInterval(0);
  QCOMPARE(int{Settings.SoundAvailable}, 0);
  QVERIFY(!window->MediaPlayer.IsOpen());

  qputenv("SDL_AUDIODRIVER", DiskDriver);
  qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(folder.Path("recording.raw")));
  // Each frame sets the clock back to the frame interval: frame by frame.
  for (int frame = 1; frame <= FramesAfterFailure; ++frame) {
    window->Speed->SetInterval(1);
    QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= frame; }));
  }
  window->Speed->SetInterval(0);
  QVERIFY(!window->MediaPlayer.IsOpen());
  QVERIFY(!folder.Exists("recording.raw"));
  QCOMPARE(answerer.Seen.size(), 0);
  QCOMPARE(int{Settings.SoundAvailable}, 0);
}

CHROMULET_UI_TEST_MAIN(TSoundCueTest)
#include "SoundCueTest.moc"
