// The connection to the session bus of the service and the commands; see
// ControlBus.h.

#include "wallpaper/control/ControlBus.h"

#include <string>

TBusConnection OpenSessionConnection(std::string &why) {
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
