// GNOME Shell's extension for chromulet-wallpaper, on the session bus. See
// ShellExtension.h.

#include "wallpaper/desktops/ShellExtension.h"

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

#include "wallpaper/Backend.h"

const char ShellExtensionUuid[] = "wallpaper@chromulet.github.io";

namespace {

constexpr char BusName[] = "io.github.chromulet.Wallpaper.GnomeShell";
constexpr char ObjectPath[] = "/io/github/chromulet/Wallpaper/GnomeShell";
constexpr char InterfaceName[] = "io.github.chromulet.Wallpaper.GnomeShell1";
constexpr guint32 SpokenVersion = 1;
constexpr int QuestionMs = 5000;
// The shell reads and decodes every picture before it answers.
constexpr int ShowMs = 60000;

}  // namespace

bool TShellExtension::Running() {
  if (!Bus) {
    Bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!Bus) return false;
    // A bus that goes is a question that fails, not a signal to this process.
    g_dbus_connection_set_exit_on_close(Bus.get(), FALSE);
  }
  TVariant owned(g_dbus_connection_call_sync(Bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "NameHasOwner",
                                             g_variant_new("(s)", BusName), G_VARIANT_TYPE("(b)"),
                                             G_DBUS_CALL_FLAGS_NONE, QuestionMs, nullptr, nullptr));
  gboolean has = FALSE;
  if (owned) g_variant_get(owned.get(), "(b)", &has);
  if (!has) return false;
  TVariant version(
      g_dbus_connection_call_sync(Bus.get(), BusName, ObjectPath, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", InterfaceName, "Version"), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, QuestionMs, nullptr, nullptr));
  if (!version) return false;
  TVariant boxed(g_variant_get_child_value(version.get(), 0));
  TVariant value(g_variant_get_variant(boxed.get()));
  return g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32) &&
         g_variant_get_uint32(value.get()) == SpokenVersion;
}

void TShellExtension::Show(const std::vector<std::pair<std::string, std::string>> &pictures,
                           double fadeSeconds) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(ss)"));
  for (const auto &[connector, path] : pictures) {
    TGString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri || !g_utf8_validate(connector.c_str(), -1, nullptr)) {
      g_variant_builder_clear(&list);
      throw TPassingFault("cannot name the picture " + path + " to GNOME Shell");
    }
    g_variant_builder_add(&list, "(ss)", connector.c_str(), uri.get());
  }
  GError *error = nullptr;
  TVariant reply(g_dbus_connection_call_sync(
      Bus.get(), BusName, ObjectPath, InterfaceName, "Show", g_variant_new("(a(ss)d)", &list, fadeSeconds),
      G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START, ShowMs, nullptr, &error));
  if (reply) return;
  if (error != nullptr && g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  const std::string why = error ? error->message : "no reply";
  g_clear_error(&error);
  throw TPassingFault("GNOME Shell did not show the pictures (" + why + ")");
}
