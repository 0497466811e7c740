// One method call on the session bus; see SessionBus.h.

#include "wallpaper/desktops/SessionBus.h"

#include <string>

#include "wallpaper/Backend.h"

// Blocks on one call over the session connection: a missing bus throws, while a failed call
// returns an empty reply and fills `problem`, which success leaves untouched.
TVariant CallOnSessionBus(const TBusMethod &method, GVariant *parameters, const GVariantType *replyType,
                          int timeoutMs, bool autoStart, std::string &problem) {
  GError *error = nullptr;
  std::unique_ptr<GDBusConnection, TObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    const std::string why = error ? error->message : "no session bus";
    g_clear_error(&error);
    // No call will consume `parameters` on this path: sinking and then dropping frees a floating
    // value, and leaves a reference the caller already owns as it was.
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    throw TBackendError("cannot reach the session bus: " + why);
  }
  TVariant reply(g_dbus_connection_call_sync(
      bus.get(), method.Service, method.Object, method.Interface, method.Method, parameters, replyType,
      autoStart ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &error));
  if (!reply) {
    // GLib puts the D-Bus error name before a remote message; local failures such as a timeout
    // carry no such prefix.
    if (error != nullptr && g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    problem = error ? error->message : "no reply";
    g_clear_error(&error);
  }
  return reply;
}
