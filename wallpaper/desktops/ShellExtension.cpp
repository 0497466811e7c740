// GNOME Shell's extension for chromulet-wallpaper, on the session bus. See
// ShellExtension.h.

#include "wallpaper/desktops/ShellExtension.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/Files.h"
#include "wallpaper/Backend.h"
#include "wallpaper/Pictures.h"

const char ShellExtensionUuid[] = "wallpaper@chromulet.github.io";

namespace {

constexpr char BusName[] = "io.github.chromulet.Wallpaper.GnomeShell";
constexpr char ObjectPath[] = "/io/github/chromulet/Wallpaper/GnomeShell";
constexpr char InterfaceName[] = "io.github.chromulet.Wallpaper.GnomeShell1";
constexpr guint32 SpokenVersion = 1;
constexpr int QuestionMs = 5000;
// The shell reads and decodes every picture before it answers.
constexpr int ShowMs = 60000;
// The shell's own interface to its extensions, and the states it tells.
constexpr char ShellName[] = "org.gnome.Shell";
constexpr char ShellObject[] = "/org/gnome/Shell";
constexpr char ExtensionsInterface[] = "org.gnome.Shell.Extensions";
constexpr double Enabled = 1, Disabled = 2, Initialized = 6;
// How long the extension is waited for once turned on.
constexpr auto ComingWait = std::chrono::seconds(5);
constexpr auto LookEvery = std::chrono::milliseconds(100);
// The mark of the extension turned on by this program, in its state folder.
constexpr char TurnedOnMark[] = "gnome-shell-extension.turned-on";

std::string MarkPath() {
  const std::string folder = WallpaperStateFolder();
  return folder.empty() ? std::string() : folder + "/" + TurnedOnMark;
}

// The state the shell tells of the extension; nothing where the shell does
// not answer or does not have it.
std::optional<double> State(GDBusConnection *bus) {
  TVariant info(g_dbus_connection_call_sync(bus, ShellName, ShellObject, ExtensionsInterface,
                                            "GetExtensionInfo", g_variant_new("(s)", ShellExtensionUuid),
                                            G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                            QuestionMs, nullptr, nullptr));
  if (!info) return std::nullopt;
  TVariant fields(g_variant_get_child_value(info.get(), 0));
  double state = 0;
  if (!g_variant_lookup(fields.get(), "state", "d", &state)) return std::nullopt;
  return state;
}

// Asks the shell to turn the extension on or off; gives whether it did.
bool Switch(GDBusConnection *bus, const char *method) {
  TVariant done(g_dbus_connection_call_sync(bus, ShellName, ShellObject, ExtensionsInterface, method,
                                            g_variant_new("(s)", ShellExtensionUuid), G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NO_AUTO_START, QuestionMs, nullptr, nullptr));
  gboolean ok = FALSE;
  if (done) g_variant_get(done.get(), "(b)", &ok);
  return ok != FALSE;
}

// Where the shell does not run: the extension taken off the list of those
// it turns on when it starts (org.gnome.shell enabled-extensions), and read
// back. Gives whether it is off the list.
bool OffTheShellsList() {
  GSettingsSchemaSource *source = g_settings_schema_source_get_default();
  std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> schema(
      source ? g_settings_schema_source_lookup(source, "org.gnome.shell", TRUE) : nullptr,
      g_settings_schema_unref);
  if (!schema || !g_settings_schema_has_key(schema.get(), "enabled-extensions")) return false;
  std::unique_ptr<GSettings, TObjectUnref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
  const auto listed = [&] {
    std::unique_ptr<gchar *, decltype(&g_strfreev)> list(
        g_settings_get_strv(settings.get(), "enabled-extensions"), g_strfreev);
    std::vector<std::string> names;
    for (gchar **name = list.get(); name != nullptr && *name != nullptr; ++name) names.emplace_back(*name);
    return names;
  };
  std::vector<std::string> names = listed();
  std::erase(names, std::string(ShellExtensionUuid));
  std::vector<const gchar *> kept;
  for (const std::string &name : names) kept.push_back(name.c_str());
  kept.push_back(nullptr);
  g_settings_set_strv(settings.get(), "enabled-extensions", kept.data());
  g_settings_sync();
  const std::vector<std::string> now = listed();
  return std::find(now.begin(), now.end(), ShellExtensionUuid) == now.end();
}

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

bool TShellExtension::TurnOnOnce() {
  if (!Bus) return false;
  const std::string mark = MarkPath();
  if (mark.empty() || EntryExists(mark)) return false;
  const std::optional<double> state = State(Bus.get());
  if (!state || (*state != Disabled && *state != Initialized)) return false;
  // The mark first: where it cannot be kept, the extension stays off.
  try {
    MakeFolders(WallpaperStateFolder());
    ReplaceFileContents(mark,
                        "chromulet-wallpaper turned GNOME Shell's extension " +
                            std::string(ShellExtensionUuid) + " on; --restore turns it off.\n",
                        TLockedFolder::Refuse);
  } catch (const TFileError &) {
    return false;
  }
  if (!Switch(Bus.get(), "EnableExtension")) return false;
  const auto giveUp = std::chrono::steady_clock::now() + ComingWait;
  while (!Running()) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(LookEvery);
  }
  return true;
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

TRestored TurnOffShellExtension(std::ostream &out) {
  const std::string mark = MarkPath();
  if (mark.empty() || !EntryExists(mark)) return TRestored::NothingKept;
  std::unique_ptr<GDBusConnection, TObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  std::optional<double> state = bus ? State(bus.get()) : std::nullopt;
  if (state && *state == Enabled) {
    Switch(bus.get(), "DisableExtension");
    state = State(bus.get());
  }
  if (!state) {
    // No shell to ask: its settings, which it reads at its next start.
    if (!OffTheShellsList()) {
      TellUser(std::string("GNOME Shell's extension ") + ShellExtensionUuid +
               " was not turned off: neither the shell nor its settings could be reached");
      return TRestored::Failed;
    }
  } else if (*state == Enabled) {
    TellUser(std::string("GNOME Shell did not turn its extension ") + ShellExtensionUuid + " off");
    return TRestored::Failed;
  }
  try {
    RemoveFile(mark);
  } catch (const TFileError &e) {
    TellUser("cannot remove " + e.Path() + ": " + FileErrorText(e.Error()));
    return TRestored::Failed;
  }
  out << ProgramName << ": turned GNOME Shell's extension " << ShellExtensionUuid << " off again\n";
  return TRestored::PutBack;
}
