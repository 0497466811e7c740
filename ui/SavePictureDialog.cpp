#include "ui/SavePictureDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

QString AskWithFileDialog(const TSavePictureDialog &settings, QWidget *parent) {
  QFileDialog dialog(parent, settings.Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // an existing file is replaced
  // Qt's own dialog on every desktop: its texts follow the program's Russian
  // translation, where a platform theme's native dialog (GTK's under
  // QT_QPA_PLATFORMTHEME=gtk3) speaks the locale's language and sets a title
  // and filter texts of its own.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(settings.Filter);
  dialog.setDefaultSuffix(settings.DefaultExt);
  if (!settings.FileName.isEmpty()) dialog.selectFile(settings.FileName);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.first();
}

}  // namespace

QString WithDefaultExtension(const QString &name, const QString &defaultExt) {
  if (defaultExt.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
  return name + QLatin1Char('.') + defaultExt;
}

bool TSavePictureDialog::Execute(QWidget *parent) {
  const QString chosen = Asker ? Asker(*this, parent) : AskWithFileDialog(*this, parent);
  if (chosen.isEmpty()) return false;
  FileName = WithDefaultExtension(chosen, DefaultExt);
  return true;
}
