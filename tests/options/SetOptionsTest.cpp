// The options library through its one exported call, SetOptions, with its
// dialog driven as a user would.

#include <dlfcn.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <climits>
#include <thread>

#include "options/HelpViewer.h"
#include "options/SetOptions.h"
#include "tests/options/ModalWatch.h"
#include "tests/options/UrlRecorder.h"

namespace {

// The seven values SetOptions reads and writes, in the program's variables.
struct TStored {
  uint8_t FrameSound;
  uint8_t StartSound;
  uint8_t SoftnessRange;
  uint8_t MaxSources;
  uint8_t MinSources;
  int32_t PauseHours;
  int32_t FrameSeconds;
  // Memberwise comparison of all seven values, so one QCOMPARE covers everything SetOptions could
  // have written.
  friend bool operator==(const TStored &, const TStored &) = default;
};

// QCOMPARE finds this overload through the namespace of TStored and prints both sides with it when
// they differ. The returned buffer is allocated by QTest::toString, and QtTest frees it.
char *toString(const TStored &v) {
  return QTest::toString(QStringLiteral("frame sound %1, start sound %2, softness %3, bound %4, "
                                        "minimum %5, pause %6 h, frame %7 s")
                             .arg(v.FrameSound)
                             .arg(v.StartSound)
                             .arg(v.SoftnessRange)
                             .arg(v.MaxSources)
                             .arg(v.MinSources)
                             .arg(v.PauseHours)
                             .arg(v.FrameSeconds));
}

// Braced TStored values follow the field order, in which the bound comes before the minimum: here
// 20 is MaxSources and 15 is MinSources. Swapping the two would describe a bound below the
// minimum.
constexpr TStored Defaults{1, 1, 2, 20, 15, 1, 7};
constexpr uint32_t SoundAvailable = 1;

// Passes the addresses of the fields of v, so whatever SetOptions writes lands directly in the
// caller's struct. The pointer order matches the field order of TStored.
bool CallSetOptions(const char *helpFile, uint32_t soundAvailable, TStored &v) {
  return SetOptions(helpFile, soundAvailable, &v.FrameSound, &v.StartSound, &v.SoftnessRange, &v.MaxSources,
                    &v.MinSources, &v.PauseHours, &v.FrameSeconds);
}

// Finds the box by its Qt object name, which the dialog has to keep for these tests to work. The
// result is null when no such box exists; ReadDialog turns that into Complete being false.
QSpinBox *Spin(QWidget *dialog, const char *name) {
  return dialog->findChild<QSpinBox *>(QString::fromLatin1(name));
}

QCheckBox *Check(QWidget *dialog, const char *name) {
  return dialog->findChild<QCheckBox *>(QString::fromLatin1(name));
}

// Asks the button box by role instead of by label, so the lookup does not depend on the interface
// language. Null means that there is no button box or that it lacks this button.
QPushButton *Button(QWidget *dialog, QDialogButtonBox::StandardButton which) {
  auto *buttons = dialog->findChild<QDialogButtonBox *>();
  return buttons != nullptr ? buttons->button(which) : nullptr;
}

// What the dialog showed; a missing field reads as -1.
struct TShown {
  TStored Values{};
  // Becomes true only when all seven fields and three buttons were found. Until then Values stays
  // all zero and RunDialog skips the action, so a test that compares Values checks this first.
  bool Complete = false;
  bool StartSoundEnabled = false;
  bool FrameSoundEnabled = false;
  bool HelpEnabled = false;
  QString Title;
  QStringList ButtonTexts;
};

// Copies the state out of the dialog instead of keeping widget pointers, because the tests compare
// it after SetOptions has returned.
TShown ReadDialog(QWidget *dialog) {
  TShown shown;
  shown.Title = dialog->windowTitle();
  QSpinBox *min = Spin(dialog, "MinSources");
  QSpinBox *max = Spin(dialog, "MaxSources");
  QSpinBox *softness = Spin(dialog, "SoftnessRange");
  QSpinBox *frame = Spin(dialog, "FrameInterval");
  QSpinBox *pause = Spin(dialog, "PauseInterval");
  QCheckBox *start = Check(dialog, "PlayStartSound");
  QCheckBox *frameSound = Check(dialog, "PlayFrameSound");
  QPushButton *ok = Button(dialog, QDialogButtonBox::Ok);
  QPushButton *cancel = Button(dialog, QDialogButtonBox::Cancel);
  QPushButton *help = Button(dialog, QDialogButtonBox::Help);
  // Every pointer is checked before the first one is used, so a missing control ends in a failed
  // check instead of a crash.
  shown.Complete = min && max && softness && frame && pause && start && frameSound && ok && cancel && help;
  if (!shown.Complete) return shown;
  // The order is that of TStored, not that of the lookups above: frame sound first, bound before
  // minimum. The casts are needed because braces forbid narrowing from int, and they wrap, so a
  // box holding 256 would read as 0.
  shown.Values = {static_cast<uint8_t>(frameSound->isChecked()),
                  static_cast<uint8_t>(start->isChecked()),
                  static_cast<uint8_t>(softness->value()),
                  static_cast<uint8_t>(max->value()),
                  static_cast<uint8_t>(min->value()),
                  pause->value(),
                  frame->value()};
  shown.StartSoundEnabled = start->isEnabled();
  shown.FrameSoundEnabled = frameSound->isEnabled();
  shown.HelpEnabled = help->isEnabled();
  shown.ButtonTexts = {ok->text(), cancel->text(), help->text()};
  return shown;
}

// Puts values into the fields as a user would set them.
void SetFields(QWidget *dialog, const TStored &v) {
  // The two counts push each other, so the pair given must have a bound no lower than its minimum.
  // From 15 and 20, setting the minimum to 50 lifts the bound to 50, and the next line then makes
  // it 51.
  Spin(dialog, "MinSources")->setValue(v.MinSources);
  Spin(dialog, "MaxSources")->setValue(v.MaxSources);
  Spin(dialog, "SoftnessRange")->setValue(v.SoftnessRange);
  Spin(dialog, "FrameInterval")->setValue(v.FrameSeconds);
  Spin(dialog, "PauseInterval")->setValue(v.PauseHours);
  // Only 1 counts as on, the same rule the dialog is expected to apply to received flags; 2 or 255
  // would leave the box unchecked.
  Check(dialog, "PlayStartSound")->setChecked(v.StartSound == 1);
  Check(dialog, "PlayFrameSound")->setChecked(v.FrameSound == 1);
}

// Has the signature of a RunDialog action, so tests that confirm the dialog unchanged pass it
// directly.
void ClickOk(QWidget *dialog) { QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton); }

