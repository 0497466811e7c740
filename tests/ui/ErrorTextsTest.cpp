// The window speaks Russian whatever the locale: the wording of system errors
// and of the layers' failures, the exact texts the window shows when a start
// picture, a save or a frame sound fails, and Qt's own texts in the save
// dialog and the message boxes. Run once under each of LANG=C,
// LANG=en_US.UTF-8 and LANG=ru_RU.UTF-8.

#include <locale.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "pictures/FrameBitmap.h"
#include "sound/MediaPlayer.h"
#include "tests/common/TestFiles.h"
#include "tests/ui/TestSupport.h"
#include "ui/AppPaths.h"
#include "ui/ChromuletUnit.h"
#include "ui/ErrorTexts.h"
#include "ui/QtTexts.h"
#include "ui/StatusText.h"

namespace {

// An error number no entry of the table covers, and the system's own text for it.
constexpr int UncommonError = EHOSTDOWN;
// Expected in English under each of the three locales, since the comparison does not depend on
// LANG.
constexpr char UncommonErrorText[] = "Host is down";
// Given to SDL as its audio driver. No driver has this name, so opening the sound device fails on
// any machine, with or without sound hardware.
constexpr char NoSuchAudioDriver[] = "no-such-audio-driver";

// The literals in this file are UTF-8. Decoding them explicitly keeps the expected texts the same
// under LANG=C.
QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// The QByteArray constructor copies the bytes, so passing a temporary from one of the builders is
// fine.
QByteArray AsBytes(const testfiles::TBytes &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Matches ASCII letters only, so Cyrillic letters of the same shape pass. It finds English system
// text that slipped into a Russian reason.
bool HasLatinLetter(const QString &text) {
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// The first default report the window shows while `act` runs, and the status
// strip at that moment.
struct TShownFailure {
  TSeenBox Box;
  QString Status;
};

// The detail SDL gives for a sound file, taken from a player of our own.
QString SoundDetail(const QString &path) {
  // Playing the same file again gets SDL's wording from SDL itself, so the expected text need not
  // be fixed here. The file and the audio driver setting must be the same as they were for the
  // window, or the two details may differ.
  TMediaPlayer player;
  try {
    PlaySound(player, FileSystemName(path));
  } catch (const TMediaError &e) {
    return QString::fromUtf8(e.Detail());
  }
  // If nothing fails, this text ends up in the expected sentence and makes the comparison fail
  // with a readable cause.
  return QStringLiteral("(the sound played)");
}

// Sets an environment variable while it lives.
class TEnvironmentValue {
 public:
  // The old state is read in the initialiser list, before the body overwrites it. Only the pointer
  // to the name is kept, so the name must outlive the object; a string literal does.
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
  // Needed beside Old because qgetenv returns an empty value both for an unset variable and for
  // one set to nothing; the destructor has to unset the first and restore the second.
  bool Had;
  QByteArray Old;
};

}  // namespace

// Qt Test runs the private slots in the order of declaration, initTestCase first. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once per row
// and fetches the columns by name; a column name and its QFETCH variable must therefore agree.
class TErrorTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void localeInEffect();
  void systemErrorReasons_data();
  void systemErrorReasons();
  void everyReasonIsRussian();
  void fileNamesAsTheUserKnowsThem_data();
  void fileNamesAsTheUserKnowsThem();
  void sentences_data();
  void sentences();
  void windowFailures_data();
  void windowFailures();
  void saveDialogAndButtonsSpeakRussian();
};

// A failure here makes Qt Test skip the other test functions, which is wanted: without the
// translation the texts of the save dialog could not be right.
void TErrorTextsTest::initTestCase() {
  QVERIFY2(InstallQtTexts(), "Qt's Russian translation is not installed");
}

// The locale asked for is the one the process runs in: a locale the system
// lacks would silently test the C locale twice.
void TErrorTextsTest::localeInEffect() {
  const QByteArray lang = qgetenv("LANG");
  QVERIFY2(!lang.isEmpty(), "LANG is not set: the test runs once per locale with LANG given");
  // The application's own default is Russian all the same.
  QCOMPARE(QLocale().language(), QLocale::Russian);
  // With a null second argument setlocale only reports the locale in effect and changes nothing.
  const QByteArray messages = setlocale(LC_MESSAGES, nullptr);
  if (lang == "C") {
    QCOMPARE(QLocale::system().name(), QStringLiteral("C"));
  } else {
    // A program that asks for a locale the system lacks stays in the C locale, so the names differ
    // and the message says how to get the locale.
    QVERIFY2(messages == lang,
             qPrintable(QStringLiteral("LANG=%1 but the process runs in %2 (is the locale "
                                       "generated? scripts/setup.sh does it)")
                            .arg(QString::fromLatin1(lang), QString::fromLatin1(messages))));
    // QLocale names carry no character set: "ru_RU.UTF-8" is cut at the dot to "ru_RU" before
    // comparing.
    QCOMPARE(QLocale::system().name(), QString::fromLatin1(lang.left(lang.indexOf('.'))));
  }
}

void TErrorTextsTest::systemErrorReasons_data() {
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("reason");
  QTest::newRow("ENOENT") << ENOENT << Text("нет такого файла или папки");
  QTest::newRow("EACCES") << EACCES << Text("доступ запрещён");
  QTest::newRow("EROFS") << EROFS << Text("диск доступен только для чтения");
  QTest::newRow("ENOSPC") << ENOSPC << Text("на диске нет свободного места");
  QTest::newRow("EISDIR") << EISDIR << Text("это папка, а не файл");
  QTest::newRow("ENOTDIR") << ENOTDIR << Text("часть пути не является папкой");
  QTest::newRow("not a regular file")
      << NotRegularFileError << Text("это не обычный файл, а канал, устройство или сокет");
  // Zero stands for a failure without an error number and must not be worded as a system error.
  QTest::newRow("none given") << 0 << Text("причина неизвестна");
  // An error without wording of its own shows its number and the system's text, so that the user
  // can still report it. With 112, the value of EHOSTDOWN on x86 Linux, this reads "системная
  // ошибка № 112 (Host is down)".
  QTest::newRow("uncommon")
      << UncommonError
      << Text("системная ошибка № %1 (%2)").arg(UncommonError).arg(QString::fromLatin1(UncommonErrorText));
}

void TErrorTextsTest::systemErrorReasons() {
  QFETCH(int, error);
  QFETCH(QString, reason);
  QCOMPARE(SystemErrorReason(error), reason);
}

// Every error number a user can meet here has a Russian text of its own.
void TErrorTextsTest::everyReasonIsRussian() {
  // An error number that drops out of the table falls back to the wording with the system's text,
  // whose Latin letters fail the check below. NotRegularFileError is the program's own value
  // beside the system's numbers.
  const int errors[] = {ENOENT,       EACCES,
                        EPERM,        EROFS,
                        ENOSPC,       EDQUOT,
                        EISDIR,       ENOTDIR,
                        ELOOP,        EMLINK,
                        ENAMETOOLONG, EFBIG,
                        EIO,          EMFILE,
                        ENFILE,       ENXIO,
                        ENODEV,       EBUSY,
                        ETXTBSY,      EAGAIN,
                        EEXIST,       EINVAL,
                        ENOMEM,       ESTALE,
                        ETIMEDOUT,    NotRegularFileError};
  // Collects the reasons met so far, so two errors that share one wording fail: the user could not
  // tell them apart.
  QSet<QString> seen;
  for (const int error : errors) {
    const QString reason = SystemErrorReason(error);
    // A percent sign would be a placeholder such as %1 that was never filled in.
    QVERIFY2(!HasLatinLetter(reason) && !reason.contains(QLatin1Char('%')),
             qPrintable(QStringLiteral("%1: %2").arg(error).arg(reason)));
    QVERIFY2(!seen.contains(reason), qPrintable(reason));
    seen.insert(reason);
  }
}

// Only a file directly in the start-up folder is shown by its bare name. A file in a subfolder
// keeps its whole path, as "x.bmp" alone would point to the wrong place.
void TErrorTextsTest::fileNamesAsTheUserKnowsThem_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("shown");
  QTest::newRow("in the start-up folder") << "/home/ученик/Хромулет/Chromulet.bmp"
                                          << "Chromulet.bmp";
  QTest::newRow("own name in the start-up folder") << "/home/ученик/Хромулет/картина.bmp"
                                                   << "картина.bmp";
  QTest::newRow("below the start-up folder") << "/home/ученик/Хромулет/old/x.bmp"
                                             << "/home/ученик/Хромулет/old/x.bmp";
  QTest::newRow("elsewhere") << "/tmp/x.bmp"
                             << "/tmp/x.bmp";
  // The path starts with the folder's name but not with the folder: a comparison that ignored the
  // closing slash would cut it wrongly.
  QTest::newRow("a folder of a longer name") << "/home/ученик/Хромулет2/x.bmp"
                                             << "/home/ученик/Хромулет2/x.bmp";
}

