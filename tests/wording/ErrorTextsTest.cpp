// The Russian wording whatever the locale: the one table of system errors
// and the sentences for the layers' failures. Run once under each of LANG=C,
// LANG=en_US.UTF-8 and LANG=ru_RU.UTF-8. (That the help window and the main
// window give the same reason is tested with the window, in tests/ui.)

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pictures/FrameBitmap.h"
#include "sound/MediaPlayer.h"
#include "tests/common/LocaleRuns.h"
#include "wording/ErrorTexts.h"
#include "wording/SystemErrors.h"

namespace {

// An error number no entry of the table covers, and the system's own text for it.
constexpr int UncommonError = EHOSTDOWN;
// The "uncommon" row expects this English text in each locale run, so a reason that took a message
// translated for the current locale would not match it.
constexpr char UncommonErrorText[] = "Host is down";

// Decodes as UTF-8 explicitly, because a conversion through the locale's own encoding could garble
// the Cyrillic literals under LANG=C.
QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// Matches ASCII letters only; Cyrillic letters that look like Latin ones, digits and punctuation
// do not count.
bool HasLatinLetter(const QString &text) {
  return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]")));
}

// A path in the file system's encoding.
std::string FileSystemName(const QString &path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// its _data partner adds. The partners are tied by name alone, so they have to be renamed
// together.
class TErrorTextsTest : public QObject {
  Q_OBJECT

 private slots:
  // Stands first so that a wrong locale is reported ahead of any wording failure it may explain.
  // Its failure does not stop the later slots.
  void localeInEffect();
  void systemErrorReasons_data();
  void systemErrorReasons();
  void everyReasonIsRussian();
  void fileNamesAsTheUserKnowsThem_data();
  void fileNamesAsTheUserKnowsThem();
  void sentences_data();
  void sentences();
};

void TErrorTextsTest::localeInEffect() {
  // An empty string means the locale is as wanted; otherwise the string itself becomes the failure
  // message.
  const QString problem = LocaleRunProblem();
  QVERIFY2(problem.isEmpty(), qPrintable(problem));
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
  // This constant shares its parameter with the errno values, so it must differ from them: equal
  // to one, it would get that number's reason and show up as a duplicate in everyReasonIsRussian.
  QTest::newRow("not a regular file")
      << NotRegularFileError << Text("это не обычный файл, а канал, устройство или сокет");
  // Zero has a wording of its own and does not reach the numbered fallback.
  QTest::newRow("none given") << 0 << Text("причина неизвестна");
  // The fallback carries both the number and the system's text. Where EHOSTDOWN is 112, as on
  // common Linux systems, the row expects "системная ошибка № 112 (Host is down)".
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
  // A number may stand here only once. An alias such as EWOULDBLOCK, which equals EAGAIN on Linux,
  // would bring the same reason again and fail the duplicate check.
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
  QSet<QString> seen;
  for (const int error : errors) {
    const QString reason = SystemErrorReason(error);
    // A Latin letter betrays the fallback with the system's English text, and a percent sign a
    // placeholder left unfilled.
    QVERIFY2(!HasLatinLetter(reason) && !reason.contains(QLatin1Char('%')),
             qPrintable(QStringLiteral("%1: %2").arg(error).arg(reason)));
    // Close relatives such as EACCES and EPERM, or EMFILE and ENFILE, must still read differently.
    // A failed check leaves the function, so one run reports just the first bad entry.
    QVERIFY2(!seen.contains(reason), qPrintable(reason));
    seen.insert(reason);
  }
}

void TErrorTextsTest::fileNamesAsTheUserKnowsThem_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("shown");
  QTest::newRow("in the start-up folder") << "/home/ученик/Хромулет/Chromulet.bmp"
                                          << "Chromulet.bmp";
  QTest::newRow("own name in the start-up folder") << "/home/ученик/Хромулет/картина.bmp"
                                                   << "картина.bmp";
  // Only a file directly in the folder is shortened; one in a subfolder keeps its full path, not
  // "old/x.bmp".
  QTest::newRow("below the start-up folder") << "/home/ученик/Хромулет/old/x.bmp"
                                             << "/home/ученик/Хромулет/old/x.bmp";
  QTest::newRow("elsewhere") << "/tmp/x.bmp"
                             << "/tmp/x.bmp";
  // The two folder names agree up to the "2", so a prefix comparison that ignored the closing
  // separator would wrongly shorten this path.
  QTest::newRow("a folder of a longer name") << "/home/ученик/Хромулет2/x.bmp"
                                             << "/home/ученик/Хромулет2/x.bmp";
}

void TErrorTextsTest::fileNamesAsTheUserKnowsThem() {
  QFETCH(QString, path);
  QFETCH(QString, shown);
  // Both paths go in encoded for the file system and the result comes back as text, so the
  // Cyrillic letters have to survive the round trip in each locale run.
  QCOMPARE(FileNameForUser(FileSystemName(path), FileSystemName(Text("/home/ученик/Хромулет/"))), shown);
}

