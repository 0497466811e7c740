#include "TestSupport.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTest>

#include "ChromuletUnit.h"
#include "Settings.h"

namespace {

constexpr int PollMilliseconds = 5;
constexpr int MaxOpenMilliseconds = 10000;
constexpr uint32_t PermissionOverrideCaps =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool PrivateMounts = false;

constexpr char TestPlatformVariable[] = "CHROMULET_TEST_PLATFORM";
constexpr char DefaultTestPlatform[] = "offscreen";

}  // namespace

bool PrivateMountsAvailable() { return PrivateMounts; }

int RunUiTests(QObject &test, int argc, char **argv) {
  // Before any thread exists: a mount namespace of our own, whose mounts
  // never reach the rest of the system.
  PrivateMounts =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  // Qt's offscreen platform unless CHROMULET_TEST_PLATFORM names another
  // (wayland, xcb); the platform asked for is the one tested, or nothing is.
  const QByteArray platform = qEnvironmentVariableIsEmpty(TestPlatformVariable)
                                  ? QByteArray(DefaultTestPlatform)
                                  : qgetenv(TestPlatformVariable);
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
  QFile::setPermissions(Folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
  QDir::setCurrent(Folder.path());
  Settings = TSettings{};
  UpdateSoundFlags();
}

TWorkingFolder::~TWorkingFolder() {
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
  const bool overdue = OpenSince.isValid() && OpenSince.elapsed() > MaxOpenMilliseconds;
  if (!open.isEmpty() && (!CloseWhen || CloseWhen() || overdue)) {
    for (QMessageBox *box : open) {
      Recorded.removeAll(box);
      if (QAbstractButton *ok = box->button(QMessageBox::Ok))
        ok->click();
      else
        box->reject();
    }
  }
}

TReadOnlyMount::TReadOnlyMount(const QString &folder) : Folder(QFile::encodeName(folder).toStdString()) {
  if (!PrivateMounts) return;
  if (mount(Folder.c_str(), Folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  Mounted = true;
  if (mount(nullptr, Folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    Mounted = false, umount2(Folder.c_str(), MNT_DETACH);
}

TReadOnlyMount::~TReadOnlyMount() {
  if (Mounted) umount2(Folder.c_str(), MNT_DETACH);
}

TTinyFileSystem::TTinyFileSystem(const QString &folder, int kilobytes)
    : Folder(QFile::encodeName(folder).toStdString()) {
  if (!PrivateMounts) return;
  const std::string options = "size=" + std::to_string(kilobytes) + "k";
  Mounted = mount("tmpfs", Folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TTinyFileSystem::~TTinyFileSystem() {
  if (Mounted) umount2(Folder.c_str(), MNT_DETACH);
}

TNoPermissionOverride::TNoPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return;
  Saved[0] = data[0].effective;
  Saved[1] = data[1].effective;
  data[0].effective &= ~PermissionOverrideCaps;
  Dropped = syscall(SYS_capset, &header, data) == 0;
}

TNoPermissionOverride::~TNoPermissionOverride() {
  if (!Dropped) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  syscall(SYS_capget, &header, data);
  data[0].effective = Saved[0];
  data[1].effective = Saved[1];
  syscall(SYS_capset, &header, data);
}

bool CanCreateFileIn(const QString &folder) {
  const std::string probe = QFile::encodeName(folder).toStdString() + "/.write-probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

QImage LoadPicture(const QString &path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.read();
}