// Types text over the whole content of a spin box, without leaving it.
void TypeInto(QSpinBox *box, const QString &text) {
  // With everything selected the first key replaces the old number: typing 30 over 20 gives 3 and
  // then 30, not 2030. Focus stays in the box, so the edit is still open when the caller presses
  // Enter or clicks OK.
  box->selectAll();
  QTest::keyClicks(box, text);
}

// One call of SetOptions whose dialog is read, then handled by action.
struct TRun {
  bool Result = false;
  bool DialogShown = false;
  TShown Shown;
};

// SetOptions does not return while its dialog is open, so the dialog is handled from inside that
// call by the timer of the watch. The action is expected to close the dialog; if it leaves it
// open, the watch closes it and the call can still return.
TRun RunDialog(const char *helpFile, uint32_t soundAvailable, TStored &values,
               const std::function<void(QWidget *)> &action) {
  TRun run;
  // The watch has to exist before the call, as nothing after the call runs until the dialog is
  // gone. Capturing by reference works because run and action outlive the watch.
  TModalWatch watch([&](QWidget *dialog) {
    // Read before the action runs, so Shown holds what SetOptions put into the dialog and not what
    // the test enters.
    run.Shown = ReadDialog(dialog);
    // Actions use the controls without null checks and rely on this condition.
    if (run.Shown.Complete) action(dialog);
  });
  run.Result = CallSetOptions(helpFile, soundAvailable, values);
  run.DialogShown = watch.Seen();
  return run;
}

}  // namespace

