/*
 * Turns a failure into a Russian sentence for the user. ErrorText finds the exception's type and
 * hands bitmap, sound and file errors to their own functions, which choose a format by kind, stage
 * or operation and fill in the file name and details. A bitmap error, or a sound's read error,
 * that carries a file failure is worded by FileFailureText, so its reason comes from
 * SystemErrorReason like that of a plain file error.
 */
#include "wording/ErrorTexts.h"

#include <QByteArray>
#include <QFile>
#include <new>
#include <system_error>

#include "pictures/FrameBitmap.h"
#include "sound/MediaPlayer.h"
#include "wording/UiText.h"

namespace {

// In these four %1 is the file name and %2 the reason from SystemErrorReason.
constexpr char OpenFailed[] = "Не удалось открыть файл «%1»: %2";
constexpr char ReadFailed[] = "Не удалось прочитать файл «%1»: %2";
constexpr char CreateFailed[] = "Не удалось создать файл «%1»: %2";
constexpr char WriteFailed[] = "Не удалось записать файл «%1»: %2";

// A bitmap's fault, with the file («%1», the numbers from %2) and without it
// (a picture in memory, the numbers from %1).
struct TBitmapText {
  TBitmapErrorKind Kind;
  const char *Named;
  const char *Unnamed;
};

// Searched by Kind, so the order of rows is free, but a kind without a row would be reported as
// UnknownFailure. BitmapErrorText has numbers only for UnsupportedDepth and TooLarge; placeholders
// for them in another row would stay in the text.
constexpr TBitmapText BitmapTexts[] = {
    {TBitmapErrorKind::NotValid, "Файл «%1» не является рисунком BMP", "Данные не являются рисунком BMP"},
    {TBitmapErrorKind::Truncated, "Файл «%1» обрывается: рисунок BMP в нём неполный",
     "Рисунок BMP неполный: данные обрываются"},
    {TBitmapErrorKind::UnsupportedDepth, "Рисунок «%1» не поддерживается: глубина цвета %2 %3 на пиксель",
     "Рисунок BMP не поддерживается: глубина цвета %1 %2 на пиксель"},
    {TBitmapErrorKind::UnsupportedCompression,
     "Рисунок «%1» сжат способом, который программа не поддерживает",
     "Рисунок BMP сжат способом, который программа не поддерживает"},
    {TBitmapErrorKind::TooLarge, "Рисунок «%1» слишком большой (%2 × %3)",
     "Рисунок BMP слишком большой (%1 × %2)"},
    {TBitmapErrorKind::NoMemory, "Недостаточно памяти для рисунка «%1»", "Недостаточно памяти для рисунка"},
    {TBitmapErrorKind::Empty, "Пустой рисунок нельзя сохранить в файл «%1»",
     "Пустой рисунок нельзя сохранить"},
    {TBitmapErrorKind::TooLargeToSave, "Рисунок слишком большой для файла BMP «%1»",
     "Рисунок слишком большой для файла BMP"},
    {TBitmapErrorKind::FormatNotStorable, "Формат пикселей рисунка нельзя записать в файл BMP «%1»",
     "Формат пикселей рисунка нельзя записать в файл BMP"},
};

constexpr char BitWordOne[] = "бит";   // 1, 5..20, 21, 25..
constexpr char BitWordFew[] = "бита";  // 2..4, 22..24, ...

// A sound's failure by the stage it failed at; SDL's text follows in brackets.
constexpr char SoundReadFailed[] = "Не удалось прочитать звук «%1»";
constexpr char SoundNotWave[] = "Файл «%1» не является звуком WAV или повреждён";
constexpr char SoundDeviceFailed[] = "Не удалось открыть звуковое устройство, чтобы воспроизвести «%1»";
constexpr char SoundPlayFailed[] = "Не удалось воспроизвести звук «%1»";
constexpr char DetailFormat[] = "%1 (%2)";

constexpr char NoMemoryText[] = "Недостаточно памяти";
constexpr char SystemFailure[] = "Системная ошибка: %1";
constexpr char InternalFailure[] = "Внутренняя ошибка программы (%1)";
constexpr char UnknownFailure[] = "Неизвестная ошибка";

// Separates a path's folders, as the start-up folder ends with it.
constexpr char PathSeparator = '/';

// A path in the file system's encoding, as the user reads it.
QString DisplayName(const std::string &path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The counted form of «бит» after a number.
const char *BitWord(int count) {
  // Both remainders are needed: 24 ends in 4 and gives «бита», while 12 ends in 2 but falls in
  // 12..14 and gives «бит».
  const int lastTwo = count % 100;
  const int last = count % 10;
  return last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? BitWordFew : BitWordOne;
}

// Returns the sentence alone when the detail is null, empty or equal to UnknownMediaErrorText.
QString WithDetail(const QString &sentence, const char *detail) {
  const QString text = QString::fromUtf8(detail);
  if (text.isEmpty() || text == QString::fromLatin1(UnknownMediaErrorText)) return sentence;
  // Both texts go in with one arg call: a «%2» inside a file name in the sentence is then left
  // alone, where chained calls would replace it.
  return UiText(DetailFormat).arg(sentence, text);
}

}  // namespace

QString FileNameForUser(const std::string &path, const std::string &dataDir) {
  // The folder is cut off only when the path is longer, begins with the same bytes and has no
  // separator after them. With dataDir "/opt/app/", "/opt/app/a.bmp" becomes "a.bmp", while
  // "/opt/app/old/a.bmp" keeps its full path. Links and «..» are not resolved.
  if (!dataDir.empty() && path.size() > dataDir.size() && path.compare(0, dataDir.size(), dataDir) == 0 &&
      path.find(PathSeparator, dataDir.size()) == std::string::npos)
    return DisplayName(path.substr(dataDir.size()));
  return DisplayName(path);
}

QString FileFailureText(TFileOperation operation, const QString &name, int error) {
  // Stays in force for a value outside the cases below, as the switch has no default.
  const char *format = OpenFailed;
  switch (operation) {
    case TFileOperation::Open:
      format = OpenFailed;
      break;
    case TFileOperation::Read:
      format = ReadFailed;
      break;
    case TFileOperation::Create:
      format = CreateFailed;
      break;
    case TFileOperation::Write:
      format = WriteFailed;
      break;
  }
  return UiText(format).arg(name, SystemErrorReason(error));
}

QString FileFailureText(const TFileError &failure, const std::string &dataDir) {
  return FileFailureText(failure.Operation(), FileNameForUser(failure.Path(), dataDir), failure.Error());
}

QString BitmapErrorText(const TBitmapError &error, const std::string &dataDir) {
  // A file failure carries its own path and error number, so it is worded before the kind is
  // looked at.
  if (error.FileFailure()) return FileFailureText(*error.FileFailure(), dataDir);
  for (const TBitmapText &text : BitmapTexts) {
    if (text.Kind != error.Kind()) continue;
    const bool named = !error.Path().empty();
    // Both stay empty for the other kinds, and an empty figure later selects the arg call with as
    // many arguments as the format has placeholders.
    QString figure, figureAfter;  // the numbers some kinds carry
    if (error.Kind() == TBitmapErrorKind::UnsupportedDepth) {
      figure = QString::number(error.BitsPerPixel());
      figureAfter = UiText(BitWord(error.BitsPerPixel()));
    } else if (error.Kind() == TBitmapErrorKind::TooLarge) {
      figure = QString::number(error.Width());
      figureAfter = QString::number(error.Height());
    }
    if (!named) {
      const QString format = UiText(text.Unnamed);
      return figure.isEmpty() ? format : format.arg(figure, figureAfter);
    }
    const QString format = UiText(text.Named);
    const QString name = FileNameForUser(error.Path(), dataDir);
    return figure.isEmpty() ? format.arg(name) : format.arg(name, figure, figureAfter);
  }
  return UiText(UnknownFailure);
}

QString MediaErrorText(const TMediaError &error, const std::string &dataDir) {
  const QString name = FileNameForUser(error.Path(), dataDir);
  switch (error.Stage()) {
    case TMediaStage::ReadFile:
      // Only at this stage is a file failure asked for; without one the sentence names the sound
      // and gives no reason.
      if (error.FileFailure()) return FileFailureText(*error.FileFailure(), dataDir);
      return UiText(SoundReadFailed).arg(name);
    case TMediaStage::Decode:
      return WithDetail(UiText(SoundNotWave).arg(name), error.Detail());
    case TMediaStage::OpenDevice:
      return WithDetail(UiText(SoundDeviceFailed).arg(name), error.Detail());
    case TMediaStage::Play:
      return WithDetail(UiText(SoundPlayFailed).arg(name), error.Detail());
  }
  return UiText(UnknownFailure);
}

QString ErrorText(const std::exception &error, const std::string &dataDir) {
  // The first matching type decides, and the types that know their file come first, so that its
  // name gets into the sentence.
  if (const auto *bitmap = dynamic_cast<const TBitmapError *>(&error))
    return BitmapErrorText(*bitmap, dataDir);
  if (const auto *media = dynamic_cast<const TMediaError *>(&error)) return MediaErrorText(*media, dataDir);
  if (const auto *file = dynamic_cast<const TFileError *>(&error)) return FileFailureText(*file, dataDir);
  if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr) return UiText(NoMemoryText);
  // Only these two categories number their errors as errno does. The iostream category has its own
  // numbers: its code 1, a stream error, would otherwise be worded as EPERM, so such errors go on
  // to what().
  if (const auto *system = dynamic_cast<const std::system_error *>(&error);
      system != nullptr && (system->code().category() == std::generic_category() ||
                            system->code().category() == std::system_category()))
    return UiText(SystemFailure).arg(SystemErrorReason(system->code().value()));
  return UiText(InternalFailure).arg(QString::fromUtf8(error.what()));
}

QString UnknownErrorText() { return UiText(UnknownFailure); }