void TErrorTextsTest::fileNamesAsTheUserKnowsThem() {
  QFETCH(QString, path);
  QFETCH(QString, shown);
  // Both names go through FileSystemName, so the Cyrillic folder also tests the conversion to file
  // system bytes and back under LANG=C.
  QCOMPARE(FileNameForUser(FileSystemName(path), FileSystemName(Text("/home/ученик/Хромулет/"))), shown);
}

// The sentences built from the layers' errors, named relative to the folder /d/.
void TErrorTextsTest::sentences_data() {
  // A row stores a function instead of a finished sentence, so the sentence is built in the test
  // function and a failure there belongs to its row.
  QTest::addColumn<std::function<QString()>>("build");
  QTest::addColumn<QString>("sentence");
  const std::string folder = "/d/";
  // The functions run after this one has returned, so they must capture the folder by value; a
  // reference to the local string would dangle.
  const auto row = [](const char *name, std::function<QString()> build, const char *sentence) {
    QTest::newRow(name) << build << Text(sentence);
  };
  row(
      "open", [] { return FileFailureText(TFileOperation::Open, QStringLiteral("a.bmp"), ENOENT); },
      "Не удалось открыть файл «a.bmp»: нет такого файла или папки");
  row(
      "read", [] { return FileFailureText(TFileOperation::Read, QStringLiteral("a.bmp"), EIO); },
      "Не удалось прочитать файл «a.bmp»: ошибка ввода-вывода");
  row(
      "create", [] { return FileFailureText(TFileOperation::Create, QStringLiteral("/x/a.bmp"), EACCES); },
      "Не удалось создать файл «/x/a.bmp»: доступ запрещён");
  row(
      "write", [=] { return FileFailureText(TFileError(TFileOperation::Write, "/d/a.bmp", ENOSPC), folder); },
      "Не удалось записать файл «a.bmp»: на диске нет свободного места");
  // The name itself contains a placeholder. Filling in name and reason one after the other would
  // put the reason into the name too: "«%1»: %2" becomes "«%2.bmp»: %2", and the next step
  // replaces both.
  row(
      "name with a percent sign",
      [] { return FileFailureText(TFileOperation::Open, QStringLiteral("%2.bmp"), EISDIR); },
      "Не удалось открыть файл «%2.bmp»: это папка, а не файл");
  row(
      "bitmap not valid",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::NotValid).InFile("/d/b.bmp"), folder); },
      "Файл «b.bmp» не является рисунком BMP");
  row(
      "bitmap not valid, from memory",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::NotValid), folder); },
      "Данные не являются рисунком BMP");
  row(
      "bitmap truncated",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::Truncated).InFile("/d/b.bmp"), folder); },
      "Файл «b.bmp» обрывается: рисунок BMP в нём неполный");
  // Russian picks the noun by the number: 2 takes "бита", 7 takes "бит". The row with 12 is the
  // exception to cover, since it ends in 2 but takes "бит" like the other numbers from 11 to 14.
  row(
      "2 bits", [=] { return BitmapErrorText(TBitmapError::UnsupportedDepth(2).InFile("/d/b.bmp"), folder); },
      "Рисунок «b.bmp» не поддерживается: глубина цвета 2 бита на пиксель");
  row(
      "7 bits", [=] { return BitmapErrorText(TBitmapError::UnsupportedDepth(7).InFile("/d/b.bmp"), folder); },
      "Рисунок «b.bmp» не поддерживается: глубина цвета 7 бит на пиксель");
  // Without InFile the error knows no file name, so the sentence speaks of a BMP picture in
  // general.
  row(
      "12 bits", [=] { return BitmapErrorText(TBitmapError::UnsupportedDepth(12), folder); },
      "Рисунок BMP не поддерживается: глубина цвета 12 бит на пиксель");
  row(
      "too large",
      [=] { return BitmapErrorText(TBitmapError::TooLarge(40000, 2).InFile("/d/b.bmp"), folder); },
      "Рисунок «b.bmp» слишком большой (40000 × 2)");
  row(
      "too large, from memory", [=] { return BitmapErrorText(TBitmapError::TooLarge(40000, 2), folder); },
      "Рисунок BMP слишком большой (40000 × 2)");
  // The file lies outside the folder /d/, so its whole path is shown.
  row(
      "empty",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::Empty).InFile("/e/c.bmp"), folder); },
      "Пустой рисунок нельзя сохранить в файл «/e/c.bmp»");
  // A bitmap error that wraps a file error is worded as the file failure, with operation and
  // reason, and not as a fault of the picture.
  row(
      "bitmap file failure",
      [=] {
        return BitmapErrorText(TBitmapError(TFileError(TFileOperation::Create, "/d/c.bmp", EROFS)), folder);
      },
      "Не удалось создать файл «c.bmp»: диск доступен только для чтения");
  // The error carries both a detail text and a file error. The file error wins, and the English
  // detail does not appear in the sentence.
  row(
      "sound file failure",
      [=] {
        return MediaErrorText(
            TMediaError("Is a directory", TFileError(TFileOperation::Open, "/d/s.wav", EISDIR)), folder);
      },
      "Не удалось открыть файл «s.wav»: это папка, а не файл");
  row(
      "sound not a wave",
      [=] {
        return MediaErrorText(TMediaError(TMediaStage::Decode, "/d/s.wav", "Unrecognized format"), folder);
      },
      "Файл «s.wav» не является звуком WAV или повреждён (Unrecognized format)");
  row(
      "sound device",
      [=] { return MediaErrorText(TMediaError(TMediaStage::OpenDevice, "/d/s.wav", "No audio"), folder); },
      "Не удалось открыть звуковое устройство, чтобы воспроизвести «s.wav» (No audio)");
  row(
      "sound device without a text",
      [=] {
        return MediaErrorText(TMediaError(TMediaStage::OpenDevice, "/d/s.wav", UnknownMediaErrorText),
                              folder);
      },
      "Не удалось открыть звуковое устройство, чтобы воспроизвести «s.wav»");
  row(
      "sound play", [=] { return MediaErrorText(TMediaError(TMediaStage::Play, "/e/s.wav", ""), folder); },
      "Не удалось воспроизвести звук «/e/s.wav»");
  row(
      "no memory", [] { return ErrorText(std::bad_alloc()); }, "Недостаточно памяти");
  row(
      "not an exception", [] { return UnknownErrorText(); }, "Неизвестная ошибка");
}

