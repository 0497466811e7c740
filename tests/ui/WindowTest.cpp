// The main window: start-up outcomes, showing the picture, the frame clock,
// the pause, clicks, the start picture, the error report and help.

#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <climits>

#include "options/HelpViewer.h"
#include "synthesis/DesignedSize.h"
#include "tests/ui/TestSupport.h"
#include "ui/AppPaths.h"
#include "ui/ChromuletUnit.h"
#include "ui/ErrorReport.h"
#include "ui/FrameTimer.h"
#include "ui/ProgramFrame.h"
#include "ui/ProgramState.h"
#include "wording/StatusText.h"

namespace {

constexpr int DefaultFrameMs = 7000;
constexpr int DefaultPauseMs = 3600000;
constexpr int ShortPauseMs = 20;
constexpr int FastFrameMs = 10;
constexpr int SuppressedBeforeClosing = 3;

const QByteArray DefaultFile = " 15 20  2  7  1  1  1";

QString Status(const TChangeColor &window) { return window.PanelStatus->text(); }
QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

bool WaitForFrames(const TChangeColor &window, int count) {
  return QTest::qWaitFor([&] { return window.FramesShown() >= count; });
}

}  // namespace

class TWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpOutcomes_data();
  void startUpOutcomes();
  void readOnlyMedium();
  void invalidValueKeepsUsersFile_data();
  void invalidValueKeepsUsersFile();
  void windowDesignAndPaths();
  void removedWorkingFolder();
  void firstFrameComesFromDesignedCountdown();
  void oversizedAndNegativeIntervals();
  void pauseByKeyboardAndItsExpiry();
  void clicksAndDoubleClick();
  void paintBeforeFirstResizeDrawsNothing();
  void shownAtDesignedPlace();
  void resizeKeepsBaseSize();
  void startPicture();
  void brokenStartPictureIsReported();
  void repeatedFrameFailureKeepsOneReportOpen();
  void helpShowsHelpWindow();
};

void TWindowTest::startUpOutcomes_data() {
  QTest::addColumn<QByteArray>("content");  // null: no file
  QTest::addColumn<bool>("folderOfThatName");
  QTest::addColumn<int>("mode");        // permission bits of the file; -1: as created
  QTest::addColumn<QString>("linkTo");  // the file is a link to this entry instead
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("optionsEnabled");
  QTest::addColumn<int>("minSources");
  QTest::addColumn<int>("frameMs");
  QTest::addColumn<QByteArray>("fileAfter");  // null: not a file afterwards

  const QString running = Text(StatusText::Running);
  const QString defaults = Text(StatusText::Defaults);
  const QString none;
  QTest::newRow("no file") << QByteArray() << false << -1 << none << running << true << 15 << DefaultFrameMs
                           << DefaultFile;
  QTest::newRow("readable file") << QByteArray("5\r\n10\n3\n2\n1\n0\n1") << false << -1 << none << running
                                 << true << 5 << 2000 << QByteArray("  5 10  3  2  1  0  1");
  QTest::newRow("folder of that name")
      << QByteArray() << true << -1 << none << defaults << false << 15 << DefaultFrameMs << QByteArray();
  // A file that cannot be read may hold the user's values: it is never
  // replaced by the defaults, even where it could be written.
  QTest::newRow("file without any permission")
      << QByteArray("5 10 3 2 1 0 1") << false << 0000 << none << defaults << false << 15 << DefaultFrameMs
      << QByteArray("5 10 3 2 1 0 1");
  QTest::newRow("write-only file") << QByteArray("5 10 3 2 1 0 1") << false << 0200 << none << defaults
                                   << false << 15 << DefaultFrameMs << QByteArray("5 10 3 2 1 0 1");
  // Opens, then fails on the first read (nothing is mapped at address 0).
  QTest::newRow("read error after opening") << QByteArray() << false << -1 << QString("/proc/self/mem")
                                            << defaults << false << 15 << DefaultFrameMs << QByteArray();
}

