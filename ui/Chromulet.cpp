// Program entry: the application, its one window, the event loop.

#include <QApplication>

#include "ChromuletUnit.h"
#include "QtTexts.h"

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  // No display name: Qt would add it to every window title that does not end
  // with it, and each title is to read exactly as the window sets it.
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  InstallQtTexts();  // without the translation Qt's own few texts stay English
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
