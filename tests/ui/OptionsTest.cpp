// The options command around the options library's call: what the dialog
// receives, storing and applying its result, the picture held meanwhile.

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <functional>

#include "settings/Settings.h"
#include "tests/ui/TestSupport.h"
#include "ui/AppPaths.h"
#include "ui/ChromuletUnit.h"
#include "ui/FrameTimer.h"
#include "ui/ProgramState.h"
#include "wording/StatusText.h"

namespace {

// Settings keeps its intervals in milliseconds, while the dialog and Chromulet.dat use seconds and
// hours: this 7000 is the dialog's FrameSeconds 7, and the 3600000 below is its PauseHours 1.
constexpr int DefaultFrameMs = 7000;
constexpr int DefaultPauseMs = 3600000;
constexpr int ShortPauseMs = 20;

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// The values of one call, in argument order.
struct TOptionsValues {
  std::string HelpFile;
  uint32_t SoundAvailable = 0;
  uint8_t FrameSound = 0, StartSound = 0, SoftnessRange = 0, MaxSources = 0, MinSources = 0;
  int32_t PauseHours = 0, FrameSeconds = 0;

  // The defaulted comparison takes in every member, so a field added later is compared without a
  // change here.
  bool operator==(const TOptionsValues &) const = default;
};

// The stand-in dialog: records what it receives, lets the test change the
// values, and answers with Confirm.
struct TStandIn {
  // Holds the values as they came in, since each call is recorded before Change can alter them.
  QList<TOptionsValues> Calls;
  std::function<void(TOptionsValues &)> Change;
  bool Confirm = false;
  QString StatusWhileOpen;
  int IntervalWhileOpen = 0;
};
TStandIn StandIn;

// The pointers carry values both ways: read into a record, offered to Change, then written back
// even when Confirm is false. Only the return value tells the window whether to keep them.
bool StandInSetOptions(const char *helpFile, uint32_t soundAvailable, uint8_t *frameSound,
                       uint8_t *startSound, uint8_t *softnessRange, uint8_t *maxSources, uint8_t *minSources,
                       int32_t *pauseHours, int32_t *frameSeconds) {
  // Filled by position, with the maximum before the minimum. Both are uint8_t, so swapping them
  // would still compile.
  TOptionsValues values{helpFile,    soundAvailable, *frameSound, *startSound,  *softnessRange,
                        *maxSources, *minSources,    *pauseHours, *frameSeconds};
  StandIn.Calls << values;
  // Text and interval are taken before Change runs, because Change may wait for a frame, and a
  // frame sets the clock anew.
  StandIn.StatusWhileOpen = ChangeColor->PanelStatus->text();
  StandIn.IntervalWhileOpen = ChangeColor->Speed->Interval();
  if (StandIn.Change) StandIn.Change(values);
  *frameSound = values.FrameSound;
  *startSound = values.StartSound;
  *softnessRange = values.SoftnessRange;
  *maxSources = values.MaxSources;
  *minSources = values.MinSources;
  *pauseHours = values.PauseHours;
  *frameSeconds = values.FrameSeconds;
  return StandIn.Confirm;
}

std::unique_ptr<TChangeColor> CreateWindowWithStandIn() {
  StandIn = TStandIn{};
  auto window = CreateShownWindow();
  window->SetOptionsCall = &StandInSetOptions;
  return window;
}

// FrameSound and SoftnessRange are left alone, so a test can also see that an untouched value
// comes through the call unchanged.
void ChangeToTwoSecondsFiveToNine(TOptionsValues &values) {
  values.FrameSeconds = 2;
  values.MinSources = 5;
  values.MaxSources = 9;
  values.StartSound = 0;
  values.PauseHours = 3;
}

}  // namespace

class TOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogReceivesTheSettingsInFileUnits();
  void confirmedValuesAreStoredAndTakeEffect();
  void cancelStoresNothing();
  void uncreatableFileShowsTheErrorCode();
  void framesBehindTheDialogKeepMilliseconds();
  void failedStartSoundMeansNoSound();
  void realDialogFromTheMenu();
};

