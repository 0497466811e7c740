/*
 * Prepares the process for window tests and gives them a scratch folder, a window and a poller
 * that closes message boxes. The environment is settled before the application object exists, and
 * the tests run only if the requested platform loaded. The current directory and Settings are
 * shared by the whole process, so the folder object changes them when built and resets them when
 * destroyed. The poller hangs on a timer, so it acts only while events run, which includes the
 * nested loop of a modal box.
 */
#include "tests/ui/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTest>

#include "ui/ChromuletUnit.h"
#include "ui/ProgramState.h"

namespace {

constexpr int PollMilliseconds = 5;
constexpr int MaxOpenMilliseconds = 10000;

constexpr char TestPlatformVariable[] = "CHROMULET_TEST_PLATFORM";
constexpr char DefaultTestPlatform[] = "offscreen";

}  // namespace

int RunUiTests(QObject &test, int argc, char **argv) {
  // Before any thread exists: a mount namespace of our own, whose mounts
  // never reach the rest of the system. Should the system refuse it, each
  // mount a test asks for fails later and gives this refusal as its reason.
  try {
    systemfaults::EnterPrivateMountNamespace();
  } catch (const std::exception &) {
  }
  // Qt's offscreen platform unless CHROMULET_TEST_PLATFORM names another
  // (wayland, xcb); the platform asked for is the one tested, or nothing is.
  const QByteArray platform = qEnvironmentVariableIsEmpty(TestPlatformVariable)
                                  ? QByteArray(DefaultTestPlatform)
                                  : qgetenv(TestPlatformVariable);
  // Qt reads this variable while QApplication is constructed, so setting it any later would have
  // no effect.
  qputenv("QT_QPA_PLATFORM", platform);
  if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication application(argc, argv);
  if (QGuiApplication::platformName().toLatin1() != platform) {
    qCritical("asked for the %s platform, running on %s", platform.constData(),
              qPrintable(QGuiApplication::platformName()));
    return 1;
  }
  return QTest::qExec(&test, argc, argv);
}

TWorkingFolder::TWorkingFolder() : Previous(QDir::currentPath()) {
  if (!Folder.isValid()) qFatal("no temporary folder");
  // Mode 0705: others may list and enter the folder, which QTemporaryDir by itself opens to its
  // owner alone.
  QFile::setPermissions(Folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
  QDir::setCurrent(Folder.path());
  Settings = TSettings{};
  UpdateSoundFlags();
}

TWorkingFolder::~TWorkingFolder() {
  // Leaves the folder first: the Folder member deletes it from disk after this body has run.
  QDir::setCurrent(Previous);
  Settings = TSettings{};
  UpdateSoundFlags();
}

QString TWorkingFolder::Path(const QString &name) const {
  return name.isEmpty() ? Folder.path() : Folder.filePath(name);
}

void TWorkingFolder::Write(const QString &name, const QByteArray &content) const {
  QFile file(Path(name));
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    qFatal("cannot write a test file");
}

QByteArray TWorkingFolder::Read(const QString &name) const {
  QFile file(Path(name));
  // A missing file and an empty one both give an empty array; Exists tells them apart.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TWorkingFolder::Exists(const QString &name) const { return QFileInfo::exists(Path(name)); }

void TWorkingFolder::MakeFolder(const QString &name) const {
  if (!QDir(Path()).mkpath(name)) qFatal("cannot make a test folder");
}

std::unique_ptr<TChangeColor> CreateWindow() { return std::make_unique<TChangeColor>(); }

std::unique_ptr<TChangeColor> CreateShownWindow() {
  auto window = CreateWindow();
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
  return window;
}

TBoxAnswerer::TBoxAnswerer(std::function<bool()> closeWhen) : CloseWhen(std::move(closeWhen)) {
  connect(&Poll, &QTimer::timeout, this, &TBoxAnswerer::Look);
  Poll.start(PollMilliseconds);
}

void TBoxAnswerer::Look() {
  QList<QMessageBox *> open;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) open << box;
  MostOpenAtOnce = std::max(MostOpenAtOnce, static_cast<int>(open.size()));
  for (QMessageBox *box : open) {
    // Polls come every few milliseconds, so a box still open from an earlier one is not recorded
    // twice.
    if (Recorded.contains(box)) continue;
    Recorded << box;
    TSeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton *button : box->buttons()) seen.Buttons << box->standardButton(button);
    Seen << seen;
  }
  // A box left open too long is closed all the same: the test then fails on
  // what it saw instead of hanging.
  if (open.isEmpty())
    OpenSince.invalidate();
  else if (!OpenSince.isValid())
    OpenSince.start();
  // The clock runs from the first poll that saw a box and restarts only after a poll that saw
  // none.
  const bool overdue = OpenSince.isValid() && OpenSince.elapsed() > MaxOpenMilliseconds;
  // CloseWhen is asked only while a box is open; an empty one is not called, as that would throw.
  if (!open.isEmpty() && (!CloseWhen || CloseWhen() || overdue)) {
    for (QMessageBox *box : open) {
      // Forgotten on closing, since a later box may be allocated at the same address and must be
      // recorded as new.
      Recorded.removeAll(box);
      if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
      else
        box->reject();
    }
  }
}

std::string LocalPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

QImage LoadPicture(const QString &path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.read();
}