void TErrorTextsTest::sentences() {
  QFETCH(std::function<QString()>, build);
  QFETCH(QString, sentence);
  QCOMPARE(build(), sentence);
}

// Each failure as the window shows it: the default report's exact text (full
// stop added) and what the status strip says meanwhile.
void TErrorTextsTest::windowFailures_data() {
  using TSetUp = std::function<void(TWorkingFolder &)>;
  using TAct = std::function<std::shared_ptr<void>(TChangeColor &, TWorkingFolder &)>;
  using TExpected = std::function<QString(TWorkingFolder &)>;
  // In the order of use: setUp prepares the folder before the window exists, act provokes the
  // failure and returns whatever has to stay alive meanwhile, and expected builds the report text
  // afterwards, because it may contain the path of the temporary folder.
  QTest::addColumn<TSetUp>("setUp");
  QTest::addColumn<TAct>("act");
  QTest::addColumn<TExpected>("expected");
  QTest::addColumn<QString>("status");
  QTest::addColumn<QByteArray>("audioDriver");  // SDL's, while the window runs; empty: the dummy

  // Does nothing, for failures that come up by themselves once the window has been created.
  const TAct startUp = [](TChangeColor &, TWorkingFolder &) { return std::shared_ptr<void>(); };
  // Only the pointer is captured, so the text has to be a string literal.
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
    // BMP rows are padded to multiples of four bytes, so four rows take at least 16. Cutting five
    // from the end shortens the pixel data and leaves the header whole, which gives the report of
    // an incomplete picture and not of a file that is no bitmap.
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
    // The order matters: Save needs a name from an earlier successful Save As, so the folder is
    // intact for the first save and changes only before the second.
    return TAct([change](TChangeColor &window, TWorkingFolder &f) {
      f.MakeFolder("pictures");
      // The asker answers in place of the dialog. It holds the folder by reference, which works
      // because windowFailures creates the folder before the window and so destroys it later.
      window.SavePictureDialog.SetAsker(
          [&f](const TSavePictureDialog &, QWidget *) { return f.Path("pictures/picture.bmp"); });
      window.SaveAs->trigger();
      // qFail records the failure but does not leave this function; windowFailures checks for it
      // once act has returned.
      if (!window.Save->isEnabled()) QTest::qFail("the first save failed", __FILE__, __LINE__);
      std::shared_ptr<void> kept = change(f);
      window.Save->trigger();
      return kept;
    });
  };
  QTest::newRow("save into a folder mounted read-only") << TSetUp() << saveAfter([](TWorkingFolder &f) {
    // Handing the mount on as shared_ptr<void> keeps its real deleter, so it is still undone
    // properly when the last owner lets go.
    auto mount = std::make_shared<systemfaults::TReadOnlyMount>(LocalPath(f.Path("pictures")));
    if (!mount->Active()) QTest::qFail(mount->Why().c_str(), __FILE__, __LINE__);
    return std::shared_ptr<void>(mount);
  }) << TExpected([](TWorkingFolder &f) {
    return Text("Не удалось создать файл «%1»: диск доступен только для чтения.")
        .arg(f.Path("pictures/picture.bmp"));
  }) << saving << QByteArray();
  QTest::newRow("save through a regular file") << TSetUp() << saveAfter([](TWorkingFolder &f) {
    // A plain file takes the folder's name, so the remembered path now leads through something
    // that is no folder. Nothing has to be kept alive for that, hence the null pointer returned.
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
    // The wave is well formed, so decoding cannot be what fails and the missing device is what
    // gets reported.
    testfiles::TWaveFile sound;
    sound.Data = testfiles::PatternedSamples(64);
    f.Write("ChangeFrame.wav", AsBytes(testfiles::BuildWave(sound)));
  }) << startUp << TExpected([](TWorkingFolder &f) {
    // Evaluated while the audio driver variable is still set, so the second player fails for the
    // same reason as the window's.
    return Text("Не удалось открыть звуковое устройство, чтобы воспроизвести «ChangeFrame.wav» (%1).")
        .arg(SoundDetail(f.Path("ChangeFrame.wav")));
  }) << running << QByteArray(NoSuchAudioDriver);
  QTest::newRow("frame sound that is a folder")
      << TSetUp([](TWorkingFolder &f) { f.MakeFolder("ChangeFrame.wav"); }) << startUp
      << fixed("Не удалось открыть файл «ChangeFrame.wav»: это папка, а не файл.") << running << QByteArray();
}

