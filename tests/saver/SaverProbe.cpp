// saver_probe: the X side of the saver's display tests.
//
//   saver_probe compare WINDOW EXPECTED.bmp [SHOT.png]
//       exit 0 when WINDOW's pixels equal the picture, 3 when they differ
//       (with a line saying how), 1 on failure; SHOT.png gets what was read
//   saver_probe wait WINDOW EXPECTED.bmp TIMEOUT_MS
//       waits until WINDOW shows the picture; prints the milliseconds waited
//   saver_probe fading WINDOW OLD.bmp NEW.bmp TIMEOUT_MS
//       waits until WINDOW no longer shows OLD; exit 0 when what it shows
//       then lies channel by channel between OLD and NEW and is not NEW (a
//       frame of a fade from one to the other), 3 with a line saying how not
//   saver_probe window WxH
//       makes and maps a window, prints its id, then reads commands from
//       stdin: "resize W H", "size" (prints the size) and "destroy"
//   saver_probe size WINDOW
//       prints WxH
//   saver_probe press key|click
//       presses and releases a key (the space bar's keycode) or the first
//       mouse button at the screen's centre, through XTEST
//   saver_probe expect SEED OUT.bmp WxH [WxH...]
//       writes the picture the saver shows after one picture at each size in
//       turn with that seed: one generator, one set per picture over the
//       picture's size, each rendered at that size
//   saver_probe start-time EXPECTED.bmp PROGRAM ARGS...
//       clears the root window to black, starts PROGRAM and prints the
//       milliseconds from its start until the root window's last row shows
//       the picture's; then ends it (SIGTERM)
//
// WINDOW is "root" or an id. The display must be 24-bit TrueColor with
// 0x00RRGGBB pixels (the tests start Xvfb so).

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/Settings.h"
#include "synthesis/LightSources.h"
#include "synthesis/Random.h"
#include "synthesis/Renderer.h"
#include "xdraw/XScreen.h"

namespace {

constexpr int ExitEqual = 0;
constexpr int ExitFailure = 1;
constexpr int ExitDifferent = 3;
constexpr uint32_t ColourMask = 0x00FFFFFFu;
constexpr auto PollInterval = std::chrono::milliseconds(2);

[[noreturn]] void Fail(const std::string &text) {
  std::cerr << "saver_probe: " << text << "\n";
  std::exit(ExitFailure);
}

TXDisplay Connect() {
  TXDisplay display = ConnectToDisplay();
  if (display.Screen == nullptr) Fail("cannot open the display");
  return display;
}

xcb_window_t WindowOf(const std::string &text, const xcb_screen_t *screen) {
  if (text == "root") return screen->root;
  return static_cast<xcb_window_t>(std::stoul(text, nullptr, 0));
}

void SizeOf(xcb_connection_t *c, xcb_window_t w, int &width, int &height) {
  TXcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
  if (!g) Fail("no such window");
  width = g->width;
  height = g->height;
}

// The window's pixels as 0x00RRGGBB, row by row.
QImage Capture(xcb_connection_t *c, xcb_window_t w) {
  int width = 0, height = 0;
  SizeOf(c, w, width, height);
  TXcbReply<xcb_get_image_reply_t> reply(
      xcb_get_image_reply(c,
                          xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                                        static_cast<uint16_t>(height), ~0u),
                          nullptr));
  if (!reply) Fail("GetImage failed");
  const int length = xcb_get_image_data_length(reply.get());
  if (length != width * height * 4) Fail("the display is not 32 bits per pixel");
  QImage image(width, height, QImage::Format_RGB32);
  const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply.get()));
  for (int y = 0; y < height; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = 0xFF000000u | (data[static_cast<size_t>(y) * width + x] & ColourMask);
  }
  return image;
}

QImage LoadExpected(const char *path) {
  QImage image(QString::fromLocal8Bit(path));
  if (image.isNull()) Fail(std::string("cannot read ") + path);
  return image.convertToFormat(QImage::Format_RGB32);
}

// The number of pixels that differ; -1 when the sizes do.
long long Differences(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return -1;
  long long count = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto *ra = reinterpret_cast<const uint32_t *>(a.constScanLine(y));
    const auto *rb = reinterpret_cast<const uint32_t *>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) count += ((ra[x] ^ rb[x]) & ColourMask) != 0;
  }
  return count;
}

