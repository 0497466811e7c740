#include "ui/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

constexpr char InterfaceLanguage[] = "ru";
constexpr char QtTranslation[] = "qtbase";

}  // namespace

bool InstallQtTexts() {
  // Dates, sizes and file type names in the save dialog follow the default
  // locale, not only the translation.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // Owned by the application, so it lives as long as the texts are used.
  auto *translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QString::fromLatin1(InterfaceLanguage)), QString::fromLatin1(QtTranslation),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
