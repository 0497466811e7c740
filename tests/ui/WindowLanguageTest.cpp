// The window speaks Russian whatever the locale: the exact texts it shows
// when a start picture, a save or a frame sound fails, and Qt's own texts in
// the save dialog and the message boxes. Run once under each of LANG=C,
// LANG=en_US.UTF-8 and LANG=ru_RU.UTF-8; and the help window giving the
// same reason as the main window for the same error. (The sentences
// themselves, and the table of system errors, are tested in tests/wording.)

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "options/HelpViewer.h"
#include "pictures/FrameBitmap.h"
#include "sound/MediaPlayer.h"
#include "tests/common/LocaleRuns.h"
#include "tests/common/SystemFaults.h"
#include "tests/common/TestFiles.h"
#include "tests/ui/TestSupport.h"
#include "ui/AppPaths.h"
#include "ui/ChromuletUnit.h"
#include "ui/QtTexts.h"
#include "wording/ErrorTexts.h"
#include "wording/HelpTexts.h"
#include "wording/StatusText.h"

namespace {

constexpr char NoSuchAudioDriver[] = "no-such-audio-driver";
// An error number no entry of the table covers, and the system's own text for it.
constexpr int UncommonError = EHOSTDOWN;
constexpr char UncommonErrorText[] = "Host is down";

QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

QByteArray AsBytes(const testfiles::TBytes &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The detail SDL gives for a sound file, taken from a player of our own.
QString SoundDetail(const QString &path) {
  TMediaPlayer player;
  try {
    PlaySound(player, FileSystemName(path));
  } catch (const TMediaError &e) {
    return QString::fromUtf8(e.Detail());
  }
  return QStringLiteral("(the sound played)");
}

// Sets an environment variable while it lives.
class TEnvironmentValue {
 public:
  TEnvironmentValue(const char *name, const QByteArray &value)
      : Name(name), Had(qEnvironmentVariableIsSet(name)), Old(qgetenv(name)) {
    qputenv(name, value);
  }
  ~TEnvironmentValue() {
    if (Had)
      qputenv(Name, Old);
    else
      qunsetenv(Name);
  }

 private:
  const char *Name;
  bool Had;
  QByteArray Old;
};

}  // namespace

class TWindowLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void localeInEffect();
  void windowFailures_data();
  void windowFailures();
  void saveDialogAndButtonsSpeakRussian();
  void helpAndWindowGiveTheSameReason_data();
  void helpAndWindowGiveTheSameReason();
};

void TWindowLanguageTest::initTestCase() {
  QVERIFY2(InstallQtTexts(), "Qt's Russian translation is not installed");
}

void TWindowLanguageTest::localeInEffect() {
  const QString problem = LocaleRunProblem();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
  // The application's own default is Russian all the same.
  QCOMPARE(QLocale().language(), QLocale::Russian);
}

