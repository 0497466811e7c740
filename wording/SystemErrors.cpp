#include "wording/SystemErrors.h"

#include <locale.h>
#include <string.h>

#include <cerrno>

#include "files/Files.h"
#include "wording/UiText.h"

namespace {

struct TReason {
  int Error;
  const char *Text;
};

// The error numbers reading a start picture, a sound or the help file and
// saving a picture can give, on local, removable and network disks.
constexpr TReason Reasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "доступ запрещён"},
    {EPERM, "действие не разрешено"},
    {EROFS, "диск доступен только для чтения"},
    {ENOSPC, "на диске нет свободного места"},
    {EDQUOT, "превышена дисковая квота"},
    {EISDIR, "это папка, а не файл"},
    {ENOTDIR, "часть пути не является папкой"},
    {ELOOP, "слишком много символических ссылок"},
    {EMLINK, "слишком много ссылок"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {EFBIG, "файл слишком большой"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "программа открыла слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {ENXIO, "нет такого устройства или адреса"},
    {ENODEV, "нет такого устройства"},
    {EBUSY, "устройство или файл заняты"},
    {ETXTBSY, "файл занят запущенной программой"},
    {EAGAIN, "ресурс временно недоступен"},
    {EEXIST, "файл уже существует"},
    {EINVAL, "недопустимое имя файла или действие"},
    {ENOMEM, "недостаточно памяти"},
    {ESTALE, "файл на сетевом диске больше недоступен"},
    {ETIMEDOUT, "истекло время ожидания"},
    {NotRegularFileError, "это не обычный файл, а канал, устройство или сокет"},
};

constexpr char NoReason[] = "причина неизвестна";
constexpr char OtherReason[] = "системная ошибка № %1 (%2)";

// The system's text in the C locale, so that it reads the same whatever LANG is.
QString SystemsOwnText(int error) {
  static const locale_t CLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char *text = CLocale != static_cast<locale_t>(nullptr) ? strerror_l(error, CLocale) : nullptr;
  return text != nullptr ? QString::fromUtf8(text) : QString();
}

}  // namespace

QString SystemErrorReason(int error) {
  if (error == 0) return UiText(NoReason);
  for (const TReason &reason : Reasons)
    if (reason.Error == error) return UiText(reason.Text);
  return UiText(OtherReason).arg(QString::number(error), SystemsOwnText(error));
}