void TOptionsTest::dialogReceivesTheSettingsInFileUnits() {
  TWorkingFolder folder;
  const auto window = CreateWindowWithStandIn();
  window->Options->trigger();
  // In member order: sound available, both sounds on, softness 2, at most 20 and at least 15
  // sources, a pause of 1 hour and a frame of 7 seconds.
  const TOptionsValues expected{FileSystemName(folder.Path("Chromulet.hlp")), 1, 1, 1, 2, 20, 15, 1, 7};
  QCOMPARE(StandIn.Calls.size(), 1);
  QVERIFY(StandIn.Calls.first() == expected);
  QCOMPARE(StandIn.StatusWhileOpen, Text(StatusText::Paused));
  QCOMPARE(StandIn.IntervalWhileOpen, DefaultPauseMs);
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  QCOMPARE(Settings.FrameInterval, DefaultFrameMs);
}

void TOptionsTest::confirmedValuesAreStoredAndTakeEffect() {
  TWorkingFolder folder;
  const auto window = CreateWindowWithStandIn();
  StandIn.Change = ChangeToTwoSecondsFiveToNine;
  StandIn.Confirm = true;
  // Pausing first shows that a confirmed dialog sets the frames going again from a paused window,
  // while Settings.Paused stays 1 as checked at the end.
  window->Pause->trigger();
  window->Options->trigger();

  // Read back from the file, the intervals are still in file units: 2 seconds and 3 hours, against
  // 2000 and 10800000 milliseconds in Settings.
  TSettings stored;
  QCOMPARE(ReadSettings(FileSystemName(folder.Path("Chromulet.dat")), stored), SettingsRead);
  QCOMPARE(stored.FrameInterval, 2);
  QCOMPARE(stored.PauseInterval, 3);
  QCOMPARE(int{stored.MinSources}, 5);
  QCOMPARE(int{stored.MaxSources}, 9);
  QCOMPARE(int{stored.PlayStartSound}, 0);
  QCOMPARE(int{stored.PlayFrameSound}, 1);

  QCOMPARE(Settings.FrameInterval, 2000);
  QCOMPARE(Settings.PauseInterval, 3 * DefaultPauseMs);
  QCOMPARE(int{Settings.MinSources}, 5);
  QVERIFY(!StartSoundOn);
  QVERIFY(FrameSoundOn);
  QCOMPARE(window->Speed->Interval(), 2000);
  QVERIFY(window->Speed->Running());
  QVERIFY(window->Speed->RemainingTime() > 1000);  // the countdown started afresh
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(int{Settings.Paused}, 1);
}

void TOptionsTest::cancelStoresNothing() {
  TWorkingFolder folder;
  const auto window = CreateWindowWithStandIn();
  const QByteArray before = folder.Read("Chromulet.dat");
  StandIn.Confirm = false;
  window->Options->trigger();
  QCOMPARE(folder.Read("Chromulet.dat"), before);
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(Settings.FrameInterval, DefaultFrameMs);
  QCOMPARE(Settings.PauseInterval, DefaultPauseMs);
}