void TWindowTest::startUpOutcomes() {
  QFETCH(QByteArray, content);
  QFETCH(bool, folderOfThatName);
  QFETCH(int, mode);
  QFETCH(QString, linkTo);
  QFETCH(QString, status);
  QFETCH(bool, optionsEnabled);
  QFETCH(int, minSources);
  QFETCH(int, frameMs);
  QFETCH(QByteArray, fileAfter);

  TWorkingFolder folder;
  if (!content.isNull()) folder.Write("Chromulet.dat", content);
  if (folderOfThatName) folder.MakeFolder("Chromulet.dat");
  if (mode >= 0)
    QVERIFY(chmod(QFile::encodeName(folder.Path("Chromulet.dat")).constData(), static_cast<mode_t>(mode)) ==
            0);
  if (!linkTo.isEmpty()) QVERIFY(QFile::link(linkTo, folder.Path("Chromulet.dat")));

  std::unique_ptr<TChangeColor> window;
  {
    systemfaults::TNoPermissionOverride asUser;
    QVERIFY2(asUser.Active(), asUser.Why().c_str());
    window = CreateWindow();
  }
  QCOMPARE(Status(*window), status);
  QCOMPARE(window->Options->isEnabled(), optionsEnabled);
  QCOMPARE(int{Settings.MinSources}, minSources);
  QCOMPARE(Settings.FrameInterval, frameMs);
  if (!fileAfter.isNull()) QCOMPARE(folder.Read("Chromulet.dat"), fileAfter);
  if (!linkTo.isEmpty()) QCOMPARE(QFileInfo(folder.Path("Chromulet.dat")).symLinkTarget(), linkTo);
  // No copy, no staged file, nothing else in the folder.
  QCOMPARE(
      QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
      QStringList{"Chromulet.dat"});
}

void TWindowTest::readOnlyMedium() {
  TWorkingFolder folder;
  const QByteArray content = "5 10 3 2 1 0 1";
  folder.Write("Chromulet.dat", content);
  systemfaults::TReadOnlyMount readOnly(LocalPath(folder.Path()));
  QVERIFY2(readOnly.Active(), readOnly.Why().c_str());
  QVERIFY(!systemfaults::CanCreateFileIn(LocalPath(folder.Path())));

  const auto window = CreateWindow();
  QCOMPARE(Status(*window), Text(StatusText::Running));
  QVERIFY(!window->Options->isEnabled());
  QCOMPARE(int{Settings.MinSources}, 5);
  QCOMPARE(int{Settings.PlayStartSound}, 0);
  QCOMPARE(folder.Read("Chromulet.dat"), content);
}

void TWindowTest::invalidValueKeepsUsersFile_data() {
  QTest::addColumn<int>("medium");  // 0 writable, 1 read-only mount, 2 folder takes no new files
  QTest::addColumn<QString>("status");
  QTest::addColumn<bool>("optionsEnabled");
  QTest::addColumn<bool>("rewritten");
  QTest::newRow("writable folder") << 0 << Text(StatusText::InvalidFileBackedUp) << true << true;
  QTest::newRow("read-only medium") << 1 << Text(StatusText::InvalidFileKept) << false << false;
  QTest::newRow("folder takes no new files") << 2 << Text(StatusText::InvalidFileKept) << true << false;
}

