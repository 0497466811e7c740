// Program entry: the application, its one window, the event loop.

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "ChromuletUnit.h"
#include "ErrorReport.h"
#include "UiText.h"

namespace {

// The interface is Russian whatever the desktop's language: Qt's own texts
// (the save dialog's buttons, for one) follow when their translation is there.
constexpr char InterfaceLanguage[] = "ru";
constexpr char QtTranslation[] = "qtbase";
// The desktop entry's id (without ".desktop"): on Wayland it becomes the
// window's application id, through which the desktop finds the entry's name
// and icon. On X11 the window's class "Chromulet" (from the application name)
// does the same through the entry's StartupWMClass.
constexpr char DesktopFileName[] = CHROMULET_APP_ID;

}  // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  QApplication::setApplicationDisplayName(UiText(ApplicationTitle));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QString::fromLatin1(InterfaceLanguage)), QString::fromLatin1(QtTranslation),
                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