// Access denied: the folder and the file are read-only for a thread without
// the root's override, as for any user.
void TOptionsTest::uncreatableFileShowsTheErrorCode() {
  TWorkingFolder folder;
  const auto window = CreateWindowWithStandIn();
  const QByteArray before = folder.Read("Chromulet.dat");
  // Both are closed to writing: with the folder left open, a read-only file could still be
  // replaced by a new one of the same name.
  chmod(QFile::encodeName(folder.Path("Chromulet.dat")).constData(), 0444);
  chmod(QFile::encodeName(folder.Path()).constData(), 0555);
  StandIn.Change = ChangeToTwoSecondsFiveToNine;
  StandIn.Confirm = true;
  {
    systemfaults::TNoPermissionOverride asUser;
    QVERIFY2(asUser.Active(), asUser.Why().c_str());
    // Checks the precondition, for if a file could still be created here the error below would
    // have no cause.
    QVERIFY(!systemfaults::CanCreateFileIn(LocalPath(folder.Path())));
    window->Options->trigger();
  }
  // The folder must be writable again before entries in it can be removed by an ordinary user.
  chmod(QFile::encodeName(folder.Path()).constData(), 0755);
  // 13 is EACCES on Linux, the code for permission denied.
  QCOMPARE(window->PanelStatus->text(), Text("Ошибка записи параметров в файл. Код ошибки: 13"));
  QCOMPARE(folder.Read("Chromulet.dat"), before);
  // A failed write does not undo the choice: the file keeps its old bytes, but the 2 seconds apply
  // to this run.
  QCOMPARE(Settings.FrameInterval, 2000);
  QCOMPARE(window->Speed->Interval(), 2000);
}

// A dialog left open longer than the pause: the frame that comes behind it
// sets the clock to the frame interval in milliseconds, never in seconds.
void TOptionsTest::framesBehindTheDialogKeepMilliseconds() {
  TWorkingFolder folder;
  const auto window = CreateWindowWithStandIn();
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= 1; }));
  // With 20 ms the hold runs out while the dialog is open. The default hour would outlast the wait
  // in Change.
  Settings.PauseInterval = ShortPauseMs;
  int intervalAfterFrameBehindDialog = 0;
  StandIn.Change = [&](TOptionsValues &values) {
    const int frames = window->FramesShown();
    // qWaitFor runs the event loop, so the clock can fire inside the call. If no frame comes, the
    // interval stays 0 and the comparison after the trigger fails.
    if (QTest::qWaitFor([&] { return window->FramesShown() > frames; }))
      intervalAfterFrameBehindDialog = window->Speed->Interval();
    QCOMPARE(values.FrameSeconds, 7);
  };
  window->Options->trigger();
  QCOMPARE(intervalAfterFrameBehindDialog, DefaultFrameMs);
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  QCOMPARE(Settings.FrameInterval, DefaultFrameMs);
}

// A start sound the device cannot open (an entry of that name that is no
// wave file): sound is off for the run and the dialog is told so.
void TOptionsTest::failedStartSoundMeansNoSound() {
  TWorkingFolder folder;
  folder.MakeFolder("Chromulet.wav");
  // The frame sound could not be opened either, so an attempt to play it would not pass for a
  // working sound.
  folder.MakeFolder("ChangeFrame.wav");
  TBoxAnswerer answerer;
  const auto window = CreateWindowWithStandIn();
  QCOMPARE(int{Settings.SoundAvailable}, 0);
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() >= 1; }));
  QCOMPARE(answerer.Seen.size(), 0);  // no frame sound is tried
  window->Options->trigger();
  QCOMPARE(StandIn.Calls.size(), 1);
  QCOMPARE(StandIn.Calls.first().SoundAvailable, 0u);
}

// The options library's own dialog, reached from the menu and cancelled.
void TOptionsTest::realDialogFromTheMenu() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  const QByteArray before = folder.Read("Chromulet.dat");
  QString title;
  QTimer closer;
  // trigger() does not return while the modal dialog is open, so the dialog is closed from this
  // timer, which ticks in the dialog's own event loop. Ticks that come before it is up find no
  // dialog and do nothing.
  connect(&closer, &QTimer::timeout, [&] {
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
      title = dialog->windowTitle();
      dialog->reject();
    }
  });
  closer.start(5);
  window->Options->trigger();
  // The title also proves that the dialog was really open; without it, the unchanged file would
  // prove little.
  QCOMPARE(title, Text("Свойства"));
  QCOMPARE(folder.Read("Chromulet.dat"), before);
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
}

CHROMULET_UI_TEST_MAIN(TOptionsTest)
#include "OptionsTest.moc"