int Compare(xcb_connection_t *c, xcb_window_t w, const char *expectedPath, const char *shotPath) {
  const QImage expected = LoadExpected(expectedPath);
  const QImage shown = Capture(c, w);
  if (shotPath != nullptr && !shown.save(QString::fromLocal8Bit(shotPath))) Fail("cannot write the shot");
  const long long differences = Differences(shown, expected);
  if (differences == 0) return ExitEqual;
  if (differences < 0)
    std::cout << "size " << shown.width() << "x" << shown.height() << ", expected " << expected.width() << "x"
              << expected.height() << "\n";
  else
    std::cout << differences << " of " << static_cast<long long>(shown.width()) * shown.height()
              << " pixels differ\n";
  return ExitDifferent;
}

int Wait(xcb_connection_t *c, xcb_window_t w, const char *expectedPath, int timeoutMs) {
  const QImage expected = LoadExpected(expectedPath);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    if (Differences(Capture(c, w), expected) == 0) {
      std::printf("%.1f\n", waited.count());
      return ExitEqual;
    }
    if (waited.count() > timeoutMs) return ExitDifferent;
    std::this_thread::sleep_for(PollInterval);
  }
}

// Whether every channel of every pixel of `shown` lies between `older`'s
// and `newer`'s, and `shown` is not `newer`.
int Fading(xcb_connection_t *c, xcb_window_t w, const char *oldPath, const char *newPath, int timeoutMs) {
  const QImage older = LoadExpected(oldPath), newer = LoadExpected(newPath);
  if (older.size() != newer.size()) Fail("the two pictures differ in size");
  const auto start = std::chrono::steady_clock::now();
  QImage shown;
  for (;;) {
    shown = Capture(c, w);
    if (Differences(shown, older) != 0) break;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
      std::cout << "the old picture stayed\n";
      return ExitDifferent;
    }
    std::this_thread::sleep_for(PollInterval);
  }
  if (shown.size() != older.size()) {
    std::cout << "size " << shown.width() << "x" << shown.height() << "\n";
    return ExitDifferent;
  }
  long long outside = 0;
  for (int y = 0; y < shown.height(); ++y) {
    const auto *s = reinterpret_cast<const uint32_t *>(shown.constScanLine(y));
    const auto *o = reinterpret_cast<const uint32_t *>(older.constScanLine(y));
    const auto *n = reinterpret_cast<const uint32_t *>(newer.constScanLine(y));
    for (int x = 0; x < shown.width(); ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s[x] >> shift) & 0xFF, oc = (o[x] >> shift) & 0xFF, nc = (n[x] >> shift) & 0xFF;
        if (sc < std::min(oc, nc) || sc > std::max(oc, nc)) {
          ++outside;
          break;
        }
      }
  }
  if (outside > 0) {
    std::cout << outside << " pixels lie outside the two pictures\n";
    return ExitDifferent;
  }
  if (Differences(shown, newer) == 0) {
    std::cout << "the new picture came at once\n";
    return ExitDifferent;
  }
  std::cout << "between the two pictures: " << Differences(shown, older) << " pixels moved from the old, "
            << Differences(shown, newer) << " not yet at the new\n";
  return ExitEqual;
}