// A value that is no number: the values read are in effect, and the user's
// file survives, either as a copy beside the rewritten file or untouched.
void TWindowTest::invalidValueKeepsUsersFile() {
  QFETCH(int, medium);
  QFETCH(QString, status);
  QFETCH(bool, optionsEnabled);
  QFETCH(bool, rewritten);

  TWorkingFolder folder;
  const QByteArray content = "7 12 3x 3 1 0 1";
  folder.Write("Chromulet.dat", content);
  std::unique_ptr<systemfaults::TReadOnlyMount> readOnly;
  std::unique_ptr<systemfaults::TNoPermissionOverride> asUser;
  if (medium == 1) {
    readOnly = std::make_unique<systemfaults::TReadOnlyMount>(LocalPath(folder.Path()));
    QVERIFY2(readOnly->Active(), readOnly->Why().c_str());
  }
  if (medium == 2) {
    chmod(QFile::encodeName(folder.Path()).constData(), 0555);
    asUser = std::make_unique<systemfaults::TNoPermissionOverride>();
    QVERIFY2(asUser->Active(), asUser->Why().c_str());
  }
  QCOMPARE(systemfaults::CanCreateFileIn(LocalPath(folder.Path())), medium == 0);

  const auto window = CreateWindow();
  asUser.reset();
  QCOMPARE(Status(*window), status);
  QCOMPARE(window->Options->isEnabled(), optionsEnabled);
  QCOMPARE(int{Settings.MinSources}, 7);
  QCOMPARE(int{Settings.MaxSources}, 12);
  QCOMPARE(int{Settings.SoftnessRange}, 3);  // the digits before the fault
  QCOMPARE(Settings.FrameInterval, 3000);
  if (rewritten) {
    QCOMPARE(folder.Read("Chromulet.dat.bak"), content);
    QCOMPARE(folder.Read("Chromulet.dat"), QByteArray("  7 12  3  3  1  0  1"));
  } else {
    QCOMPARE(folder.Read("Chromulet.dat"), content);
    QVERIFY(!folder.Exists("Chromulet.dat.bak"));
  }
}

void TWindowTest::windowDesignAndPaths() {
  TWorkingFolder folder;
  const auto window = CreateWindow();
  QCOMPARE(window->windowTitle(), Text("Хромулет"));
  QCOMPARE(window->geometry(), QRect(491, 1, 308, 269));
  QCOMPARE(window->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(window->PanelStatus->height(), 20);
  QCOMPARE(window->Image->title(), Text("Изображение"));
  struct TItem {
    QAction *Item;
    const char *Caption;
    QKeySequence Shortcut;
    bool Enabled;
  };
  for (const TItem &item : {TItem{window->Pause, "Пауза", QKeySequence("Ctrl+P"), true},
                            TItem{window->Save, "Сохранить", QKeySequence(), false},
                            TItem{window->SaveAs, "Сохранить как...", QKeySequence("Ctrl+S"), true},
                            TItem{window->Options, "Свойства...", QKeySequence("Ctrl+O"), true},
                            TItem{window->Help, "Справка", QKeySequence("F1"), true}}) {
    QCOMPARE(item.Item->text(), Text(item.Caption));
    QCOMPARE(item.Item->shortcut(), item.Shortcut);
    QCOMPARE(item.Item->isEnabled(), item.Enabled);
  }
  QCOMPARE(QString::fromStdString(AppPaths.DataDir), folder.Path() + "/");
  QCOMPARE(QString::fromStdString(AppPaths.FrameSoundFileName), folder.Path("ChangeFrame.wav"));
  QCOMPARE(BaseWidth, DesignedWidth);
  QCOMPARE(BaseHeight, DesignedHeight);

  // At the root of the file system the separator is doubled, and still names
  // the files there.
  const TAppPaths atRoot = MakeAppPaths("/");
  QCOMPARE(atRoot.DataDir, std::string("//"));
  QCOMPARE(atRoot.DataFileName, std::string("//Chromulet.dat"));
  QCOMPARE(atRoot.StartPictureFileName, std::string("//Chromulet.bmp"));
  const TAppPaths doubled = MakeAppPaths(QFile::encodeName(folder.Path() + "/").toStdString());
  QVERIFY(QFileInfo::exists(QString::fromStdString(doubled.DataFileName)));
}

// Started from a working folder that has been removed: the defaults, no
// options, a status text that says so, frames and the built-in help as usual,
// and no file of the program's own looked for or written anywhere (the root
// of the file system least of all).
void TWindowTest::removedWorkingFolder() {
  const QString atRoot = QStringLiteral("/Chromulet.dat");
  QVERIFY2(!QFileInfo::exists(atRoot), "a /Chromulet.dat is there before the test");
  TWorkingFolder folder;
  folder.Write("Chromulet.dat", "5 10 3 1 1 0 1");
  const QString removed = folder.Path();
  QVERIFY(QDir(removed).removeRecursively());

  const auto window = CreateShownWindow();
  QCOMPARE(Status(*window), Text(StatusText::NoFolder));
  // The long text is cut, and the window keeps its size.
  QVERIFY(QTest::qWaitFor(
      [&] { return window->frameGeometry().size() == QSize(DesignedWidth, DesignedHeight); }));
  QVERIFY(!window->Options->isEnabled());
  QVERIFY(!AppPaths.FolderKnown);
  QCOMPARE(AppPaths.DataFileName, std::string());
  QCOMPARE(int{Settings.MinSources}, 15);
  QCOMPARE(Settings.FrameInterval, DefaultFrameMs);
  QVERIFY(WaitForFrames(*window, 1));
  window->Help->trigger();
  QWidget *help = FindHelpWindow(window.get());
  QVERIFY(help != nullptr);
  auto *browser = help->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName));
  QVERIFY(browser != nullptr);
  QTextDocument builtIn;
  builtIn.setHtml(BuiltInHelpText());
  QCOMPARE(browser->document()->toPlainText(), builtIn.toPlainText());
  QVERIFY(!QFileInfo::exists(atRoot));
  QVERIFY(!QFileInfo::exists(removed));
}