// Each failure as the window shows it: the default report's exact text (full
// stop added) and what the status strip says meanwhile.
void TWindowLanguageTest::windowFailures_data() {
  using TSetUp = std::function<void(TWorkingFolder &)>;
  using TAct = std::function<std::shared_ptr<void>(TChangeColor &, TWorkingFolder &)>;
  using TExpected = std::function<QString(TWorkingFolder &)>;
  QTest::addColumn<TSetUp>("setUp");
  QTest::addColumn<TAct>("act");
  QTest::addColumn<TExpected>("expected");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QByteArray>("audioDriver");  // SDL's, while the window runs; empty: the dummy

  const TAct startUp = [](TChangeColor &, TWorkingFolder &) { return std::shared_ptr<void>(); };
  const auto fixed = [](const char *text) {
    return TExpected([text](TWorkingFolder &) { return Text(text); });
  };
  const QString running = Text(StatusText::Running);
  const QString saving = Text(StatusText::Saving);

  QTest::newRow("start picture that is no bitmap")
      << TSetUp([](TWorkingFolder &f) { f.Write("Chromulet.bmp", "this is no bitmap"); }) << startUp
      << fixed("Файл «Chromulet.bmp» не является рисунком BMP.") << running << QByteArray();
  QTest::newRow("truncated start picture") << TSetUp([](TWorkingFolder &f) {
    testfiles::TBmpFile picture;
    picture.Width = 4;
    picture.Height = 4;
    picture.PatternedRows = true;
    f.Write("Chromulet.bmp", AsBytes(testfiles::BuildBmp(picture)).chopped(5));
  }) << startUp << fixed("Файл «Chromulet.bmp» обрывается: рисунок BMP в нём неполный.")
                                           << running << QByteArray();
  QTest::newRow("start picture of 2 bits per pixel") << TSetUp([](TWorkingFolder &f) {
    testfiles::TBmpFile picture;
    picture.BitsPerPixel = 2;
    picture.PatternedRows = true;
    f.Write("Chromulet.bmp", AsBytes(testfiles::BuildBmp(picture)));
  }) << startUp << fixed("Рисунок «Chromulet.bmp» не поддерживается: глубина цвета 2 бита на пиксель.")
                                                     << running << QByteArray();
  QTest::newRow("start picture that is a folder")
      << TSetUp([](TWorkingFolder &f) { f.MakeFolder("Chromulet.bmp"); }) << startUp
      << fixed("Не удалось открыть файл «Chromulet.bmp»: это папка, а не файл.") << running << QByteArray();

  // Save to the name of the last Save As, after its folder changed; what the
  // change returns lives until the window has reported.
  const auto saveAfter = [](std::function<std::shared_ptr<void>(TWorkingFolder &)> change) {
    return TAct([change](TChangeColor &window, TWorkingFolder &f) {
      f.MakeFolder("pictures");
      window.SavePictureDialog.SetAsker(
          [&f](const TSavePictureDialog &, QWidget *) { return f.Path("pictures/picture.bmp"); });
      window.SaveAs->trigger();
      if (!window.Save->isEnabled()) QTest::qFail("the first save failed", __FILE__, __LINE__);
      std::shared_ptr<void> kept = change(f);
      window.Save->trigger();
      return kept;
    });
  };
  QTest::newRow("save into a folder mounted read-only") << TSetUp() << saveAfter([](TWorkingFolder &f) {
    auto mount = std::make_shared<systemfaults::TReadOnlyMount>(LocalPath(f.Path("pictures")));
    if (!mount->Active()) QTest::qFail(mount->Why().c_str(), __FILE__, __LINE__);
    return std::shared_ptr<void>(mount);
  }) << TExpected([](TWorkingFolder &f) {
    return Text("Не удалось создать файл «%1»: диск доступен только для чтения.")
        .arg(f.Path("pictures/picture.bmp"));
  }) << saving << QByteArray();
  QTest::newRow("save through a regular file") << TSetUp() << saveAfter([](TWorkingFolder &f) {
    QDir(f.Path("pictures")).removeRecursively();
    f.Write("pictures", "a file where the folder was");
    return std::shared_ptr<void>();
  }) << TExpected([](TWorkingFolder &f) {
    return Text("Не удалось создать файл «%1»: часть пути не является папкой.")
        .arg(f.Path("pictures/picture.bmp"));
  }) << saving << QByteArray();

  QTest::newRow("frame sound that is no wave") << TSetUp([](TWorkingFolder &f) {
    f.Write("ChangeFrame.wav", "this is no sound");
  }) << startUp << TExpected([](TWorkingFolder &f) {
    return Text("Файл «ChangeFrame.wav» не является звуком WAV или повреждён (%1).")
        .arg(SoundDetail(f.Path("ChangeFrame.wav")));
  }) << running << QByteArray();
  QTest::newRow("frame sound without a sound device") << TSetUp([](TWorkingFolder &f) {
    testfiles::TWaveFile sound;
    sound.Data = testfiles::PatternedSamples(64);
    f.Write("ChangeFrame.wav", AsBytes(testfiles::BuildWave(sound)));
  }) << startUp << TExpected([](TWorkingFolder &f) {
    return Text("Не удалось открыть звуковое устройство, чтобы воспроизвести «ChangeFrame.wav» (%1).")
        .arg(SoundDetail(f.Path("ChangeFrame.wav")));
  }) << running << QByteArray(NoSuchAudioDriver);
  QTest::newRow("frame sound that is a folder")
      << TSetUp([](TWorkingFolder &f) { f.MakeFolder("ChangeFrame.wav"); }) << startUp
      << fixed("Не удалось открыть файл «ChangeFrame.wav»: это папка, а не файл.") << running << QByteArray();
}