// Lets QtTest data columns and QFETCH carry a TStored. It stands outside the unnamed namespace
// because the macro specialises a Qt template.
Q_DECLARE_METATYPE(TStored)

class TSetOptionsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls this slot once before the tests. A slot ending in _data fills the table for the
  // slot of the same name without the suffix, which then runs once per row.
  void initTestCase();
  void showsReceivedValuesInRussian();
  void okWritesChosenValues_data();
  void okWritesChosenValues();
  void receivedValuesAreShownWithinLimits_data();
  void receivedValuesAreShownWithinLimits();
  void soundCheckboxesFollowLowByteOfSoundAvailable_data();
  void soundCheckboxesFollowLowByteOfSoundAvailable();
  void cancelLeavesValuesUntouched_data();
  void cancelLeavesValuesUntouched();
  void sourceCountsStayOrdered_data();
  void sourceCountsStayOrdered();
  void nullValuePointerRefusesWithoutDialog_data();
  void nullValuePointerRefusesWithoutDialog();
  void missingHelpFileNameDisablesHelp_data();
  void missingHelpFileNameDisablesHelp();
  void helpButtonShowsHelpFile();
  void helpButtonShowsBuiltInHelpWithoutFile();
  void refusesOutsideApplicationThread();
  void exportsSetOptionsOnly();

 private:
  // The folder and its content are removed when the test object is destroyed, so files made by the
  // tests need no cleanup of their own.
  QTemporaryDir Folder;
  // Kept as a member so that the pointer from constData() stays valid during each call that is
  // given it.
  QByteArray HelpPath;
};

void TSetOptionsTest::initTestCase() {
  QVERIFY(Folder.isValid());
  // Only the name is built; no file is created under it. Tests that need a real help file make one
  // in a subfolder.
  HelpPath = QFile::encodeName(Folder.filePath(QStringLiteral("Chromulet.hlp")));
}

void TSetOptionsTest::showsReceivedValuesInRussian() {
  TStored values = Defaults;
  // Rejecting just ends the dialog. The checks below look at the snapshot that RunDialog took
  // before this ran.
  const TRun run = RunDialog(HelpPath.constData(), SoundAvailable, values,
                             [](QWidget *dialog) { qobject_cast<QDialog *>(dialog)->reject(); });

  QVERIFY(run.DialogShown);
  QVERIFY(run.Shown.Complete);
  QCOMPARE(run.Shown.Title, QStringLiteral("Свойства"));
  QCOMPARE(run.Shown.Values, Defaults);
  QVERIFY(run.Shown.StartSoundEnabled);
  QVERIFY(run.Shown.FrameSoundEnabled);
  // No file exists under HelpPath, so a name alone has to be enough to enable the Help button.
  QVERIFY(run.Shown.HelpEnabled);
  // The texts are in the order in which ReadDialog stores them: OK, Cancel, Help.
  QCOMPARE(run.Shown.ButtonTexts,
           (QStringList{QStringLiteral("ОК"), QStringLiteral("Отмена"), QStringLiteral("Справка")}));
}

// The rows stay within the limits and keep the bound at or above the minimum, so nothing is
// adjusted and each value must come back exactly as entered. In the first row the numbers 3, 10,
// 5, 4 and 2 all differ, so a value written through the wrong pointer is noticed.
void TSetOptionsTest::okWritesChosenValues_data() {
  QTest::addColumn<TStored>("chosen");
  QTest::newRow("every field changed") << TStored{1, 0, 3, 10, 5, 4, 2};
  QTest::newRow("largest values") << TStored{1, 1, 255, 51, 50, 596, 2147483};
  QTest::newRow("zeros, sounds off") << TStored{0, 0, 0, 0, 0, 0, 0};
  QTest::newRow("equal source counts") << TStored{0, 1, 2, 30, 30, 1, 7};
}