void TWindowTest::firstFrameComesFromDesignedCountdown() {
  TWorkingFolder folder;
  const auto window = CreateWindow();
  QCOMPARE(window->Speed->Interval(), 100);
  QVERIFY(window->Speed->Running());
  QCOMPARE(window->FramesShown(), 0);
  QVERIFY(WaitForFrames(*window, 1));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  QVERIFY(window->Speed->Running());
}

// Intervals that do not fit 32 bits in milliseconds are held at the longest
// the clock can take; values below 0 stop the clock like 0.
void TWindowTest::oversizedAndNegativeIntervals() {
  {
    TWorkingFolder folder;
    folder.Write("Chromulet.dat", "15 20 2 2147483647 100000 1 1");
    const auto window = CreateWindow();
    QCOMPARE(Settings.FrameInterval, INT_MAX);
    QCOMPARE(Settings.PauseInterval, INT_MAX);
    QVERIFY(WaitForFrames(*window, 1));
    QCOMPARE(window->Speed->Interval(), INT_MAX);
    QVERIFY(window->Speed->Running());
    QVERIFY(window->Speed->RemainingTime() > 0);
    QVERIFY(folder.Read("Chromulet.dat").contains(" 2147483647 100000"));
  }
  {
    TWorkingFolder folder;
    folder.Write("Chromulet.dat", "15 20 2 -5 -1 1 1");
    const auto window = CreateWindow();
    QVERIFY(WaitForFrames(*window, 1));
    QVERIFY(!window->Speed->Running());
    window->PauseClick();
    QVERIFY(!window->Speed->Running());
    QTest::qWait(50);
    QCOMPARE(window->FramesShown(), 1);
  }
}

void TWindowTest::pauseByKeyboardAndItsExpiry() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QVERIFY(WaitForFrames(*window, 1));

  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  QCOMPARE(Status(*window), Text(StatusText::Paused));
  QCOMPARE(int{Settings.Paused}, 1);
  QCOMPARE(window->Speed->Interval(), DefaultPauseMs);

  QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
  QCOMPARE(Status(*window), Text(StatusText::Running));
  QCOMPARE(int{Settings.Paused}, 0);
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);

  // A pause that runs out: the next frame comes and the clock goes back to the
  // frame interval, while the pause stays on record.
  Settings.PauseInterval = ShortPauseMs;
  window->PauseClick();
  const int framesBefore = window->FramesShown();
  QVERIFY(WaitForFrames(*window, framesBefore + 1));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  QCOMPARE(int{Settings.Paused}, 1);
  QCOMPARE(Status(*window), Text(StatusText::Paused));
  window->PauseClick();
  QCOMPARE(int{Settings.Paused}, 0);
  QCOMPARE(Status(*window), Text(StatusText::Running));
}

