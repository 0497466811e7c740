#pragma once
// The program's help window, shared by the main window and the options dialog.
//
// The help text is the help file "Chromulet.hlp" in the program's folder when
// that file is there and is a help file of ours: UTF-8 HTML of at most
// MaxHelpFileBytes bytes, in a regular file, with a named anchor for the topic
// HelpTopicName (<a name="IDH_1"> or an element with id="IDH_1"). Otherwise
// the copy built into the program is shown, so help always works; a file that
// is there but cannot be used is reported at the top of the help window, a
// system error in the words the main window's reports use for it.
//
// The help text is outside input: the window shows it and follows links
// within it, and never loads anything else (no pictures, style sheets, other
// files or network addresses) nor hands a link to another program.

#include <QString>

class QWidget;

// The topic the help opens at.
inline constexpr char HelpTopicName[] = "IDH_1";

// The largest help file accepted, in bytes.
inline constexpr qint64 MaxHelpFileBytes = 1024 * 1024;

// Object names of the help window and its parts, for finding them.
inline constexpr char HelpWindowName[] = "HelpWindow";
inline constexpr char HelpBrowserName[] = "HelpBrowser";
inline constexpr char HelpNoticeName[] = "HelpNotice";
// The browser's property that holds the topic it was last moved to.
inline constexpr char HelpTopicProperty[] = "helpTopic";

// The text to show for the help file at path.
struct THelpText {
  QString Html;    // the help text, HTML
  QString Notice;  // why the file was not used; empty when it was or was absent
  bool FromFile = false;
};

// Reads the help file at path; the built-in help stands in when the file is
// absent (no notice) or cannot be used (with a notice naming the file).
THelpText LoadHelpText(const QString &path);

// The built-in help text.
QString BuiltInHelpText();

// Shows the help from the file at path in the help window of parent (a
// top-level window of its own, so a modal parent does not block it), opened at
// HelpTopicName. An open help window of the same parent is reused and raised.
// True when the text came from the file.
bool ShowHelpFile(const QString &path, QWidget *parent);

// The open help window of parent (nullptr: the one without a parent), or
// nullptr when there is none.
QWidget *FindHelpWindow(const QWidget *parent);

// The topic the help window was last moved to.
QString HelpTopic(const QWidget *helpWindow);