// The sentences built from the layers' errors, named relative to the folder /d/.
void TErrorTextsTest::sentences_data() {
  // The column holds a function, so a sentence is built when its row runs, not while the table is
  // being filled.
  QTest::addColumn<std::function<QString()>>("build");
  QTest::addColumn<QString>("sentence");
  // Ends with the separator. The lambdas copy it with [=] because they run after this function has
  // returned, when a captured reference would dangle.
  const std::string folder = "/d/";
  // The std::function parameter gives each lambda the exact type of the column; a bare lambda
  // streamed into the row would have a type of its own.
  const auto row = [](const char *name, std::function<QString()> build, const char *sentence) {
    QTest::newRow(name) << build << Text(sentence);
  };
  row(
      "open", [] { return FileFailureText(TFileOperation::Open, QStringLiteral("a.bmp"), ENOENT); },
      "Не удалось открыть файл «a.bmp»: нет такого файла или папки");
  row(
      "read", [] { return FileFailureText(TFileOperation::Read, QStringLiteral("a.bmp"), EIO); },
      "Не удалось прочитать файл «a.bmp»: ошибка ввода-вывода");
  // This overload gets no folder and puts the name in as given, so the full path stays.
  row(
      "create", [] { return FileFailureText(TFileOperation::Create, QStringLiteral("/x/a.bmp"), EACCES); },
      "Не удалось создать файл «/x/a.bmp»: доступ запрещён");
  row(
      "write", [=] { return FileFailureText(TFileError(TFileOperation::Write, "/d/a.bmp", ENOSPC), folder); },
      "Не удалось записать файл «a.bmp»: на диске нет свободного места");
  // The name looks like a placeholder of QString::arg. If it were inserted first and the reason by
  // a second arg call, the "%2" inside the name would be replaced too.
  row(
      "name with a percent sign",
      [] { return FileFailureText(TFileOperation::Open, QStringLiteral("%2.bmp"), EISDIR); },
      "Не удалось открыть файл «%2.bmp»: это папка, а не файл");
  row(
      "bitmap not valid",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::NotValid).InFile("/d/b.bmp"), folder); },
      "Файл «b.bmp» не является рисунком BMP");
  // Without InFile there is no name to quote, so the sentence speaks of the data instead.
  row(
      "bitmap not valid, from memory",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::NotValid), folder); },
      "Данные не являются рисунком BMP");
  row(
      "bitmap truncated",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::Truncated).InFile("/d/b.bmp"), folder); },
      "Файл «b.bmp» обрывается: рисунок BMP в нём неполный");
  // This row and the next two cover the Russian plural: 2 takes "бита", 7 takes "бит", and 12
  // takes "бит" although it ends in 2.
  row(
      "2 bits", [=] { return BitmapErrorText(TBitmapError::UnsupportedDepth(2).InFile("/d/b.bmp"), folder); },
      "Рисунок «b.bmp» не поддерживается: глубина цвета 2 бита на пиксель");
  row(
      "7 bits", [=] { return BitmapErrorText(TBitmapError::UnsupportedDepth(7).InFile("/d/b.bmp"), folder); },
      "Рисунок «b.bmp» не поддерживается: глубина цвета 7 бит на пиксель");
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
  row(
      "empty",
      [=] { return BitmapErrorText(TBitmapError(TBitmapErrorKind::Empty).InFile("/e/c.bmp"), folder); },
      "Пустой рисунок нельзя сохранить в файл «/e/c.bmp»");
  // A bitmap error that wraps a file error reads exactly like the file error alone.
  row(
      "bitmap file failure",
      [=] {
        return BitmapErrorText(TBitmapError(TFileError(TFileOperation::Create, "/d/c.bmp", EROFS)), folder);
      },
      "Не удалось создать файл «c.bmp»: диск доступен только для чтения");
  // With a file error inside, the English text is dropped and the reason comes from EISDIR.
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
  // This placeholder text, like the empty one in the next row, leaves out the brackets altogether.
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
  // From here on ErrorText has to choose the sentence by the type of the exception it is given.
  row(
      "any failure: a file's, in the start-up folder",
      [=] { return ErrorText(TFileError(TFileOperation::Open, "/d/a.bmp", ENOENT), folder); },
      "Не удалось открыть файл «a.bmp»: нет такого файла или папки");
  row(
      "any failure: a file's, elsewhere",
      [=] { return ErrorText(TFileError(TFileOperation::Open, "/e/a.bmp", ENOENT), folder); },
      "Не удалось открыть файл «/e/a.bmp»: нет такого файла или папки");
  row(
      "any failure: a bitmap's",
      [=] { return ErrorText(TBitmapError(TBitmapErrorKind::Truncated).InFile("/d/b.bmp"), folder); },
      "Файл «b.bmp» обрывается: рисунок BMP в нём неполный");
  row(
      "any failure: a sound's",
      [=] { return ErrorText(TMediaError(TMediaStage::Play, "/d/s.wav", ""), folder); },
      "Не удалось воспроизвести звук «s.wav»");
  // The reason comes from the error code through the Russian table, not from the exception's
  // what().
  row(
      "any failure: the system's",
      [=] { return ErrorText(std::system_error(EACCES, std::generic_category()), folder); },
      "Системная ошибка: доступ запрещён");
  row(
      "any failure: another", [=] { return ErrorText(std::logic_error("bad index"), folder); },
      "Внутренняя ошибка программы (bad index)");
  row("no memory", [=] { return ErrorText(std::bad_alloc(), folder); }, "Недостаточно памяти");
  // Takes no argument, since a thrown value that is not an exception offers no text to show.
  row("not an exception", [] { return UnknownErrorText(); }, "Неизвестная ошибка");
}

void TErrorTextsTest::sentences() {
  QFETCH(std::function<QString()>, build);
  QFETCH(QString, sentence);
  QCOMPARE(build(), sentence);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TErrorTextsTest)
#include "ErrorTextsTest.moc"
