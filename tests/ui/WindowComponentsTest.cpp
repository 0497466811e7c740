// The window's components on their own: the frame clock, interval conversion, the
// error report, the save dialog's default extension.

#include <QTest>
#include <QThread>
#include <climits>
#include <memory>
#include <stdexcept>

#include "settings/Intervals.h"
#include "tests/ui/TestSupport.h"
#include "ui/ErrorReport.h"
#include "ui/FrameTimer.h"
#include "ui/SavePictureDialog.h"

namespace {

// Far longer than a test lasts, so neither interval runs out and RemainingTime shows whether a
// countdown was restarted or left alone.
constexpr int LongInterval = 100000;
constexpr int LongerInterval = 200000;
constexpr int HandlerMilliseconds = 50;

}  // namespace

class TWindowComponentsTest : public QObject {
  Q_OBJECT

 private slots:
  void sameIntervalKeepsCountdown();
  void otherIntervalRestartsCountdown();
  void zeroAndBelowStopUntilAPositiveValue();
  void eventsDoNotPileUp();
  void toMilliseconds_data();
  void toMilliseconds();
  void fromMilliseconds();
  void errorReportText_data();
  void errorReportText();
  void oneReportOpenAtATime();
  void postedReportsGoWithTheirReporter();
  void defaultExtension_data();
  void defaultExtension();
};

// After the wait about 99980 ms remain. Setting the same value must leave that countdown running;
// a restart would lift it back towards 100000, above the reading taken before.
void TWindowComponentsTest::sameIntervalKeepsCountdown() {
  TFrameTimer timer(LongInterval);
  QTest::qWait(20);
  const int before = timer.RemainingTime();
  QVERIFY(before < LongInterval);
  timer.SetInterval(LongInterval);
  QVERIFY(timer.RemainingTime() <= before);
  QVERIFY(timer.Running());
}

void TWindowComponentsTest::otherIntervalRestartsCountdown() {
  TFrameTimer timer(LongInterval);
  QTest::qWait(20);
  timer.SetInterval(LongerInterval);
  QCOMPARE(timer.Interval(), LongerInterval);
  // The first countdown had at most 100000 ms left, so a larger remainder can only come from a
  // fresh start at 200000.
  QVERIFY(timer.RemainingTime() > LongInterval);
  // And back down: a shorter value also starts afresh.
  timer.SetInterval(LongInterval);
  QVERIFY(timer.RemainingTime() > LongInterval - 1000);
}

void TWindowComponentsTest::zeroAndBelowStopUntilAPositiveValue() {
  TFrameTimer timer(LongInterval);
  int events = 0;
  connect(&timer, &TFrameTimer::Timer, [&] { ++events; });
  // Interval gives back the value exactly as set, INT_MIN included, although the timer stands
  // still for each of them.
  for (const int stopping : {0, -5000, INT_MIN}) {
    timer.SetInterval(stopping);
    QVERIFY(!timer.Running());
    QCOMPARE(timer.Interval(), stopping);
  }
  QTest::qWait(20);
  QCOMPARE(events, 0);
  timer.SetInterval(5);
  QVERIFY(timer.Running());
  // Waits for two events, as a timer that fired once and stopped would satisfy a wait for one.
  QVERIFY(QTest::qWaitFor([&] { return events >= 2; }));
  // The largest int must count as a very long interval, not overflow into a short or negative one.
  timer.SetInterval(INT_MAX);
  QVERIFY(timer.Running());
  QVERIFY(timer.RemainingTime() > LongerInterval);
}