void TWindowTest::clicksAndDoubleClick() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  int dialogsShown = 0;
  window->SavePictureDialog.SetAsker([&](const TSavePictureDialog &, QWidget *) {
    ++dialogsShown;
    return QString();
  });
  QWidget *surface = window->centralWidget();

  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(int{Settings.Paused}, 1);
  QTest::mouseClick(window->PanelStatus, Qt::LeftButton, {}, QPoint(10, 10));
  QCOMPARE(int{Settings.Paused}, 1);
  QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(10, 10));
  QCOMPARE(int{Settings.Paused}, 1);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(20, 20));
  QCOMPARE(int{Settings.Paused}, 0);
  QCOMPARE(dialogsShown, 0);

  // What a double click delivers: a click, then a press that is the double
  // click, then its release.
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseDClick(surface, Qt::LeftButton, {}, QPoint(30, 30));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(30, 30));
  QCOMPARE(int{Settings.Paused}, 1);
  QCOMPARE(dialogsShown, 1);
  // The cancelled dialog leaves the pause on record but releases the clock.
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
}

void TWindowTest::paintBeforeFirstResizeDrawsNothing() {
  TWorkingFolder folder;
  const auto window = CreateWindow();
  QVERIFY(window->ViewRect.isEmpty());
  QImage canvas(DesignedWidth, DesignedHeight, QImage::Format_RGB32);
  canvas.fill(Qt::blue);
  const QImage untouched = canvas;
  {
    QPainter painter(&canvas);
    window->FormPaint(painter);
  }
  QCOMPARE(canvas, untouched);

  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QCOMPARE(window->ViewRect, QRect(0, 0, window->frameGeometry().width(), window->frameGeometry().height()));
  {
    QPainter painter(&canvas);
    window->FormPaint(painter);
  }
  QCOMPARE(canvas.pixel(0, 0), FrameBitmap.Image().pixel(0, 0));
  // Once up, the window keeps the designed outer size, frame included.
  QVERIFY(QTest::qWaitFor(
      [&] { return window->frameGeometry().size() == QSize(DesignedWidth, DesignedHeight); }));
  QVERIFY(QTest::qWaitFor([&] { return window->ViewRect == QRect(0, 0, DesignedWidth, DesignedHeight); }));
}

// The window stands where it was designed to, frame included.
void TWindowTest::shownAtDesignedPlace() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  QVERIFY(QTest::qWaitFor(
      [&] { return window->frameGeometry().size() == QSize(DesignedWidth, DesignedHeight); }));
  QCOMPARE(window->frameGeometry().topLeft(), QPoint(491, 1));
}

void TWindowTest::resizeKeepsBaseSize() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  window->resize(640, 480);
  QVERIFY(QTest::qWaitFor([&] { return window->geometry().width() == 640; }));
  const QSize outer = window->frameGeometry().size();
  QCOMPARE(window->ViewRect, QRect(QPoint(0, 0), outer));
  QCOMPARE(FrameBitmap.Width(), DesignedWidth);
  QCOMPARE(FrameBitmap.Height(), DesignedHeight);
  QCOMPARE(BaseWidth, DesignedWidth);
  // Sources are placed over the window's outer size at the time of the frame:
  // with every draw at its largest, the first lies in the last column and row.
  ProgramRandom().Script([](uint32_t m) { return m == 0 ? 0 : m - 1; });
  QVERIFY(WaitForFrames(*window, 1));
  ProgramRandom().Script({});
  QCOMPARE(LightSourceSet.SourceX[1], outer.width() - 1);
  QCOMPARE(LightSourceSet.SourceY[1], outer.height() - 1);
  QCOMPARE(FrameBitmap.Width(), DesignedWidth);
  // The picture is stretched over the larger window from its top-left corner.
  const QImage shown = window->centralWidget()->grab().toImage();
  const QPoint inside(500, 300);
  const QPoint source(inside.x() * DesignedWidth / outer.width(),
                      inside.y() * DesignedHeight / outer.height());
  // Without smoothing, the shown colour is one of the picture's own pixels
  // near the corresponding place.
  QList<QRgb> near;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      near << (FrameBitmap.Image().pixel(source + QPoint(dx, dy)) | 0xFF000000u);
  QVERIFY(near.contains(shown.pixel(inside) | 0xFF000000u));
}