void TSetOptionsTest::okWritesChosenValues() {
  QFETCH(TStored, chosen);
  TStored values = Defaults;
  // The chosen values reach the variables only through the dialog: values starts as Defaults and
  // chosen is used only to fill the fields.
  const TRun run = RunDialog(HelpPath.constData(), SoundAvailable, values, [&](QWidget *dialog) {
    SetFields(dialog, chosen);
    ClickOk(dialog);
  });

  QVERIFY(run.DialogShown);
  QVERIFY(run.Result);
  QCOMPARE(values, chosen);
}

// Each row: what the program passes, and what the dialog shows and, confirmed
// untouched, writes back.
void TSetOptionsTest::receivedValuesAreShownWithinLimits_data() {
  QTest::addColumn<TStored>("received");
  QTest::addColumn<TStored>("shown");
  QTest::newRow("defaults") << Defaults << Defaults;
  QTest::newRow("minimum and bound at their limits")
      << TStored{1, 1, 2, 51, 50, 596, 2147483} << TStored{1, 1, 2, 51, 50, 596, 2147483};
  // Each count has its own limit: the minimum 60 becomes 50 and the bound 70 becomes 51.
  QTest::newRow("minimum above 50") << TStored{1, 1, 2, 70, 60, 1, 7} << TStored{1, 1, 2, 51, 50, 1, 7};
  QTest::newRow("bound above 51") << TStored{1, 1, 2, 52, 15, 1, 7} << TStored{1, 1, 2, 51, 15, 1, 7};
  // When the two contradict each other the minimum wins: it stays 10 and the bound is raised from
  // 5 to 10.
  QTest::newRow("bound below minimum") << TStored{1, 1, 2, 5, 10, 1, 7} << TStored{1, 1, 2, 10, 10, 1, 7};
  QTest::newRow("bound 0 below minimum 50")
      << TStored{1, 1, 2, 0, 50, 1, 7} << TStored{1, 1, 2, 50, 50, 1, 7};
  // Softness keeps its 255, since it may use the whole byte, while the counts drop to 51 and 50.
  QTest::newRow("both 255") << TStored{1, 1, 255, 255, 255, 1, 7} << TStored{1, 1, 255, 51, 50, 1, 7};
  QTest::newRow("negative intervals") << TStored{1, 1, 2, 20, 15, -1, -5} << TStored{1, 1, 2, 20, 15, 0, 0};
  // INT32_MIN has no positive counterpart in int32_t, so this row also catches a limit check that
  // negates the value first.
  QTest::newRow("most negative intervals")
      << TStored{1, 1, 2, 20, 15, INT32_MIN, INT32_MIN} << TStored{1, 1, 2, 20, 15, 0, 0};
  QTest::newRow("intervals one past the limit")
      << TStored{1, 1, 2, 20, 15, 597, 2147484} << TStored{1, 1, 2, 20, 15, 596, 2147483};
  QTest::newRow("largest intervals") << TStored{1, 1, 2, 20, 15, INT32_MAX, INT32_MAX}
                                     << TStored{1, 1, 2, 20, 15, 596, 2147483};
  // Received flags are compared with 1, not with zero: 2 and 255 show as unchecked boxes and are
  // written back as 0.
  QTest::newRow("sound flags other than 1 are off")
      << TStored{2, 255, 2, 20, 15, 1, 7} << TStored{0, 0, 2, 20, 15, 1, 7};
  QTest::newRow("all zero") << TStored{0, 0, 0, 0, 0, 0, 0} << TStored{0, 0, 0, 0, 0, 0, 0};
}

