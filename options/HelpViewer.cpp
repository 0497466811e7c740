#include "HelpViewer.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString MessageCaption = QStringLiteral("Хромулет");
const QString FailureTemplate = QStringLiteral("Не удаётся открыть файл справки «%1».");
const QString OkText = QStringLiteral("ОК");

bool OpenWithDesktop(const QUrl &url) { return QDesktopServices::openUrl(url); }

THelpOpener &CurrentOpener() {
  static THelpOpener opener = OpenWithDesktop;
  return opener;
}

bool IsReadableFile(const QString &path) {
  if (path.isEmpty() || !QFileInfo(path).isFile())
    return false;
  QFile file(path);
  return file.open(QIODevice::ReadOnly);
}

void ShowFailure(const QString &path, QWidget *parent) {
  QMessageBox box(QMessageBox::Warning, MessageCaption, HelpFileFailureText(path), QMessageBox::Ok,
                  parent);
  box.button(QMessageBox::Ok)->setText(OkText);
  box.exec();
}

}  // namespace

THelpOpener SetHelpOpener(THelpOpener opener) {
  THelpOpener previous = std::move(CurrentOpener());
  CurrentOpener() = opener ? std::move(opener) : THelpOpener(OpenWithDesktop);
  return previous;
}

QString HelpFileFailureText(const QString &path) {
  return FailureTemplate.arg(QDir::toNativeSeparators(path));
}

bool ShowHelpFile(const QString &path, QWidget *parent) {
  if (IsReadableFile(path) && CurrentOpener()(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
    return true;
  ShowFailure(path, parent);
  return false;
}
