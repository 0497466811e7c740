#pragma once
// For tests run once per locale (LANG=C, en_US.UTF-8, ru_RU.UTF-8): the
// locale asked for must be the one the process runs in, since a locale the
// system lacks would silently test the C locale again.

#include <locale.h>

#include <QByteArray>
#include <QLocale>
#include <QString>

// Empty when the process runs in the locale LANG names (Qt's application
// object sets it from the environment); otherwise what is wrong.
inline QString LocaleRunProblem() {
  const QByteArray lang = qgetenv("LANG");
  if (lang.isEmpty()) return QStringLiteral("LANG is not set: the test runs once per locale with LANG given");
  const QByteArray messages = setlocale(LC_MESSAGES, nullptr);
  const QString systemName = QLocale::system().name();
  if (lang == "C")
    return systemName == QLatin1String("C")
               ? QString()
               : QStringLiteral("LANG=C but Qt's system locale is %1").arg(systemName);
  if (messages != lang)
    return QStringLiteral(
               "LANG=%1 but the process runs in %2 (is the locale generated? scripts/setup.sh does it)")
        .arg(QString::fromLatin1(lang), QString::fromLatin1(messages));
  const QString expectedName = QString::fromLatin1(lang.left(lang.indexOf('.')));
  if (systemName != expectedName)
    return QStringLiteral("LANG=%1 but Qt's system locale is %2").arg(QString::fromLatin1(lang), systemName);
  return {};
}
