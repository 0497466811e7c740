
#include <xcb/xcb.h>

#include <QBackingStore>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "saver/OwnWindowModule.h"
#include "synthesis/FrameBlend.h"
#include "xdraw/XcbOwned.h"

namespace {

constexpr int MillisecondsPerSecond = 1000;
constexpr QSize DefaultWindowSize(960, 540);
constexpr char WindowTitle[] = "Chromulet";
// The alpha byte of an opaque pixel in Qt's 32-bit formats.
constexpr uint32_t OpaqueBits = 0xFF000000u;

bool EnvironmentSet(const char *name) {
  const char *value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

using TDisplayCheck = TXcbConnection;

// Qt ends the process with a core dump when it cannot open its display, so
// the display is tried first: the Wayland socket is left to Qt, an X display
// is opened here. The caller keeps that connection until Qt has its own: an
// X server with no other client resets when its last client leaves, and a
// reset under Qt's connection attempt would fail it.
TDisplayCheck CheckDisplay() {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  const bool defaultPlatform = platform == nullptr || *platform == '\0';
  if (!defaultPlatform && std::string(platform).rfind("xcb", 0) != 0) return nullptr;
  if (defaultPlatform && EnvironmentSet("WAYLAND_DISPLAY")) return nullptr;
  if (!EnvironmentSet("DISPLAY"))
    throw TUsageError("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  TDisplayCheck connection(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(connection.get()))
    throw TUsageError("cannot open display \"" + std::string(std::getenv("DISPLAY")) + "\"");
  return connection;
}

// The screen named by --screen: its index in Qt's list (the primary first)
// or its name.
QScreen *ChosenScreen(const std::string &choice) {
  const QList<QScreen *> screens = QGuiApplication::screens();
  if (choice.empty()) return QGuiApplication::primaryScreen();
  bool isNumber = false;
  const int index = QString::fromStdString(choice).toInt(&isNumber);
  QString names;
  for (int i = 0; i < screens.size(); ++i) {
    if (isNumber ? i == index : screens[i]->name() == QString::fromStdString(choice)) return screens[i];
    names += (i > 0 ? ", " : "") + QString::number(i) + " " + screens[i]->name();
  }
  throw TUsageError("--screen: no screen \"" + choice + "\" (screens: " + names.toStdString() + ")");
}

// Makes 0x00RRGGBB pixels opaque for Qt's 32-bit formats.
void MakeOpaque(uint32_t *pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) pixels[i] |= OpaqueBits;
}

class TSaverWindow : public QWindow {
 public:
  TSaverWindow(const TSaverOptions &options, TPictureMaker &maker)
      : Options(options), Maker(maker), Store(this) {
    setSurfaceType(QSurface::RasterSurface);
    setTitle(WindowTitle);
    Timer.setSingleShot(true);
    Timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&Timer, &QTimer::timeout, [this] { ShowNewPicture(); });
    FadeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FadeTimer, &QTimer::timeout, [this] { FadeFrame(); });
  }

 protected:
  void exposeEvent(QExposeEvent *) override {
    if (!isExposed()) return;
    if (PictureSize.isEmpty() || Store.size() != size())
      ShowNewPicture();
    else
      Store.flush(QRect(QPoint(), size()));
  }

  void resizeEvent(QResizeEvent *) override {
    if (isExposed()) requestUpdate();
  }

  bool event(QEvent *e) override {
    if (e->type() == QEvent::UpdateRequest) {
      ShowNewPicture();
      return true;
    }
    return QWindow::event(e);
  }

  void keyPressEvent(QKeyEvent *) override { EndFullScreen(); }
  void mousePressEvent(QMouseEvent *) override { EndFullScreen(); }

 private:
  void EndFullScreen() {
    if (windowStates() & Qt::WindowFullScreen) QGuiApplication::quit();
  }

  // Paints the whole window with `fill`, which makes width x height pixels:
  // straight into the backing store when it is a plain 32-bit image (the
  // usual case), so the backing store is the only frame buffer, else into an
  // image of the window's device pixels drawn onto it. Gives the size filled.
  QSize Paint(const std::function<void(uint32_t *pixels, int width, int height)> &fill) {
    const QSize logical = size();
    const QRect area(QPoint(), logical);
    Store.resize(logical);
    Store.beginPaint(area);
    QPaintDevice *device = Store.paintDevice();
    QImage *image = device->devType() == QInternal::Image ? static_cast<QImage *>(device) : nullptr;
    QSize filled;
    if (image != nullptr && image->depth() == 32 && image->bytesPerLine() == image->width() * 4 &&
        (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
         image->format() == QImage::Format_ARGB32_Premultiplied)) {
      fill(reinterpret_cast<uint32_t *>(image->bits()), image->width(), image->height());
      filled = image->size();
    } else {
      const qreal ratio = devicePixelRatio();
      QImage picture((QSizeF(logical) * ratio).toSize(), QImage::Format_RGB32);
      fill(reinterpret_cast<uint32_t *>(picture.bits()), picture.width(), picture.height());
      picture.setDevicePixelRatio(ratio);
      QPainter painter(device);
      painter.drawImage(area, picture);
      filled = picture.size();
    }
    Store.endPaint();
    Store.flush(area);
    return filled;
  }

