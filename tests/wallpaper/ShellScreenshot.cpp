// wallpaper_shell_screenshot: a screenshot of what GNOME Shell shows, through
// its own service on the session bus (org.gnome.Shell.Screenshot), which the
// shell writes as a PNG file.
//
//   wallpaper_shell_screenshot OUT.png
//       the whole stage: every monitor, in the layout's pixels
//   wallpaper_shell_screenshot OUT.png X Y WIDTH HEIGHT
//       that area of the stage
//
// The shell answers only the callers it lets take screenshots, known by the
// well-known names they own; this tool owns the name of GNOME's screenshot
// program, org.gnome.Screenshot, for the call. Exit 0 once the file is
// written; 1, with one line saying why, when the shell refused or failed.

#include <gio/gio.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

constexpr char ProgramName[] = "wallpaper_shell_screenshot";
constexpr char AllowedName[] = "org.gnome.Screenshot";
constexpr char Service[] = "org.gnome.Shell.Screenshot";
constexpr char Object[] = "/org/gnome/Shell/Screenshot";
constexpr int CallTimeoutMs = 30000;
// The shell learns of a new owner of the name by a signal of the bus, which
// may reach it after the call; a refused call is tried again a few times.
constexpr int Attempts = 50;
constexpr gulong RetryMicroseconds = 100000;
constexpr guint32 DoNotQueue = 4;  // RequestName's flag
constexpr guint32 PrimaryOwner = 1;

struct TObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct TVariantUnref {
  void operator()(GVariant *v) const { g_variant_unref(v); }
};
using TVariant = std::unique_ptr<GVariant, TVariantUnref>;

[[noreturn]] void Fail(const std::string &text, GError *error = nullptr) {
  std::cerr << ProgramName << ": " << text;
  if (error != nullptr) std::cerr << ": " << error->message;
  std::cerr << "\n";
  std::exit(EXIT_FAILURE);
}

bool Integer(const char *text, gint32 &value) {
  char *end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < 0 || parsed > G_MAXINT32) return false;
  value = static_cast<gint32>(parsed);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 6) Fail("usage: wallpaper_shell_screenshot OUT.png [X Y WIDTH HEIGHT]");
  gint32 area[4] = {};
  for (int i = 0; i < 4 && argc == 6; ++i)
    if (!Integer(argv[2 + i], area[i])) Fail(std::string("not a number of pixels: ") + argv[2 + i]);

  // The shell writes the file itself, and takes a name without a folder as
  // one in the user's pictures folder.
  std::unique_ptr<GFile, TObjectUnref> file(g_file_new_for_commandline_arg(argv[1]));
  std::unique_ptr<gchar, decltype(&g_free)> path(g_file_get_path(file.get()), g_free);
  if (!path) Fail(std::string("not a local file: ") + argv[1]);

  GError *error = nullptr;
  std::unique_ptr<GDBusConnection, TObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) Fail("no session bus", error);

  TVariant owned(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", AllowedName, DoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error));
  if (!owned) Fail(std::string("cannot own the name ") + AllowedName, error);
  guint32 result = 0;
  g_variant_get(owned.get(), "(u)", &result);
  if (result != PrimaryOwner) Fail(std::string("another client owns the name ") + AllowedName);

  for (int attempt = 1;; ++attempt) {
    GVariant *parameters =
        argc == 6 ? g_variant_new("(iiiibs)", area[0], area[1], area[2], area[3], FALSE, path.get())
                  : g_variant_new("(bbs)", FALSE, FALSE, path.get());
    TVariant reply(g_dbus_connection_call_sync(
        bus.get(), Service, Object, Service, argc == 6 ? "ScreenshotArea" : "Screenshot", parameters,
        G_VARIANT_TYPE("(bs)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, CallTimeoutMs, nullptr, &error));
    if (reply) {
      gboolean success = FALSE;
      const gchar *written = nullptr;
      g_variant_get(reply.get(), "(b&s)", &success, &written);
      if (!success) Fail("the shell could not take the screenshot");
      if (std::string(written) != path.get())
        Fail(std::string("the shell wrote the screenshot to ") + written + ", not " + path.get());
      return EXIT_SUCCESS;
    }
    const bool refused = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED);
    if (!refused || attempt == Attempts) Fail("the shell took no screenshot", error);
    g_clear_error(&error);
    g_usleep(RetryMicroseconds);
  }
}