void TWindowLanguageTest::windowFailures() {
  using TSetUp = std::function<void(TWorkingFolder &)>;
  using TAct = std::function<std::shared_ptr<void>(TChangeColor &, TWorkingFolder &)>;
  using TExpected = std::function<QString(TWorkingFolder &)>;
  QFETCH(TSetUp, setUp);
  QFETCH(TAct, act);
  QFETCH(TExpected, expected);
  QFETCH(QString, status);
  QFETCH(QByteArray, audioDriver);

  std::optional<TEnvironmentValue> driver;
  if (!audioDriver.isEmpty()) driver.emplace("SDL_AUDIODRIVER", audioDriver);
  TWorkingFolder folder;
  if (setUp) setUp(folder);
  // The status strip as it reads while the first report is open.
  QString statusAtReport;
  TBoxAnswerer answerer([&] {
    if (statusAtReport.isNull() && ChangeColor != nullptr) statusAtReport = ChangeColor->PanelStatus->text();
    return true;
  });
  const auto window = CreateShownWindow();
  const std::shared_ptr<void> kept = act(*window, folder);
  if (QTest::currentTestFailed()) return;
  QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
  const TSeenBox box = answerer.Seen.first();
  QCOMPARE(box.Text, expected(folder));
  QCOMPARE(box.Title, Text("Хромулет"));
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(statusAtReport, status);
  // Once the report is closed the window is back in its running state, a
  // failed Save included.
  QVERIFY2(QTest::qWaitFor([&] { return window->PanelStatus->text() == Text(StatusText::Running); }),
           qPrintable("the status stays " + window->PanelStatus->text()));
}

// Qt's own texts: the save dialog the window opens. (The message boxes' one
// button reads "OK" in Qt's Russian translation as in the English one.)
void TWindowLanguageTest::saveDialogAndButtonsSpeakRussian() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  QString title, accept, cancel;
  QStringList labels;
  QTimer look;
  connect(&look, &QTimer::timeout, [&] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QFileDialog *>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      title = dialog->windowTitle();
      const auto *buttons = dialog->findChild<QDialogButtonBox *>();
      if (buttons != nullptr) {
        if (const QPushButton *b = buttons->button(QDialogButtonBox::Save)) accept = b->text();
        if (const QPushButton *b = buttons->button(QDialogButtonBox::Cancel)) cancel = b->text();
      }
      for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisible()) labels << label->text();
      dialog->reject();
    }
  });
  look.start(5);
  window->SaveAs->trigger();
  look.stop();
  QCOMPARE(title, Text("Сохранить изображение как"));
  QCOMPARE(accept, Text("&Сохранить"));
  QCOMPARE(cancel, Text("Отмена"));
  QCOMPARE(labels, (QStringList{Text("Перейти к:"), Text("&Имя файла:"), Text("Типы файлов:")}));
}

// The help window reading its help file and the main window reading its
// start picture meet the same error: both give the same reason, the table's,
// and an error the table lacks reads the same in both too.
void TWindowLanguageTest::helpAndWindowGiveTheSameReason_data() {
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("reason");
  QTest::newRow("EACCES") << EACCES << Text("доступ запрещён");
  QTest::newRow("EPERM") << EPERM << Text("действие не разрешено");
  QTest::newRow("ENOTDIR") << ENOTDIR << Text("часть пути не является папкой");
  QTest::newRow("EIO") << EIO << Text("ошибка ввода-вывода");
  QTest::newRow("ESTALE") << ESTALE << Text("файл на сетевом диске больше недоступен");
  QTest::newRow("uncommon")
      << UncommonError
      << Text("системная ошибка № %1 (%2)").arg(UncommonError).arg(QString::fromLatin1(UncommonErrorText));
}

void TWindowLanguageTest::helpAndWindowGiveTheSameReason() {
  QFETCH(int, error);
  QFETCH(QString, reason);
  // Both files are there and readable: only their opening fails.
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString helpFile = folder.filePath(QStringLiteral("Chromulet.hlp"));
  const QString startPicture = folder.filePath(QStringLiteral("Chromulet.bmp"));
  for (const QString &path : {helpFile, startPicture}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("content") == 7);
  }
  const std::string dataDir = FileSystemName(folder.path() + QLatin1Char('/'));

  const systemfaults::TChildOutcome outcome = systemfaults::RunInChild([&] {
    systemfaults::FailEveryOpen(error);
    const QString help = LoadHelpText(helpFile).Notice;
    QString window = QStringLiteral("(the start picture was read)");
    try {
      TFrameBitmap().LoadFromFile(FileSystemName(startPicture));
    } catch (const std::exception &failure) {
      window = ErrorText(failure, dataDir);
    }
    return (help + QLatin1Char('\n') + window).toStdString();
  });

  QVERIFY2(outcome.Finished, outcome.Report.c_str());
  const QStringList texts = QString::fromStdString(outcome.Report).split(QLatin1Char('\n'));
  QCOMPARE(texts.size(), 2);
  QCOMPARE(texts[0], Text(HelpText::FileNotUsed).arg(QDir::toNativeSeparators(helpFile), reason));
  QCOMPARE(texts[1], Text("Не удалось открыть файл «Chromulet.bmp»: %1").arg(reason));
}

CHROMULET_UI_TEST_MAIN(TWindowLanguageTest)
#include "WindowLanguageTest.moc"
