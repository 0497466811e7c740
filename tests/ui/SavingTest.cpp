// Save As and Save: the dialog (answered through its seam), the picture held
// while saving, refused folders, a full disk, Save after Save As.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "synthesis/DesignedSize.h"
#include "tests/ui/TestSupport.h"
#include "ui/ChromuletUnit.h"
#include "ui/FrameTimer.h"
#include "ui/ProgramFrame.h"
#include "ui/ProgramState.h"
#include "wording/StatusText.h"

namespace {

constexpr int DefaultFrameMs = 7000;
constexpr int DefaultPauseMs = 3600000;
// Room for the short old file, but not for a picture of the base size.
constexpr uint64_t FullDiskBytes = 16 * 1024;
// The frame interval that saveFailureGoesToTheReport writes to its settings file as 1 second.
constexpr int OneSecondFrameMs = 1000;

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// Answers the save dialog with the given names in turn, then cancels; keeps
// what the window showed while the dialog was open.
struct TDialogScript {
  explicit TDialogScript(QStringList answers = {}) : Answers(std::move(answers)) {}

  QStringList Answers;
  // Counts every opening, cancelled ones too, and doubles as the index of the next answer.
  int Shown = 0;
  QStringList StatusWhileOpen;
  QList<int> IntervalWhileOpen;
  TSavePictureDialog Seen;

  // The asker keeps this script's address and a reference to the window, so the script must stay
  // where it is for as long as the window may open its dialog.
  void Attach(TChangeColor &window) {
    window.SavePictureDialog.SetAsker([this, &window](const TSavePictureDialog &dialog, QWidget *) {
      Seen = dialog;
      StatusWhileOpen << window.PanelStatus->text();
      IntervalWhileOpen << window.Speed->Interval();
      // An empty name stands for cancel. With one answer, the first opening returns it and makes
      // Shown 1; the second finds none left, makes Shown 2 and cancels.
      return Shown < Answers.size() ? Answers.at(Shown++) : (++Shown, QString());
    });
  }
};

// The signature is read first, so a picture of the right size in another format does not pass. A
// file shorter than two bytes fails there too.
bool IsBitmapOfBaseSize(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.read(2) != "BM") return false;
  const QImage picture = LoadPicture(path);
  return picture.size() == QSize(DesignedWidth, DesignedHeight);
}

}  // namespace

class TSavingTest : public QObject {
  Q_OBJECT

 private slots:
  void cancelledDialogWritesNothing();
  void savesBitmap_data();
  void savesBitmap();
  void refusedFolderThenAnother();
  void fullDiskKeepsTheOldFile();
  void saveWritesTheSameNameAgain();
  void saveFailureGoesToTheReport();
  void savingWhilePausedKeepsPauseOnRecord();
};

void TSavingTest::cancelledDialogWritesNothing() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  TDialogScript dialog;
  dialog.Attach(*window);
  window->SaveAs->trigger();

  QCOMPARE(dialog.Shown, 1);
  QCOMPARE(dialog.Seen.Title, Text("Сохранить изображение как"));
  QCOMPARE(dialog.Seen.Filter, QStringLiteral("Bitmaps (*.bmp)"));
  QCOMPARE(dialog.Seen.DefaultExt, QStringLiteral("bmp"));
  QCOMPARE(dialog.StatusWhileOpen, QStringList{Text(StatusText::Paused)});
  QCOMPARE(dialog.IntervalWhileOpen, QList<int>{DefaultPauseMs});

  // Hidden files aside, the settings file is all the folder may hold after a cancel.
  QCOMPARE(QDir(folder.Path()).entryList(QDir::Files), QStringList{"Chromulet.dat"});
  QVERIFY(!window->Save->isEnabled());
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  // The hold during the dialog is not the user's pause, so it must leave no mark on the record.
  QCOMPARE(int{Settings.Paused}, 0);
}