// The expected row is checked twice: once in the open dialog and once in the variables after OK.
// Confirming without an edit therefore still replaces out-of-range input with the adjusted values.
void TSetOptionsTest::receivedValuesAreShownWithinLimits() {
  QFETCH(TStored, received);
  QFETCH(TStored, shown);
  TStored values = received;
  const TRun run = RunDialog(HelpPath.constData(), SoundAvailable, values, ClickOk);

  QVERIFY(run.Shown.Complete);
  QCOMPARE(run.Shown.Values, shown);
  QVERIFY(run.Result);
  QCOMPARE(values, shown);
}

// 0x100 and 0xFFFFFF00 are nonzero as a whole but end in a zero byte, so a test of the full 32
// bits would wrongly enable the boxes. 0x80 shows that a nonzero low byte other than 1 enables
// them too.
void TSetOptionsTest::soundCheckboxesFollowLowByteOfSoundAvailable_data() {
  QTest::addColumn<uint32_t>("soundAvailable");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("0") << 0u << false;
  QTest::newRow("1") << 1u << true;
  QTest::newRow("0x100, low byte 0") << 0x100u << false;
  QTest::newRow("0xFFFFFF00, low byte 0") << 0xFFFFFF00u << false;
  QTest::newRow("0xFFFFFF01, low byte 1") << 0xFFFFFF01u << true;
  QTest::newRow("0x80") << 0x80u << true;
}

// Unavailable sound greys the checkboxes out but keeps what they hold.
void TSetOptionsTest::soundCheckboxesFollowLowByteOfSoundAvailable() {
  QFETCH(uint32_t, soundAvailable);
  QFETCH(bool, enabled);
  // The two flags differ, so a box that was cleared, checked or swapped while disabled would
  // change the result.
  const TStored received{1, 0, 2, 20, 15, 1, 7};
  TStored values = received;
  const TRun run = RunDialog(HelpPath.constData(), soundAvailable, values, ClickOk);

  QVERIFY(run.Shown.Complete);
  QCOMPARE(run.Shown.StartSoundEnabled, enabled);
  QCOMPARE(run.Shown.FrameSoundEnabled, enabled);
  QCOMPARE(run.Shown.Values, received);
  QVERIFY(run.Result);
  QCOMPARE(values, received);
}

void TSetOptionsTest::cancelLeavesValuesUntouched_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("Cancel button") << QStringLiteral("cancel");
  QTest::newRow("Escape key") << QStringLiteral("escape");
  QTest::newRow("window closed") << QStringLiteral("close");
}

