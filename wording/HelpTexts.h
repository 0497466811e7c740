#pragma once
// The help window's notice about a help file it could not use, and its
// reasons for what is not a system error. A system error is worded by
// SystemErrorReason (wording/SystemErrors.h), as the main window words it.

namespace HelpText {

// Shown above the built-in help: %1 the help file, %2 the reason.
inline constexpr char FileNotUsed[] =
    "Файл справки «%1» не удалось прочитать: %2. Показана встроенная справка.";
// The file is larger than the help window takes: %1 its limit in KiB.
inline constexpr char LargerThanLimit[] = "он больше %1 КиБ";
inline constexpr char NotUtf8[] = "текст не в кодировке UTF-8";
// The file has no anchor for the topic the help opens at: %1 its name.
inline constexpr char NoTopic[] = "в нём нет раздела «%1»";

}  // namespace HelpText
