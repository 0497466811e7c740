#pragma once
// One call of a method on the session bus, as the desktops' own services
// answer it; with the owners of the GLib objects the back ends hold.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "wallpaper/GLibOwners.h"

// A method call: the service's name, its object, the interface and the method.
struct TBusMethod {
  const char *Service, *Object, *Interface, *Method;
};

// Calls `method` with `parameters` (floating references are taken) on the
// session bus, without starting the service where `autoStart` is false, and
// waits at most `timeoutMs`. Gives the reply, checked to be of `replyType`
// (nullptr: any); or nothing, with `problem` saying why (the service's own
// error message where it answered with one). Raises TBackendError where
// there is no session bus: the session is gone, or never had one.
TVariant CallOnSessionBus(const TBusMethod &method, GVariant *parameters, const GVariantType *replyType,
                          int timeoutMs, bool autoStart, std::string &problem);