// The received values lie outside the limits, so two kinds of unwanted write would show: that of
// the edited fields and that of the adjusted input. A minimum of 70, for example, has to come back
// as 70 and not as 50 or 30.
void TSetOptionsTest::cancelLeavesValuesUntouched() {
  QFETCH(QString, how);
  const TStored received{2, 0, 200, 60, 70, -3, 3000000};  // out of range on purpose
  TStored values = received;
  const TRun run = RunDialog(HelpPath.constData(), SoundAvailable, values, [&](QWidget *dialog) {
    // Gives the dialog edits to discard; without them a dialog that saved on cancel could go
    // unnoticed.
    SetFields(dialog, TStored{1, 1, 9, 40, 30, 9, 9});
    if (how == QLatin1String("cancel"))
      QTest::mouseClick(Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
      QTest::keyClick(dialog, Qt::Key_Escape);
    else
      dialog->close();
  });

  QVERIFY(run.DialogShown);
  // All three ways of leaving count as a refusal to the caller, just as an invalid call does.
  QVERIFY(!run.Result);
  QCOMPARE(values, received);
}

// Each row sets one source count, by value or by typing, and confirms.
void TSetOptionsTest::sourceCountsStayOrdered_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("entry");
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("bound");
  // Defaults: minimum 15, bound 20.
  QTest::newRow("minimum raised above the bound raises the bound") << "MinSources"
                                                                   << "30"
                                                                   << "set" << 30 << 30;
  // The count being changed wins and the other follows: a bound of 10 pulls the minimum down from
  // 15 to 10.
  QTest::newRow("bound lowered below the minimum lowers the minimum") << "MaxSources"
                                                                      << "10"
                                                                      << "set" << 10 << 10;
  QTest::newRow("minimum raised within the bound") << "MinSources"
                                                   << "18"
                                                   << "set" << 18 << 20;
  // After the first key the box reads 3, which is below the minimum of 15. The expected 15 shows
  // that such a half-typed number must not pull the minimum down with it.
  QTest::newRow("bound typed digit by digit, then Enter") << "MaxSources"
                                                          << "30"
                                                          << "enter" << 15 << 30;
  // No Enter is pressed, so clicking OK has to take over the text still being edited.
  QTest::newRow("bound typed, then OK clicked") << "MaxSources"
                                                << "30"
                                                << "ok" << 15 << 30;
  QTest::newRow("minimum typed above the bound, then OK clicked") << "MinSources"
                                                                  << "40"
                                                                  << "ok" << 40 << 40;
  // The second 9 would pass 51, so the box refuses it and keeps 9.
  QTest::newRow("bound typed beyond 51, then OK clicked") << "MaxSources"
                                                          << "99"
                                                          << "ok" << 9 << 9;
}

void TSetOptionsTest::sourceCountsStayOrdered() {
  QFETCH(QString, field);
  QFETCH(QString, entry);
  QFETCH(QString, how);
  QFETCH(int, minimum);
  QFETCH(int, bound);
  TStored values = Defaults;
  const TRun run = RunDialog(HelpPath.constData(), SoundAvailable, values, [&](QWidget *dialog) {
    // Needs no null check: the action runs only when ReadDialog found every field, both source
    // counts among them.
    QSpinBox *box = dialog->findChild<QSpinBox *>(field);
    // setValue changes the number in one step, while typing passes through intermediate values and
    // leaves the edit open. Both ways must end with ordered counts.
    if (how == QLatin1String("set")) {
      box->setValue(entry.toInt());
      ClickOk(dialog);
    } else {
      TypeInto(box, entry);
      // OK is not clicked in this case, so Enter has to confirm the dialog as well as the number.
      // If it did not, the watch would close the window and Result would be false.
      if (how == QLatin1String("enter"))
        QTest::keyClick(box, Qt::Key_Return);
      else
        ClickOk(dialog);
    }
  });

  QVERIFY(run.Result);
  QCOMPARE(int(values.MinSources), minimum);
  QCOMPARE(int(values.MaxSources), bound);
}

void TSetOptionsTest::nullValuePointerRefusesWithoutDialog_data() {
  QTest::addColumn<int>("missing");
  // The names are in the order of the pointer parameters of SetOptions. Their positions must match
  // the indexes passed to given() in the test, or a failing row would name the wrong value.
  const char *names[] = {"frame sound",     "start sound",  "softness range", "source bound",
                         "minimum sources", "pause length", "frame interval"};
  for (int i = 0; i < 7; ++i) QTest::newRow(names[i]) << i;
}

void TSetOptionsTest::nullValuePointerRefusesWithoutDialog() {
  QFETCH(int, missing);
  TStored v = Defaults;
  // Replaces one pointer by null and passes the others through. Because the pointer type is
  // deduced, the same lambda serves both the uint8_t and the int32_t parameters.
  auto given = [missing](int index, auto *pointer) { return index == missing ? nullptr : pointer; };
  // Nothing should open. If a dialog did appear, this would close it, so the test would fail on
  // Seen() instead of waiting forever.
  TModalWatch watch([](QWidget *dialog) { dialog->close(); });

  const bool result = SetOptions(HelpPath.constData(), SoundAvailable, given(0, &v.FrameSound),
                                 given(1, &v.StartSound), given(2, &v.SoftnessRange), given(3, &v.MaxSources),
                                 given(4, &v.MinSources), given(5, &v.PauseHours), given(6, &v.FrameSeconds));

  QVERIFY(!result);
  QVERIFY(!watch.Seen());
  // The six variables with a valid pointer must stay untouched as well, so the refusal has to come
  // before the first write.
  QCOMPARE(v, Defaults);
}

