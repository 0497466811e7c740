#pragma once
// Stands in for the desktop's handler of an address scheme and records what
// would have been handed to it (QDesktopServices::setUrlHandler(scheme, &recorder, "Open")).

#include <QList>
#include <QObject>
#include <QUrl>

class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl &url) { Opened.append(url); }
};