// A handler that takes far longer than the interval is followed by at most one
// more event, not by one for every interval that passed.
void TWindowComponentsTest::eventsDoNotPileUp() {
  TFrameTimer timer(1);
  int events = 0;
  connect(&timer, &TFrameTimer::Timer, [&] {
    // Only the first event is slow: it blocks for 50 intervals of 1 ms, which a queueing timer
    // would make up for with a burst of events.
    if (++events == 1) QThread::msleep(HandlerMilliseconds);
  });
  QVERIFY(QTest::qWaitFor([&] { return events >= 1; }));
  // Read back instead of assumed to be 1, because the wait may have let a further event through
  // before it returned.
  const int afterSlowEvent = events;
  QCoreApplication::processEvents();
  QVERIFY(events <= afterSlowEvent + 1);
}

void TWindowComponentsTest::toMilliseconds_data() {
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("unit");
  QTest::addColumn<int>("milliseconds");
  QTest::newRow("7 s") << 7 << MillisecondsPerSecond << 7000;
  QTest::newRow("1 h") << 1 << MillisecondsPerHour << 3600000;
  QTest::newRow("0") << 0 << MillisecondsPerHour << 0;
  // 2147483 * 1000 = 2147483000 is still below INT_MAX (2147483647); one second more would pass
  // it.
  QTest::newRow("largest that fits, s") << 2147483 << MillisecondsPerSecond << 2147483000;
  QTest::newRow("596 h fits") << 596 << MillisecondsPerHour << 2145600000;
  // 597 * 3600000 = 2149200000 exceeds INT_MAX, so the result is held there instead of wrapping to
  // a negative number, which would stop a frame timer.
  QTest::newRow("597 h held") << 597 << MillisecondsPerHour << INT_MAX;
  QTest::newRow("2147483647 s held") << INT_MAX << MillisecondsPerSecond << INT_MAX;
  QTest::newRow("100000 h held") << 100000 << MillisecondsPerHour << INT_MAX;
  // Negative values are converted like positive ones and not raised to zero; only a product below
  // INT_MIN is held, as in the next row.
  QTest::newRow("-5 s kept") << -5 << MillisecondsPerSecond << -5000;
  QTest::newRow("most negative held") << INT_MIN << MillisecondsPerSecond << INT_MIN;
}

void TWindowComponentsTest::toMilliseconds() {
  QFETCH(int, value);
  QFETCH(int, unit);
  QFETCH(int, milliseconds);
  QCOMPARE(ToMilliseconds(value, unit), milliseconds);
}

// Division drops the remainder: 7999 ms is 7 s. INT_MAX is about 596.5 h and gives 596, so 597 h,
// once held at INT_MAX, does not convert back to 597.
void TWindowComponentsTest::fromMilliseconds() {
  QCOMPARE(FromMilliseconds(7000, MillisecondsPerSecond), 7);
  QCOMPARE(FromMilliseconds(7999, MillisecondsPerSecond), 7);
  QCOMPARE(FromMilliseconds(INT_MAX, MillisecondsPerHour), 596);
  QCOMPARE(FromMilliseconds(INT_MAX, MillisecondsPerSecond), 2147483);
}

void TWindowComponentsTest::errorReportText_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("no stop") << "Unknown error code"
                           << "Unknown error code.";
  QTest::newRow("stop") << "Done."
                        << "Done.";
  // Only a full stop counts as an ending, so one is added even after an exclamation mark, and an
  // empty message becomes a lone stop.
  QTest::newRow("other mark") << "Нет!"
                              << "Нет!.";
  QTest::newRow("empty") << ""
                         << ".";
}

void TWindowComponentsTest::errorReportText() {
  QFETCH(QString, message);
  QFETCH(QString, shown);
  QCOMPARE(ErrorReportText(message), shown);
}

