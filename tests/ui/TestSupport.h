#pragma once
// Helpers for the window tests: a fresh working folder per test and answering
// message boxes as they appear. Folders are made unwritable by the shared
// mechanisms of SystemFaults.h (a read-only or a tiny file system in the mount
// namespace RunUiTests gives the test, or a thread without the root's
// file-permission override).

#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "tests/common/SystemFaults.h"

class TChangeColor;

// Sets up what every test binary needs (Qt's offscreen platform, or the one
// named by CHROMULET_TEST_PLATFORM, which must then be the one Qt runs on;
// SDL's dummy audio; a mount namespace when root) and runs the test object.
int RunUiTests(QObject &test, int argc, char **argv);

#define CHROMULET_UI_TEST_MAIN(TestClass) \
  int main(int argc, char **argv) {       \
    TestClass test;                       \
    return RunUiTests(test, argc, argv);  \
  }

// A fresh temporary folder that is the working folder while the object lives;
// the program-wide settings record is back at its defaults.
class TWorkingFolder {
 public:
  TWorkingFolder();
  ~TWorkingFolder();
  TWorkingFolder(const TWorkingFolder &) = delete;
  TWorkingFolder &operator=(const TWorkingFolder &) = delete;

  QString Path(const QString &name = {}) const;
  void Write(const QString &name, const QByteArray &content) const;
  QByteArray Read(const QString &name) const;
  bool Exists(const QString &name) const;
  void MakeFolder(const QString &name) const;

 private:
  QTemporaryDir Folder;
  QString Previous;
};

// Creates the window (start-up runs while it is hidden).
std::unique_ptr<TChangeColor> CreateWindow();
// Creates it and shows it, as the program entry does.
std::unique_ptr<TChangeColor> CreateShownWindow();

// What a message box showed.
struct TSeenBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> Buttons;
};

// Watches for modal message boxes while it lives: records each one and
// presses OK once CloseWhen gives true (at once when CloseWhen is empty).
class TBoxAnswerer : public QObject {
 public:
  explicit TBoxAnswerer(std::function<bool()> closeWhen = {});

  QList<TSeenBox> Seen;
  int MostOpenAtOnce = 0;

 private:
  void Look();

  std::function<bool()> CloseWhen;
  QTimer Poll;
  QElapsedTimer OpenSince;
  QList<QMessageBox *> Recorded;
};

// A path as the system's file functions take it.
std::string LocalPath(const QString &path);

// Reads a picture file (any format Qt knows).
QImage LoadPicture(const QString &path);
