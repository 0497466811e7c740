// The connection to the session bus of the service and the commands; see
// ControlBus.h.

#include "wallpaper/control/ControlBus.h"

#include <cstdlib>
#include <string>

#include "files/Files.h"

TBusConnection OpenSessionConnection(std::string &why) {
  // Where the session names no bus, GIO would try to start one for an X
  // display (dbus-launch): a bus of this program's own, which no one else
  // would reach.
  const char *named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if ((named == nullptr || named[0] == '\0') &&
      (runtime == nullptr || runtime[0] != '/' || !EntryExists(std::string(runtime) + "/bus"))) {
    why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set, and the runtime folder has no bus)";
    return nullptr;
  }
  GError *error = nullptr;
  const TGString address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!address) {
    why = "no session bus: " + TakeErrorMessage(error);
    return nullptr;
  }
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  TBusConnection bus(g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error));
  if (!bus) why = "cannot reach the session bus: " + TakeErrorMessage(error);
  return bus;
}

std::string TakeErrorMessage(GError *error) {
  if (error == nullptr) return "no reason given";
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_error_free(error);
  return message;
}
