#pragma once
// Texts the window shows are kept as UTF-8 constants beside the code that
// shows them, and turned into QString here.

#include <QString>

inline QString UiText(const char *utf8) { return QString::fromUtf8(utf8); }