  // A new picture at the window's size. With --fade, one of the size shown
  // fades in over it, in frames at the pace of the screen's refresh rate.
  void ShowNewPicture() {
    if (size().isEmpty()) return;
    FadeTimer.stop();
    if (Options.Fade > 0 && !Shown.isNull() && Store.size() == size() && PictureSize == Shown.size()) {
      Incoming = QImage(Shown.size(), QImage::Format_RGB32);
      Draw(reinterpret_cast<uint32_t *>(Incoming.bits()), Incoming.width(), Incoming.height());
      FadeStart = std::chrono::steady_clock::now();
      const qreal rate = screen() != nullptr && screen()->refreshRate() > 0 ? screen()->refreshRate() : 60.0;
      FadeTimer.start(std::max(1, static_cast<int>(MillisecondsPerSecond / rate)));
      return;
    }
    PictureSize = Paint([this](uint32_t *pixels, int width, int height) {
      Draw(pixels, width, height);
      if (Options.Fade > 0) Keep(pixels, width, height);
    });
    Timer.start(Options.Duration * MillisecondsPerSecond);
  }

  // The picture shown, for the next fade to start from.
  void Keep(const uint32_t *pixels, int width, int height) {
    Shown = QImage(width, height, QImage::Format_RGB32);
    std::memcpy(Shown.bits(), pixels, static_cast<size_t>(Shown.sizeInBytes()));
  }

  // The frame due now; the last shows the new picture whole. A backing store
  // of another size (the window changed meanwhile) gets a picture of its own.
  void FadeFrame() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - FadeStart).count();
    const uint32_t weight = FadeWeight(seconds / Options.Fade);
    bool ended = weight >= FadeSteps;
    PictureSize = Paint([&](uint32_t *pixels, int width, int height) {
      const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
      if (QSize(width, height) != Shown.size()) {
        Draw(pixels, width, height);
        Keep(pixels, width, height);
        Incoming = QImage();
        ended = true;
      } else if (ended) {
        std::memcpy(pixels, Incoming.constBits(), count * sizeof(uint32_t));
      } else {
        BlendFrames(reinterpret_cast<const uint32_t *>(Shown.constBits()),
                    reinterpret_cast<const uint32_t *>(Incoming.constBits()), pixels, count, weight);
      }
    });
    if (!ended) return;
    FadeTimer.stop();
    if (!Incoming.isNull()) Shown = std::move(Incoming);
    Incoming = QImage();
    Timer.start(Options.Duration * MillisecondsPerSecond);
  }

  void Draw(uint32_t *pixels, int width, int height) {
    Maker.Next(width, height, pixels);
    if (Options.ShowFrameTime) DrawFrameTime(pixels, width, height, Maker.LastMilliseconds());
    MakeOpaque(pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
  }

  const TSaverOptions &Options;
  TPictureMaker &Maker;
  QBackingStore Store;
  QTimer Timer;
  QSize PictureSize;
  // With --fade: the picture shown, and the one fading in with the fade's
  // start and frames.
  QImage Shown, Incoming;
  std::chrono::steady_clock::time_point FadeStart;
  QTimer FadeTimer;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int ChromuletSaverRunInOwnWindow(
    const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals) {
  TDisplayCheck displayCheck = CheckDisplay();
  // Qt sees none of our options.
  static int argumentCount = 1;
  static std::string programName = SaverProgramName;
  static char *arguments[] = {programName.data(), nullptr};
  QGuiApplication application(argumentCount, arguments);
  displayCheck.reset();
  QSocketNotifier stopNotifier(stopSignals.Descriptor(), QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&stopSignals] {
    if (stopSignals.Take() != 0) QGuiApplication::quit();
  });
  TSaverWindow window(options, maker);
  QScreen *screen = ChosenScreen(options.Screen);
  window.setScreen(screen);
  if (options.Fullscreen) {
    // The screen's geometry first: without a window manager the full-screen
    // state alone would leave the window at its default size.
    window.setGeometry(screen->geometry());
    window.showFullScreen();
  } else {
    QRect area(QPoint(), DefaultWindowSize);
    area.moveCenter(screen->availableGeometry().center());
    window.setGeometry(area);
    window.show();
  }
  return application.exec();
}

static_assert(std::is_same_v<decltype(ChromuletSaverRunInOwnWindow), TRunInOwnWindow>);