void TWindowTest::startPicture() {
  TWorkingFolder folder;
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(QColor(200, 10, 60));
  QVERIFY(picture.save(folder.Path("Chromulet.bmp"), "BMP"));

  const auto window = CreateWindow();
  QCOMPARE(FrameBitmap.Width(), 40);
  QCOMPARE(FrameBitmap.Pixel(5, 5) & 0xFFFFFF, QColor(200, 10, 60).rgb() & 0xFFFFFF);

  // The first resize cuts or pads it to the base size, keeping its top-left part.
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QCOMPARE(FrameBitmap.Width(), DesignedWidth);
  QCOMPARE(FrameBitmap.Pixel(39, 29) & 0xFFFFFF, QColor(200, 10, 60).rgb() & 0xFFFFFF);
  QCOMPARE(FrameBitmap.Pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu);
}

void TWindowTest::brokenStartPictureIsReported() {
  TWorkingFolder folder;
  folder.Write("Chromulet.bmp", "this is no bitmap");
  TBoxAnswerer answerer;
  const auto window = CreateShownWindow();
  QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
  const TSeenBox report = answerer.Seen.first();
  QCOMPARE(report.Title, Text("Хромулет"));
  QCOMPARE(report.Icon, QMessageBox::Critical);
  QCOMPARE(report.Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QVERIFY(report.Text.endsWith('.'));
  // Start-up was otherwise complete.
  QCOMPARE(Status(*window), Text(StatusText::Running));
  QCOMPARE(FrameBitmap.Width(), DesignedWidth);
  QCOMPARE(folder.Read("Chromulet.dat"), DefaultFile);
}

// A frame sound that fails every frame (an entry of that name the audio
// device cannot open): the clock keeps running behind the open report, and
// no second report opens over it.
void TWindowTest::repeatedFrameFailureKeepsOneReportOpen() {
  TWorkingFolder folder;
  folder.MakeFolder("ChangeFrame.wav");
  const int suppressedBefore = SuppressedErrorReports();
  TBoxAnswerer answerer(
      [&] { return SuppressedErrorReports() >= suppressedBefore + SuppressedBeforeClosing; });
  {
    const auto window = CreateShownWindow();
    QCOMPARE(int{Settings.SoundAvailable}, 1);
    QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
    // The failing first frame left the clock at its designed interval.
    QCOMPARE(window->Speed->Interval(), 100);
    QVERIFY(QTest::qWaitFor([&] { return answerer.Seen.size() >= 2; }));
    QCOMPARE(answerer.MostOpenAtOnce, 1);
    QCOMPARE(answerer.Seen.first().Icon, QMessageBox::Critical);
    QCOMPARE(window->FramesShown(), 0);
  }
  // Reports the last frames posted are shown, and answered, now: left in the
  // queue they would open in the next test, with nobody to close them.
  QCoreApplication::sendPostedEvents();
  QCOMPARE(answerer.MostOpenAtOnce, 1);
}

// F1 shows the help file of the working folder in the help window, which
// holds nothing up: the frame clock keeps its pace.
void TWindowTest::helpShowsHelpWindow() {
  TWorkingFolder folder;
  folder.Write("Chromulet.hlp",
               "<html><body><h1><a name=\"IDH_1\"></a>Справка из папки программы</h1></body></html>");
  const auto window = CreateShownWindow();
  Settings.FrameInterval = FastFrameMs;
  window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window.get()));
  QVERIFY(WaitForFrames(*window, 1));

  QTest::keyClick(window.get(), Qt::Key_F1);

  QWidget *help = FindHelpWindow(window.get());
  QVERIFY(help != nullptr);
  QVERIFY(help->isVisible());
  QVERIFY(help->isWindow());
  QCOMPARE(help->windowTitle(), Text("Справка — Хромулет"));
  auto *browser = help->findChild<QTextBrowser *>(QLatin1String(HelpBrowserName));
  QVERIFY(browser != nullptr);
  QCOMPARE(browser->document()->toPlainText(), Text("Справка из папки программы"));
  QCOMPARE(HelpTopic(help), QStringLiteral("IDH_1"));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
  const int framesBefore = window->FramesShown();
  QVERIFY(WaitForFrames(*window, framesBefore + 2));
  QCOMPARE(window->Speed->Interval(), FastFrameMs);
}

CHROMULET_UI_TEST_MAIN(TWindowTest)
#include "WindowTest.moc"
