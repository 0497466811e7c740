#pragma once
// Texts the program shows are kept as UTF-8 constants (here in wording/, or
// beside the code that shows them for captions and labels), and turned into
// QString here.

#include <QString>

inline QString UiText(const char *utf8) { return QString::fromUtf8(utf8); }
