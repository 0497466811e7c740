/*
 * Shows failures in a modal box, at once or through the reporter's event queue, while a shared
 * flag turns nested reports into a count.
 */
#include "ui/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

#include "wording/UiText.h"

namespace {

bool ReportOpen = false;
int Suppressed = 0;

}  // namespace

QString ErrorReportText(const QString &message) {
  // An empty message comes out as a lone full stop.
  if (message.endsWith(QLatin1Char('.'))) return message;
  return message + QLatin1Char('.');
}

void ShowErrorReport(const QString &message) {
  if (ReportOpen) {
    ++Suppressed;
    return;
  }
  // The destructor clears the flag even when the box throws; left set, it would silence later
  // reports.
  struct TOpenMark {
    TOpenMark() { ReportOpen = true; }
    ~TOpenMark() { ReportOpen = false; }
  } openMark;
  QMessageBox box(QMessageBox::Critical, UiText(ApplicationTitle), ErrorReportText(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void ShowErrorReport(const std::exception &error) { ShowErrorReport(ErrorText(error, AppPaths.DataDir)); }

void PostErrorReport(QObject *reporter, const QString &message) {
  // The text is captured by value, since the caller's string may be gone when the queued call
  // runs.
  QMetaObject::invokeMethod(reporter, [message] { ShowErrorReport(message); }, Qt::QueuedConnection);
}

bool ErrorReportOpen() { return ReportOpen; }

int SuppressedErrorReports() { return Suppressed; }