// Each row gives the name typed in the dialog, the name expected on disk, and whether a file of
// that name is there beforehand.
void TSavingTest::savesBitmap_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");
  QTest::addColumn<bool>("existingFile");
  QTest::newRow("no extension") << "picture"
                                << "picture.bmp" << false;
  // The typed extension is kept, yet savesBitmap still asks for the BM signature: the extension
  // does not choose the format.
  QTest::newRow("other extension") << "picture.jpg"
                                   << "picture.jpg" << false;
  // The older content does not begin with BM, so the check fails if the file is left as it was.
  QTest::newRow("existing file replaced") << "old.bmp"
                                          << "old.bmp" << true;
}

void TSavingTest::savesBitmap() {
  QFETCH(QString, typed);
  QFETCH(QString, written);
  QFETCH(bool, existingFile);
  TWorkingFolder folder;
  if (existingFile) folder.Write(written, "an older file");
  const auto window = CreateShownWindow();
  TDialogScript dialog({folder.Path(typed)});
  dialog.Attach(*window);
  window->SaveAs->trigger();

  QCOMPARE(dialog.Shown, 1);
  QVERIFY(IsBitmapOfBaseSize(folder.Path(written)));
  // The alpha byte is forced to 255 on both sides, so only red, green and blue are compared. No
  // event loop runs between the trigger and this line, so no new frame can replace the one saved.
  QCOMPARE(LoadPicture(folder.Path(written)).pixel(7, 9) | 0xFF000000u,
           FrameBitmap.Image().pixel(7, 9) | 0xFF000000u);
  QVERIFY(window->Save->isEnabled());
  QCOMPARE(window->SavePictureDialog.FileName, folder.Path(written));
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
}

