#pragma once
// The texts the main window puts into its status strip, one at a time.

#include <QString>

#include "wording/UiText.h"

namespace StatusText {

// The running state: from start-up on, after resuming, saving and options.
inline constexpr char Running[] = "Параметры установлены из файла";
// At start-up, when the settings file exists but cannot be read: the defaults
// apply, and the file, which may hold the user's values, is left as it is.
inline constexpr char Defaults[] =
    "Параметры устанавливаются по умолчванию; файл параметров не читается и оставлен без изменений";
// At start-up, when the working folder is gone: the defaults apply, and no
// file of the program's own is read or written anywhere.
inline constexpr char NoFolder[] = "Рабочая папка недоступна; параметры устанавливаются по умолчванию";
// While paused, and while the Save As or the options dialog is open.
inline constexpr char Paused[] = "Пауза";
// While Save writes the picture.
inline constexpr char Saving[] = "Сохранение...";
// After a confirmed options dialog, when the settings file cannot be written;
// followed by the system's error code.
inline constexpr char WriteErrorPrefix[] = "Ошибка записи параметров в файл. Код ошибки: ";
// At start-up, when a value in the settings file is not a number: the values
// read are in effect, the user's file is kept as a copy beside it.
inline constexpr char InvalidFileBackedUp[] =
    "Ошибка в файле параметров; прежний файл сохранён как Chromulet.dat.bak";
// The same, when no copy could be made: the file is then left as it is.
inline constexpr char InvalidFileKept[] = "Ошибка в файле параметров; файл оставлен без изменений";

inline QString WriteError(int code) { return UiText(WriteErrorPrefix) + QString::number(code); }

}  // namespace StatusText