void TErrorTextsTest::windowFailures() {
  using TSetUp = std::function<void(TWorkingFolder &)>;
  using TAct = std::function<std::shared_ptr<void>(TChangeColor &, TWorkingFolder &)>;
  using TExpected = std::function<QString(TWorkingFolder &)>;
  QFETCH(TSetUp, setUp);
  QFETCH(TAct, act);
  QFETCH(TExpected, expected);
  QFETCH(QString, status);
  QFETCH(QByteArray, audioDriver);

  // Set before the window is created and, being declared first, restored only after the window is
  // gone. With an empty column the environment is left alone.
  std::optional<TEnvironmentValue> driver;
  if (!audioDriver.isEmpty()) driver.emplace("SDL_AUDIODRIVER", audioDriver);
  TWorkingFolder folder;
  // The save rows pass an empty function, and calling one would throw std::bad_function_call.
  if (setUp) setUp(folder);
  // The status strip as it reads while the first report is open.
  QString statusAtReport;
  // Must exist before the window, since a start picture can fail while the window is being
  // created. Returning true lets the box be answered; the status is taken at the first report
  // only, as later ones would overwrite it.
  TBoxAnswerer answerer([&] {
    if (statusAtReport.isNull() && ChangeColor != nullptr) statusAtReport = ChangeColor->PanelStatus->text();
    return true;
  });
  const auto window = CreateShownWindow();
  // Holds the read-only mount, where there is one, until the end of the test, so it is still in
  // force when the failure is reported.
  const std::shared_ptr<void> kept = act(*window, folder);
  // A failure recorded inside act does not end this function, and waiting for a report would only
  // hide the real cause.
  if (QTest::currentTestFailed()) return;
  // The report need not be there yet when act returns, so the event loop runs until one has been
  // seen or the wait times out.
  QVERIFY(QTest::qWaitFor([&] { return !answerer.Seen.isEmpty(); }));
  const TSeenBox box = answerer.Seen.first();
  // The expected text is built only now, with the folder and the audio driver still as the window
  // found them.
  QCOMPARE(box.Text, expected(folder));
  QCOMPARE(box.Title, Text("Хромулет"));
  QCOMPARE(box.Icon, QMessageBox::Critical);
  QCOMPARE(statusAtReport, status);
  // Once the report is closed the window is back in its running state, a
  // failed Save included.
  QTRY_COMPARE(window->PanelStatus->text(), Text(StatusText::Running));
}

