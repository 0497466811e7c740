// Program entry: the application, its one window, the event loop.

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "ChromuletUnit.h"

namespace {

// The interface is Russian whatever the desktop's language: Qt's own texts
// (the save dialog's buttons, for one) follow when their translation is there.
constexpr char InterfaceLanguage[] = "ru";
constexpr char QtTranslation[] = "qtbase";

}  // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  // No display name: Qt would add it to every window title that does not end
  // with it, and each title is to read exactly as the window sets it.
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QString::fromLatin1(InterfaceLanguage)), QString::fromLatin1(QtTranslation),
                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
