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

}  // namespace

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Chromulet"));
  QApplication::setApplicationDisplayName(UiText(ApplicationTitle));
  QTranslator qtTexts;
  if (qtTexts.load(QLocale(QString::fromLatin1(InterfaceLanguage)), QString::fromLatin1(QtTranslation),
                   QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  TChangeColor window;
  window.show();
  return QApplication::exec();
}