// Qt's own texts: the save dialog the window opens. (The message boxes' one
// button reads "OK" in Qt's Russian translation as in the English one.)
void TErrorTextsTest::saveDialogAndButtonsSpeakRussian() {
  TWorkingFolder folder;
  const auto window = CreateShownWindow();
  QString title, accept, cancel;
  QStringList labels;
  // Opening the dialog blocks trigger() until the dialog closes. The timer keeps firing in the
  // dialog's own event loop, so this is where the dialog can be read and closed.
  QTimer look;
  connect(&look, &QTimer::timeout, [&] {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QFileDialog *>(widget);
      // Skips a file dialog that is not on screen, whose texts may not be final.
      if (dialog == nullptr || !dialog->isVisible()) continue;
      title = dialog->windowTitle();
      const auto *buttons = dialog->findChild<QDialogButtonBox *>();
      if (buttons != nullptr) {
        if (const QPushButton *b = buttons->button(QDialogButtonBox::Save)) accept = b->text();
        if (const QPushButton *b = buttons->button(QDialogButtonBox::Cancel)) cancel = b->text();
      }
      // Hidden labels are left out, because the list is compared as a whole, order included.
      for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisible()) labels << label->text();
      // Ends the dialog as Cancel would, so nothing is saved and trigger() returns. It comes last
      // because the texts must be read while the dialog is still visible.
      dialog->reject();
    }
  });
  look.start(5);
  window->SaveAs->trigger();
  look.stop();
  QCOMPARE(title, Text("Сохранить изображение как"));
  // The ampersand marks the keyboard shortcut letter and is part of the button's text, so it has
  // to be expected as well.
  QCOMPARE(accept, Text("&Сохранить"));
  QCOMPARE(cancel, Text("Отмена"));
  QCOMPARE(labels, (QStringList{Text("Перейти к:"), Text("&Имя файла:"), Text("Типы файлов:")}));
}

// The test class is declared in a source file, so the moc output for its Q_OBJECT has to be
// included after it in this same file, or the program would not link.
CHROMULET_UI_TEST_MAIN(TErrorTextsTest)
#include "ErrorTextsTest.moc"
