#pragma once
// The application's default error report: a message box with the error's
// text (worded in Russian by wording/ErrorTexts, files in the start-up folder
// by their names), the caption "Хромулет", a stop icon and an OK button,
// after which the program carries on.
//
// Events keep running behind an open report (the frame clock among them), so
// a failure that repeats every frame would open box after box inside each
// other. At most one report is open at a time: a failure while one is open is
// not shown (the report already on screen stands for it) and only counted.

#include <QObject>
#include <QString>
#include <exception>
#include <utility>

#include "ui/AppPaths.h"
#include "wording/ErrorTexts.h"

inline constexpr char ApplicationTitle[] = "Хромулет";

// The text as shown: a full stop added when it does not end with one.
QString ErrorReportText(const QString &message);

void ShowErrorReport(const QString &message);
void ShowErrorReport(const std::exception &error);

bool ErrorReportOpen();
// Failures not shown because a report was open, since the program started.
int SuppressedErrorReports();

// Shows the report once the current event has been handled, so that the event
// (a timer's among them) ends first: a timer keeps running behind the report,
// which it would not while its own event waited in the box. The report belongs
// to `reporter` (the window whose handler failed): one still waiting when the
// reporter goes is dropped with it.
void PostErrorReport(QObject *reporter, const QString &message);

// Runs a handler of `reporter`; any failure ends in the default error report,
// never in the event loop.
template <class THandler>
void RunReported(QObject *reporter, THandler &&handler) {
  try {
    std::forward<THandler>(handler)();
  } catch (const std::exception &error) {
    PostErrorReport(reporter, ErrorText(error, AppPaths.DataDir));
  } catch (...) {
    PostErrorReport(reporter, UnknownErrorText());
  }
}