// The picture arrives top down, so its last row shows last. One row is read
// per millisecond, which costs the server little.
int StartTime(xcb_connection_t *c, const xcb_screen_t *screen, const char *expectedPath, char **program) {
  const QImage expected = LoadExpected(expectedPath);
  const int width = screen->width_in_pixels, last = screen->height_in_pixels - 1;
  if (expected.width() != width || expected.height() != last + 1)
    Fail("the picture is not the screen's size");
  const auto *wanted = reinterpret_cast<const uint32_t *>(expected.constScanLine(last));
  // A plain root first, so that a picture an earlier run left is not taken
  // for this run's.
  const uint32_t black = screen->black_pixel;
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &black);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(program[0], program);
    _exit(127);
  }
  double waited = -1;
  while (waited < 0) {
    TXcbReply<xcb_get_image_reply_t> row(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0,
                                          static_cast<int16_t>(last), static_cast<uint16_t>(width), 1, ~0u),
                            nullptr));
    if (!row) Fail("GetImage failed");
    const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(row.get()));
    bool same = true;
    for (int x = 0; x < width && same; ++x) same = ((data[x] ^ wanted[x]) & ColourMask) == 0;
    const double now =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (same) waited = now;
    if (now > 10000 || waitpid(child, nullptr, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (waited < 0) Fail("the picture never showed");
  std::printf("%.1f\n", waited);
  return ExitEqual;
}

int Expect(uint64_t seed, const char *outPath, char **sizes, int count) {
  TRandom random;
  random.Seed(seed);
  TLightSourceSet set;
  QImage picture;
  for (int i = 0; i < count; ++i) {
    const QStringList sides = QString::fromLocal8Bit(sizes[i]).split('x');
    if (sides.size() != 2) Fail("bad size");
    const int width = sides[0].toInt(), height = sides[1].toInt();
    GenerateSources(TSettings{}, width, height, random, set);
    picture = QImage(width, height, QImage::Format_RGB32);
    RenderFramePixels(set, width, height, reinterpret_cast<uint32_t *>(picture.bits()));
  }
  if (!picture.save(QString::fromLocal8Bit(outPath), "BMP")) Fail("cannot write the picture");
  return ExitEqual;
}

int Press(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &what) {
  constexpr uint8_t SpaceKeycode = 65;  // the space bar on Xvfb's default keymap
  constexpr uint8_t FirstButton = 1;
  const bool key = what == "key";
  if (!key && what != "click") Fail("press key or click");
  if (!key)
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
                        static_cast<int16_t>(screen->width_in_pixels / 2),
                        static_cast<int16_t>(screen->height_in_pixels / 2), 0);
  const uint8_t detail = key ? SpaceKeycode : FirstButton;
  xcb_test_fake_input(c, key ? XCB_KEY_PRESS : XCB_BUTTON_PRESS, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, key ? XCB_KEY_RELEASE : XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return ExitEqual;
}

int MakeWindow(xcb_connection_t *c, const xcb_screen_t *screen, const std::string &size) {
  const size_t cross = size.find('x');
  if (cross == std::string::npos) Fail("bad size");
  const auto width = static_cast<uint16_t>(std::stoi(size.substr(0, cross)));
  const auto height = static_cast<uint16_t>(std::stoi(size.substr(cross + 1)));
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {screen->black_pixel, 1};  // background, override-redirect
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, w);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // made and mapped
  std::cout << w << std::endl;
  std::string command;
  while (std::cin >> command) {
    if (command == "resize") {
      uint32_t newSize[2];
      std::cin >> newSize[0] >> newSize[1];
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, newSize);
    } else if (command == "destroy") {
      xcb_destroy_window(c, w);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::cout << "done" << std::endl;
  }
  return ExitEqual;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) Fail("usage: see the source");
  const std::string command = argv[1];
  if (command == "expect" && argc >= 5) return Expect(std::stoull(argv[2]), argv[3], argv + 4, argc - 4);
  const TXDisplay display = Connect();
  const xcb_screen_t *screen = display.Screen;
  xcb_connection_t *c = display.Connection.get();
  if (command == "compare" && argc >= 4)
    return Compare(c, WindowOf(argv[2], screen), argv[3], argc > 4 ? argv[4] : nullptr);
  if (command == "wait" && argc == 5) return Wait(c, WindowOf(argv[2], screen), argv[3], std::atoi(argv[4]));
  if (command == "fading" && argc == 6)
    return Fading(c, WindowOf(argv[2], screen), argv[3], argv[4], std::atoi(argv[5]));
  if (command == "press") return Press(c, screen, argv[2]);
  if (command == "start-time" && argc >= 4) return StartTime(c, screen, argv[2], argv + 3);
  if (command == "window") return MakeWindow(c, screen, argv[2]);
  if (command == "size") {
    int width = 0, height = 0;
    SizeOf(c, WindowOf(argv[2], screen), width, height);
    std::cout << width << "x" << height << "\n";
    return ExitEqual;
  }
  Fail("usage: see the source");
}