// A failure while a report is open (from an event run behind it) does not
// open a second box; once it is closed, the next failure is reported again.
void TWindowComponentsTest::oneReportOpenAtATime() {
  // The count covers the whole program and may not be zero here, so the test measures the rise
  // from this value.
  const int suppressedBefore = SuppressedErrorReports();
  QTimer failingEvent;
  connect(&failingEvent, &QTimer::timeout, [] { ShowErrorReport(QStringLiteral("second")); });
  failingEvent.start(1);
  // Keeps the first box open until two later failures have been suppressed behind it; if that
  // never happens, the answerer's own time limit closes the box and the checks below still run.
  TBoxAnswerer answerer([&] { return SuppressedErrorReports() >= suppressedBefore + 2; });
  // Returns only when the box is closed. Its nested event loop is what lets both failingEvent and
  // the answerer fire meanwhile.
  ShowErrorReport(QStringLiteral("first"));
  // Stopped before events run again; otherwise another "second" could open a box of its own and
  // upset the counts below.
  failingEvent.stop();
  QVERIFY(!ErrorReportOpen());
  QCOMPARE(answerer.Seen.size(), 1);
  QCOMPARE(answerer.MostOpenAtOnce, 1);
  QCOMPARE(answerer.Seen.first().Text, QStringLiteral("first."));
  QCOMPARE(answerer.Seen.first().Title, QString::fromUtf8("Хромулет"));
  QCOMPARE(answerer.Seen.first().Icon, QMessageBox::Critical);

  ShowErrorReport(QStringLiteral("third"));
  QCOMPARE(answerer.Seen.size(), 2);
  QCOMPARE(answerer.Seen.last().Text, QStringLiteral("third."));
}

// A failure reported after its handler returns shows once events run; one
// whose reporter (a window) is gone by then is dropped with it, so it never
// shows as if it were a later window's.
void TWindowComponentsTest::postedReportsGoWithTheirReporter() {
  TBoxAnswerer answerer;
  auto reporter = std::make_unique<QObject>();
  // The exception does not leave RunReported. It becomes a report posted for the reporter, so
  // nothing has been seen when the call returns.
  RunReported(reporter.get(), [] { throw std::runtime_error("kept"); });
  QVERIFY(answerer.Seen.isEmpty());
  QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
  QCOMPARE(answerer.Seen.first().Text, QString::fromUtf8("Внутренняя ошибка программы (kept)."));

  RunReported(reporter.get(), [] { throw std::runtime_error("dropped"); });
  // Destroyed before events run again, while the report is still waiting; Qt discards events
  // posted to an object when that object is destroyed.
  reporter.reset();
  // A report still posted would show (and be answered) while these run.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Still the one box from "kept": the second report went with its reporter.
  QCOMPARE(answerer.Seen.size(), 1);
}

void TWindowComponentsTest::defaultExtension_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("saved");
  QTest::newRow("no extension") << "/tmp/picture"
                                << "/tmp/picture.bmp";
  QTest::newRow("bmp") << "/tmp/picture.bmp"
                       << "/tmp/picture.bmp";
  QTest::newRow("other extension") << "/tmp/picture.jpg"
                                   << "/tmp/picture.jpg";
  // A dot in a folder's name is no extension; only the part after the last slash decides whether
  // one is added.
  QTest::newRow("dotted folder") << "/tmp/a.b/picture"
                                 << "/tmp/a.b/picture.bmp";
}

void TWindowComponentsTest::defaultExtension() {
  QFETCH(QString, typed);
  QFETCH(QString, saved);
  TSavePictureDialog dialog;
  dialog.DefaultExt = QStringLiteral("bmp");
  // The asker answers in place of a dialog on screen, so Execute gets the typed name at once and
  // the test needs no user.
  dialog.SetAsker([&](const TSavePictureDialog &, QWidget *) { return typed; });
  QVERIFY(dialog.Execute(nullptr));
  QCOMPARE(dialog.FileName, saved);
  // An empty answer stands for a cancelled dialog: Execute gives false and must leave FileName
  // untouched.
  dialog.SetAsker([](const TSavePictureDialog &, QWidget *) { return QString(); });
  QVERIFY(!dialog.Execute(nullptr));
  QCOMPARE(dialog.FileName, saved);  // the last confirmed name stays
}

CHROMULET_UI_TEST_MAIN(TWindowComponentsTest)
#include "WindowComponentsTest.moc"
