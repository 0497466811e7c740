// Program entry: the application, its one window, the event loop.

#include <QApplication>

#include "ChromuletUnit.h"
#include "ErrorReport.h"
#include "QtTexts.h"
#include "UiText.h"

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  QApplication::setApplicationDisplayName(UiText(ApplicationTitle));
  InstallQtTexts();  // without the translation Qt's own few texts stay English
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