void TSetOptionsTest::missingHelpFileNameDisablesHelp_data() {
  QTest::addColumn<bool>("nullName");
  QTest::newRow("null") << true;
  QTest::newRow("empty") << false;
}

void TSetOptionsTest::missingHelpFileNameDisablesHelp() {
  QFETCH(bool, nullName);
  const TStored chosen{0, 1, 4, 25, 12, 2, 9};
  TStored values = Defaults;
  // Null and an empty string must behave alike: Help is disabled, while editing and confirming
  // work as usual.
  const TRun run = RunDialog(nullName ? nullptr : "", SoundAvailable, values, [&](QWidget *dialog) {
    SetFields(dialog, chosen);
    ClickOk(dialog);
  });

  QVERIFY(run.Shown.Complete);
  QVERIFY(!run.Shown.HelpEnabled);
  QVERIFY(run.Result);
  QCOMPARE(values, chosen);
}

// What the help window showed over the dialog.
struct THelpShown {
  bool Open = false;
  bool Visible = false;
  QString Title;
  QString Text;
  QString Topic;
  // Starts as true so that a help window that was not found fails the check for a hidden notice
  // instead of passing it.
  bool NoticeShown = true;
};

// Returns the initial state, with Open false, when the window, its browser or its notice is
// missing.
THelpShown ReadHelpWindow(QWidget *dialog) {
  THelpShown shown;
  // Looks only among the direct children, so the help window has to have the dialog itself as its
  // parent.
  auto *window = dialog->findChild<QWidget *>(QLatin1String(HelpWindowName), Qt::FindDirectChildrenOnly);
  auto *browser = window ? window->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName)) : nullptr;
  auto *notice = window ? window->findChild<QLabel *>(QLatin1String(HelpNoticeName)) : nullptr;
  if (window == nullptr || browser == nullptr || notice == nullptr) return shown;
  shown.Open = true;
  // isWindow() tells a separate window from a panel embedded in the dialog.
  shown.Visible = window->isVisible() && window->isWindow();
  shown.Title = window->windowTitle();
  shown.Text = browser->document()->toPlainText();
  shown.Topic = browser->property(HelpTopicProperty).toString();
  // isHidden() reports the notice's own state. isVisible() would also be false when merely the
  // surrounding window is not shown.
  shown.NoticeShown = !notice->isHidden();
  return shown;
}

