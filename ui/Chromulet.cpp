// Program entry: the application, its one window, the event loop.

#include <QApplication>

#include "ui/ChromuletUnit.h"
#include "ui/QtTexts.h"

namespace {

// The desktop entry's id (without ".desktop"): on Wayland it becomes the
// window's application id, through which the desktop finds the entry's name
// and icon. On X11 the window's class "Chromulet" (from the application name)
// does the same through the entry's StartupWMClass.
constexpr char DesktopFileName[] = CHROMULET_APP_ID;

}  // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  // No display name: Qt would add it to every window title that does not end
  // with it, and each title is to read exactly as the window sets it.
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
  InstallQtTexts();  // without the translation Qt's own few texts stay English
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
