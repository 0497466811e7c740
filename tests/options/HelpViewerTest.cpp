// The help opener shared by the main window and the options dialog.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "HelpViewer.h"
#include "ModalWatch.h"

namespace {

const QString HelpName = QStringLiteral("Chromulet.hlp");

// What a warning box showed.
struct TBox {
  bool Shown = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Buttons;
};

// Shows the help file with a recording opener; records any box and closes it.
struct THelpRun {
  bool Result = false;
  QList<QUrl> Opened;
  TBox Box;
};

THelpRun RunShowHelpFile(const QString &path, bool viewerTakesFile) {
  THelpRun run;
  const THelpOpener previous = SetHelpOpener([&run, viewerTakesFile](const QUrl &url) {
    run.Opened.append(url);
    return viewerTakesFile;
  });
  TModalWatch watch([&run](QWidget *modal) {
    run.Box.Shown = true;
    run.Box.Title = modal->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
      run.Box.Text = box->text();
      run.Box.Icon = box->icon();
      for (QAbstractButton *button : box->buttons())
        run.Box.Buttons.append(button->text());
      box->buttons().value(0)->click();
    }
  });
  run.Result = ShowHelpFile(path, nullptr);
  SetHelpOpener(previous);
  return run;
}

bool WriteFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write("help") == 4;
}

}  // namespace

class THelpViewerTest : public QObject {
  Q_OBJECT

 private slots:
  void opensReadableFileWithViewer_data();
  void opensReadableFileWithViewer();
  void warnsWhenFileCannotBeShown_data();
  void warnsWhenFileCannotBeShown();

 private:
  QTemporaryDir Folder;
};

void THelpViewerTest::opensReadableFileWithViewer_data() {
  QTest::addColumn<QString>("subfolder");
  QTest::newRow("plain folder") << QString();
  QTest::newRow("folder with a Russian name and a space") << QStringLiteral("Мои программы");
}

void THelpViewerTest::opensReadableFileWithViewer() {
  QFETCH(QString, subfolder);
  const QString folder = Folder.filePath(subfolder);
  QVERIFY(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(HelpName);
  QVERIFY(WriteFile(path));

  const THelpRun run = RunShowHelpFile(path, true);

  QVERIFY(run.Result);
  QCOMPARE(run.Opened, QList<QUrl>{QUrl::fromLocalFile(path)});
  QVERIFY(!run.Box.Shown);
}

void THelpViewerTest::warnsWhenFileCannotBeShown_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("viewerTakesFile");
  QTest::addColumn<int>("viewerCalls");

  const QString missing = Folder.filePath(QStringLiteral("missing/") + HelpName);
  const QString folderOfThatName = Folder.filePath(QStringLiteral("folder/") + HelpName);
  QDir().mkpath(folderOfThatName);
  const QString blocker = Folder.filePath(QStringLiteral("blocker"));
  WriteFile(blocker);
  const QString throughFile = blocker + QLatin1Char('/') + HelpName;
  const QString readable = Folder.filePath(HelpName);
  WriteFile(readable);

  QTest::newRow("missing file") << missing << true << 0;
  QTest::newRow("a folder of that name") << folderOfThatName << true << 0;
  QTest::newRow("path through a regular file") << throughFile << true << 0;
  QTest::newRow("empty path") << QString() << true << 0;
  QTest::newRow("no viewer takes the file") << readable << false << 1;
}

void THelpViewerTest::warnsWhenFileCannotBeShown() {
  QFETCH(QString, path);
  QFETCH(bool, viewerTakesFile);
  QFETCH(int, viewerCalls);

  const THelpRun run = RunShowHelpFile(path, viewerTakesFile);

  QVERIFY(!run.Result);
  QCOMPARE(run.Opened.size(), viewerCalls);
  QVERIFY(run.Box.Shown);
  QCOMPARE(run.Box.Title, QStringLiteral("Хромулет"));
  QCOMPARE(run.Box.Icon, QMessageBox::Warning);
  QCOMPARE(run.Box.Text, QStringLiteral("Не удаётся открыть файл справки «%1».").arg(path));
  QCOMPARE(run.Box.Buttons, QStringList{QStringLiteral("ОК")});
}

QTEST_MAIN(THelpViewerTest)
#include "HelpViewerTest.moc"