void TSetOptionsTest::helpButtonShowsHelpFile() {
  // The Cyrillic folder name checks that the path survives the conversion to bytes and back inside
  // the library.
  const QString folder = Folder.filePath(QStringLiteral("Хромулет"));
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(QStringLiteral("Chromulet.hlp"));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("<html><body><h1><a name=\"IDH_1\"></a>Справка рядом с программой</h1></body></html>");
  file.close();
  TUrlRecorder viewer;
  // Catches any attempt to open the help file through the desktop. The test expects none, as the
  // library should show the file in its own window.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "Open");
  bool boxShown = false;
  THelpShown help;

  TStored values = Defaults;
  const TRun run =
      RunDialog(QFile::encodeName(path).constData(), SoundAvailable, values, [&](QWidget *dialog) {
        // The options dialog is the active modal window at this point and becomes the watch's
        // Before, so only a further one, such as a message box, sets boxShown. The watch would
        // also close that box, which keeps the click below from blocking.
        TModalWatch box([&](QWidget *) { boxShown = true; });
        // click() runs the connected code before it returns, so the help window can be read on the
        // next line.
        Button(dialog, QDialogButtonBox::Help)->click();
        help = ReadHelpWindow(dialog);
        QTest::mouseClick(Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
      });
  // Done before the first check, because a failing QVERIFY returns at once and would leave Qt with
  // a pointer to the destroyed viewer.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

  QVERIFY(run.DialogShown);
  QVERIFY(help.Open);
  QVERIFY(help.Visible);
  QCOMPARE(help.Title, QStringLiteral("Справка — Хромулет"));
  QCOMPARE(help.Text, QStringLiteral("Справка рядом с программой"));
  QCOMPARE(help.Topic, QStringLiteral("IDH_1"));
  QVERIFY(!help.NoticeShown);
  QVERIFY(viewer.Opened.isEmpty());
  QVERIFY(!boxShown);
  QVERIFY(!run.Result);
  QCOMPARE(values, Defaults);
}

void TSetOptionsTest::helpButtonShowsBuiltInHelpWithoutFile() {
  // The folder is never created, so the name is valid but leads to nothing. Help must then show
  // the built-in text without a notice or a message box.
  const QString path = Folder.filePath(QStringLiteral("absent/Chromulet.hlp"));
  bool boxShown = false;
  THelpShown help;

  TStored values = Defaults;
  const TRun run =
      RunDialog(QFile::encodeName(path).constData(), SoundAvailable, values, [&](QWidget *dialog) {
        TModalWatch box([&](QWidget *) { boxShown = true; });
        Button(dialog, QDialogButtonBox::Help)->click();
        help = ReadHelpWindow(dialog);
        ClickOk(dialog);
      });

  QVERIFY(help.Open);
  QVERIFY(help.Visible);
  QVERIFY(help.Text.contains(QStringLiteral("Chromulet.dat")));
  QVERIFY(help.Text.contains(QStringLiteral("Свойства...")));
  QCOMPARE(help.Topic, QStringLiteral("IDH_1"));
  QVERIFY(!help.NoticeShown);
  QVERIFY(!boxShown);
  // The dialog stays usable with help open.
  QVERIFY(run.Result);
  QCOMPARE(values, Defaults);
}

// The main thread is blocked in join() during the call. The refusal must therefore be immediate:
// waiting for the main thread to show a dialog would deadlock.
void TSetOptionsTest::refusesOutsideApplicationThread() {
  TStored values = Defaults;
  bool result = true;
  std::thread caller([&] { result = CallSetOptions(HelpPath.constData(), SoundAvailable, values); });
  caller.join();

  QVERIFY(!result);
  QCOMPARE(values, Defaults);
}

// The library's own code stays private: only SetOptions resolves.
void TSetOptionsTest::exportsSetOptionsOnly() {
  // RTLD_NOLOAD loads nothing and yields a handle only if the library is already in the process.
  // The handle thus belongs to the copy in use, and the dlclose below gives back the reference
  // taken here.
  void *library = dlopen(CHROMULET_OPTIONS_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  QVERIFY2(library != nullptr, dlerror());
  // Equal addresses show that the name found in the library is the very function the other tests
  // call.
  QCOMPARE(dlsym(library, "SetOptions"), reinterpret_cast<void *>(&SetOptions));
  // These are mangled C++ names, which include the parameter types. They have to follow any change
  // of those signatures, because dlsym also returns null for a name that no longer exists.
  for (const char *hidden :
       {"_Z12ShowHelpFileRK7QStringP7QWidget", "_Z12LoadHelpTextRK7QString",
        "_ZN14TOptionsDialog16staticMetaObjectE", "_Z17ClampOptionValuesRK13TOptionValues"})
    QVERIFY2(dlsym(library, hidden) == nullptr, hidden);
  dlclose(library);
}

// Creates the application object on the main thread and then runs the slots; without one
// SetOptions would refuse every call.
QTEST_MAIN(TSetOptionsTest)
#include "SetOptionsTest.moc"