// A folder that cannot be written: the window's own message, then the dialog
// again, until a folder that can.
void TSavingTest::refusedFolderThenAnother() {
  TWorkingFolder folder;
  folder.MakeFolder("locked");
  // A read-only mount refuses writes even to root, whom permission bits alone would not stop.
  systemfaults::TReadOnlyMount readOnly(LocalPath(folder.Path("locked")));
  QVERIFY2(readOnly.Active(), readOnly.Why().c_str());
  const auto window = CreateShownWindow();
  TDialogScript dialog({folder.Path("locked/picture.bmp"), folder.Path("picture.bmp")});
  dialog.Attach(*window);
  TBoxAnswerer answerer;
  window->SaveAs->trigger();

  QCOMPARE(dialog.Shown, 2);
  QCOMPARE(answerer.Seen.size(), 1);
  QCOMPARE(answerer.Seen.first().Text, Text("Запись в указанную папку запрещена!"));
  QCOMPARE(answerer.Seen.first().Title, Text("Хромулет"));
  QCOMPARE(answerer.Seen.first().Icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.Seen.first().Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QVERIFY(!folder.Exists("locked/picture.bmp"));
  QVERIFY(IsBitmapOfBaseSize(folder.Path("picture.bmp")));
  QVERIFY(window->Save->isEnabled());
  // The hour-long hold is in force at both openings, so the message between them did not set the
  // frames going again.
  QCOMPARE(dialog.IntervalWhileOpen, (QList<int>{DefaultPauseMs, DefaultPauseMs}));
}

// A disk too small for the picture: the message, the file that was there is
// still whole, and Save stays off.
void TSavingTest::fullDiskKeepsTheOldFile() {
  TWorkingFolder folder;
  folder.MakeFolder("small");
  systemfaults::TTmpfsMount small(LocalPath(folder.Path("small")), FullDiskBytes);
  QVERIFY2(small.Active(), small.Why().c_str());
  const QByteArray old = "a picture saved earlier";
  // Written only after the mount, which would otherwise hide the file beneath it.
  folder.Write("small/picture.bmp", old);
  const auto window = CreateShownWindow();
  TDialogScript dialog({folder.Path("small/picture.bmp")});
  dialog.Attach(*window);
  TBoxAnswerer answerer;
  window->SaveAs->trigger();

  QCOMPARE(dialog.Shown, 2);  // the refused name, then cancelled
  QCOMPARE(answerer.Seen.size(), 1);
  QCOMPARE(answerer.Seen.first().Text, Text("Запись в указанную папку запрещена!"));
  QCOMPARE(folder.Read("small/picture.bmp"), old);
  // Hidden entries are listed as well, so a partly written file left behind under another name
  // would show up.
  QCOMPARE(QDir(folder.Path("small")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{"picture.bmp"});
  QVERIFY(!window->Save->isEnabled());
}

void TSavingTest::saveWritesTheSameNameAgain() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  TDialogScript dialog({folder.Path("picture")});
  dialog.Attach(*window);
  window->SaveAs->trigger();
  // With the first copy gone, the file found below can only come from Save. The removal also
  // confirms that the typed name was given its extension.
  QVERIFY(QFile::remove(folder.Path("picture.bmp")));

  window->Save->trigger();
  // Still the one opening from Save As: Save reuses the name without asking.
  QCOMPARE(dialog.Shown, 1);
  QVERIFY(IsBitmapOfBaseSize(folder.Path("picture.bmp")));
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
}

// Save into a folder that has become read-only: the default report, during
// which the picture holds; once it is closed, the running text and the frame
// interval, and the frames come again.
void TSavingTest::saveFailureGoesToTheReport() {
  TWorkingFolder folder;
  folder.MakeFolder("pictures");
  // Written before the window is created, so that it starts with these settings. The fourth number
  // is the frame interval; at 1 second a new frame arrives well within the wait at the end, which
  // the default 7 would outlast.
  folder.Write("Chromulet.dat", "15 20 2 1 1 1 1");  // a frame every second
  const auto window = CreateShownWindow();
  TDialogScript dialog({folder.Path("pictures/picture.bmp")});
  dialog.Attach(*window);
  window->SaveAs->trigger();
  QVERIFY(window->Save->isEnabled());
  // Mounted only now, because Save As had to succeed first to give Save its name and enable it.
  systemfaults::TReadOnlyMount readOnly(LocalPath(folder.Path("pictures")));
  QVERIFY2(readOnly.Active(), readOnly.Why().c_str());

  QString statusDuringReport;
  int intervalDuringReport = 0;
  // Text and interval are noted while the report is up, since closing it brings back the running
  // state.
  TBoxAnswerer answerer([&] {
    statusDuringReport = window->PanelStatus->text();
    intervalDuringReport = window->Speed->Interval();
    return true;
  });
  window->Save->trigger();
  QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
  QCOMPARE(answerer.Seen.first().Icon, QMessageBox::Critical);
  QCOMPARE(answerer.Seen.first().Title, Text("Хромулет"));
  QVERIFY(answerer.Seen.first().Text.endsWith('.'));
  // Save shows its own text during the hold, unlike Save As, whose dialog opens over the paused
  // text.
  QCOMPARE(statusDuringReport, Text(StatusText::Saving));
  QCOMPARE(intervalDuringReport, DefaultPauseMs);
  QVERIFY(QTest::qWaitFor([&] { return window->PanelStatus->text() == Text(StatusText::Running); }));
  QCOMPARE(window->Speed->Interval(), OneSecondFrameMs);
  QCOMPARE(int{Settings.Paused}, 0);
  // An interval alone does not show that the clock runs; a frame beyond this count does.
  const int framesBefore = window->FramesShown();
  QVERIFY(QTest::qWaitFor([&] { return window->FramesShown() > framesBefore; }));
  // The picture from Save As is still whole after the failed Save.
  QVERIFY(IsBitmapOfBaseSize(folder.Path("pictures/picture.bmp")));
}

// The recorded pause and the actual hold are separate. Pause records 1, Save As ends with the
// frames running at 7000 ms and the record still at 1, and the next Pause brings it to 0 without
// stopping them.
void TSavingTest::savingWhilePausedKeepsPauseOnRecord() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  window->Pause->trigger();
  TDialogScript dialog({folder.Path("picture.bmp")});
  dialog.Attach(*window);
  window->SaveAs->trigger();
  QCOMPARE(int{Settings.Paused}, 1);
  QCOMPARE(window->PanelStatus->text(), Text(StatusText::Running));
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
  // The next toggle only clears the record.
  window->Pause->trigger();
  QCOMPARE(int{Settings.Paused}, 0);
  QCOMPARE(window->Speed->Interval(), DefaultFrameMs);
}

CHROMULET_UI_TEST_MAIN(TSavingTest)
#include "SavingTest.moc"
