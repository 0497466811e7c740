// A screenshot from KWin for the Plasma scenarios: one screen, or an area of
// the workspace, through org.kde.KWin.ScreenShot2 on the session bus (KWin
// started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1). KWin writes the raw
// image into a pipe handed with the call and tells its width, height, stride
// and format in the reply; the pipe is read while the call waits. Written as
// a binary PPM (P6), which ImageMagick compares.
//
// Usage: wallpaper_kwin_shot screen NAME OUT.ppm
//        wallpaper_kwin_shot area X Y WIDTH HEIGHT OUT.ppm

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int CallTimeoutMs = 30000;
// QImage's formats KWin sends: 32 bits a pixel, either 0xAARRGGBB words
// (RGB32, ARGB32, ARGB32_Premultiplied) or bytes R, G, B, A (RGBX8888,
// RGBA8888, RGBA8888_Premultiplied).
constexpr uint32_t FormatRgb32 = 4, FormatArgb32 = 5, FormatArgb32Premultiplied = 6;
constexpr uint32_t FormatRgbx8888 = 16, FormatRgba8888 = 17, FormatRgba8888Premultiplied = 18;

int Usage() {
  std::cerr << "usage: wallpaper_kwin_shot screen NAME OUT.ppm\n"
               "       wallpaper_kwin_shot area X Y WIDTH HEIGHT OUT.ppm\n";
  return 2;
}

int Fail(const std::string &why) {
  std::cerr << "wallpaper_kwin_shot: " << why << "\n";
  return 1;
}

uint32_t Number(GVariant *results, const char *key) {
  uint32_t value = 0;
  if (!g_variant_lookup(results, key, "u", &value)) {
    int32_t signedValue = 0;
    if (g_variant_lookup(results, key, "i", &signedValue)) value = static_cast<uint32_t>(signedValue);
  }
  return value;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  const std::string kind = argv[1];
  if (!((kind == "screen" && argc == 4) || (kind == "area" && argc == 7))) return Usage();
  const std::string out = argv[argc - 1];

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  GUnixFDList *fds = g_unix_fd_list_new();
  GError *error = nullptr;
  const int handle = g_unix_fd_list_append(fds, pipeEnds[1], &error);
  close(pipeEnds[1]);
  if (handle < 0) return Fail(error->message);

  std::vector<unsigned char> data;
  std::thread reader([&] {
    unsigned char chunk[65536];
    for (;;) {
      const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
      if (got > 0) {
        data.insert(data.end(), chunk, chunk + got);
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  });

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  GVariant *parameters = kind == "screen"
                             ? g_variant_new("(sa{sv}h)", argv[2], &options, handle)
                             : g_variant_new("(iiuua{sv}h)", std::atoi(argv[2]), std::atoi(argv[3]),
                                             static_cast<uint32_t>(std::atoi(argv[4])),
                                             static_cast<uint32_t>(std::atoi(argv[5])), &options, handle);
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return Fail(error->message);
  GVariant *reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
      kind == "screen" ? "CaptureScreen" : "CaptureArea", parameters, G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, CallTimeoutMs, fds, nullptr, nullptr, &error);
  // KWin holds the pipe's other end until it has written the image; ours goes now.
  g_object_unref(fds);
  if (reply == nullptr) {
    const std::string why = error->message;
    close(pipeEnds[0]);  // the reader sees no writer left once KWin drops its end
    reader.join();
    return Fail(why);
  }
  reader.join();
  close(pipeEnds[0]);

  GVariant *results = g_variant_get_child_value(reply, 0);
  const uint32_t width = Number(results, "width"), height = Number(results, "height");
  const uint32_t stride = Number(results, "stride"), format = Number(results, "format");
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  if (width == 0 || height == 0 || stride < width * 4 || data.size() < size_t{stride} * height)
    return Fail("the image does not match its description: " + std::to_string(width) + "x" +
                std::to_string(height) + ", stride " + std::to_string(stride) + ", " +
                std::to_string(data.size()) + " bytes");
  const bool words = format == FormatRgb32 || format == FormatArgb32 || format == FormatArgb32Premultiplied;
  const bool bytes =
      format == FormatRgbx8888 || format == FormatRgba8888 || format == FormatRgba8888Premultiplied;
  if (!words && !bytes)
    return Fail("the image has a format not read here: QImage format " + std::to_string(format));

  std::ofstream file(out, std::ios::binary);
  file << "P6\n" << width << " " << height << "\n255\n";
  std::vector<char> row(size_t{width} * 3);
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char *p = data.data() + size_t{y} * stride;
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      uint32_t word = 0;
      std::memcpy(&word, p, 4);
      row[x * 3 + 0] = static_cast<char>(words ? (word >> 16) & 0xff : p[0]);
      row[x * 3 + 1] = static_cast<char>(words ? (word >> 8) & 0xff : p[1]);
      row[x * 3 + 2] = static_cast<char>(words ? word & 0xff : p[2]);
    }
    file.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  if (!file.flush()) return Fail("cannot write " + out);
  return 0;
}
