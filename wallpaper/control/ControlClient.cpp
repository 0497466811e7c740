// The commands that talk to the running chromulet-wallpaper; see
// ControlClient.h.

#include "wallpaper/control/ControlClient.h"

#include <gio/gio.h>

#include <algorithm>
#include <ctime>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "wallpaper/Faults.h"
#include "wallpaper/control/ControlBus.h"

namespace {

// Turns one command into one blocking D-Bus call on the running instance, and its reply into text.
// RunControlCommand opens a private bus connection and hands it to Carry, which picks the method
// and sends it through CallRunning. For status, the reply passes through StateOf and PicturesOf
// into a TControlState that StatusText formats. Failures travel back as a false result with two
// out-parameters, the message and whether nobody owns the name, and only RunControlCommand writes
// to the error stream.
constexpr int ExitFailed = 1;
constexpr int64_t MicrosPerSecond = 1000000;

// One call on the running one: the reply, or nothing with `problem` and
// whether it was because none runs.
TVariant CallRunning(GDBusConnection *bus, const char *interface, const char *method, GVariant *parameters,
                     const char *replyType, std::string &problem, bool &absent) {
  // Without auto-start the bus never launches a service to satisfy the call, so an unowned name
  // comes back as an error.
  GError *error = nullptr;
  TVariant reply(g_dbus_connection_call_sync(
      bus, ControlBusName, ControlObjectPath, interface, method, parameters, G_VARIANT_TYPE(replyType),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, ControlCallTimeoutMs, nullptr, &error));
  if (!reply) {
    // The error is classified before TakeErrorMessage, which frees it. A timeout or an error from
    // the service leaves `absent` untouched, so its own message is printed.
    absent = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    problem = TakeErrorMessage(error);
  }
  return reply;
}

// The type is checked first because iterating with a format that doesn't match the value is a
// programming error in GLib. Null or another type gives an empty list.
std::vector<TShownPicture> PicturesOf(GVariant *value) {
  std::vector<TShownPicture> pictures;
  if (value == nullptr || !g_variant_is_of_type(value, G_VARIANT_TYPE("a(stuuss)"))) return pictures;
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  const gchar *output = nullptr, *recipe = nullptr, *file = nullptr;
  guint64 seed = 0;
  guint32 width = 0, height = 0;
  // The & in the format borrows the strings from `value`, so they are not freed here and last only
  // as long as it does.
  while (g_variant_iter_next(&iter, "(&stuu&s&s)", &output, &seed, &width, &height, &recipe, &file))
    pictures.push_back(
        {output, seed, static_cast<int32_t>(width), static_cast<int32_t>(height), recipe, file});
  return pictures;
}

// The properties of GetAll's reply; a value of another type counts as absent.
TControlState StateOf(GVariant *reply) {
  // GetAll replies with a one-element tuple, whose child 0 is the dictionary of properties.
  TVariant values(g_variant_get_child_value(reply, 0));
  TControlState state;
  if (const TVariant paused{g_variant_lookup_value(values.get(), "Paused", G_VARIANT_TYPE_BOOLEAN)})
    state.Paused = g_variant_get_boolean(paused.get());
  if (const TVariant next{g_variant_lookup_value(values.get(), "NextChange", G_VARIANT_TYPE_INT64)})
    state.NextChangeMicros = g_variant_get_int64(next.get());
  // Looked up with no expected type, since PicturesOf checks the type and accepts null.
  const TVariant pictures(g_variant_lookup_value(values.get(), "Pictures", nullptr));
  state.Pictures = PicturesOf(pictures.get());
  return state;
}

std::string ClockTime(int64_t micros) {
  const time_t seconds = static_cast<time_t>(micros / MicrosPerSecond);
  tm local{};
  char text[16] = "";
  // If the local time can't be worked out, the text stays empty.
  if (localtime_r(&seconds, &local) != nullptr) strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// The call a command makes and what it prints of the reply; false where it
// failed.
bool Carry(GDBusConnection *bus, TWallpaperCommand command, std::ostream &out, std::string &problem,
           bool &absent) {
  // These four return nothing, so success is just a non-null empty reply; the other commands leave
  // `method` null and are handled below.
  const char *method = command == TWallpaperCommand::Next       ? "Next"
                       : command == TWallpaperCommand::Previous ? "Previous"
                       : command == TWallpaperCommand::Pause    ? "Pause"
                       : command == TWallpaperCommand::Resume   ? "Resume"
                                                                : nullptr;
  if (method != nullptr)
    return CallRunning(bus, ControlInterface, method, nullptr, "()", problem, absent) != nullptr;
  if (command == TWallpaperCommand::Keep) {
    const TVariant reply = CallRunning(bus, ControlInterface, "Keep", nullptr, "(as)", problem, absent);
    if (!reply) return false;
    GVariantIter *paths = nullptr;
    const gchar *path = nullptr;
    // This allocates the iterator, which must be freed below; each path is borrowed from `reply`.
    g_variant_get(reply.get(), "(as)", &paths);
    while (g_variant_iter_next(paths, "&s", &path)) out << path << '\n';
    g_variant_iter_free(paths);
    return true;
  }
  if (command == TWallpaperCommand::Status) {
    const TVariant reply = CallRunning(bus, "org.freedesktop.DBus.Properties", "GetAll",
                                       g_variant_new("(s)", ControlInterface), "(a{sv})", problem, absent);
    if (!reply) return false;
    out << StatusText(StateOf(reply.get()), g_get_real_time());
    return true;
  }
  // Reached for None; `absent` is still false, so this message is what gets printed.
  problem = "no command to carry out";
  return false;
}

}  // namespace

std::string StatusText(const TControlState &state, int64_t nowMicros) {
  std::ostringstream text;
  if (state.Pictures.empty()) text << "no picture is shown yet\n";
  for (const TShownPicture &p : state.Pictures) {
    text << p.Output << ": seed " << p.Seed << ", " << p.Width << 'x' << p.Height;
    if (!p.Recipe.empty()) text << ", recipe " << p.Recipe;
    if (!p.File.empty()) text << ", picture " << p.File;
    text << '\n';
  }
  // Tested before the zero check, because NextChangeMicros is also 0 while paused.
  if (state.Paused) {
    text << "paused (the pictures stay until \"chromulet-wallpaper resume\")\n";
  } else if (state.NextChangeMicros == 0) {
    text << "no next picture is planned\n";
  } else {
    // A change already due counts as 0. Otherwise the seconds round up: 59,200,000 microseconds
    // left prints 60 s, and 1 microsecond prints 1 s.
    const int64_t left = std::max<int64_t>(state.NextChangeMicros - nowMicros, 0);
    text << "next picture in " << (left + MicrosPerSecond - 1) / MicrosPerSecond << " s (at "
         << ClockTime(state.NextChangeMicros) << ")\n";
  }
  return text.str();
}

int RunControlCommand(TWallpaperCommand command, std::ostream &out, std::ostream &err) {
  const std::string noneRuns = std::string(ProgramName) + ": no chromulet-wallpaper runs in this session\n";
  std::string problem;
  const TBusConnection bus = OpenSessionConnection(problem);
  if (!bus) {
    err << noneRuns;
    return ExitFailed;
  }
  // Must start false, as CallRunning sets it only when a call fails.
  bool absent = false;
  if (Carry(bus.get(), command, out, problem, absent)) return 0;
  err << (absent ? noneRuns : std::string(ProgramName) + ": " + problem + "\n");
  return ExitFailed;
}
