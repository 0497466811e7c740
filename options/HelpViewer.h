#pragma once
// Opens the program's help file, "Chromulet.hlp" in its folder, with the
// desktop's viewer for that file; shared by the main window and the options
// dialog.

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// Hands a local file to a viewer; true when a viewer took it.
using THelpOpener = std::function<bool(const QUrl &)>;

// Replaces the opener (QDesktopServices::openUrl by default) and returns the
// previous one; an empty opener restores the default.
THelpOpener SetHelpOpener(THelpOpener opener);

// The warning shown when the help file cannot be shown.
QString HelpFileFailureText(const QString &path);

// Opens the help file at path. When it does not exist, cannot be read or no
// viewer takes it, shows a warning box over parent and returns false.
bool ShowHelpFile(const QString &path, QWidget *parent);
