#pragma once
// Owners of the GLib objects the desktops' back ends hold, and one call of
// a method on the session bus, as the desktops' own services answer it.

#include <gio/gio.h>

#include <memory>
#include <string>

struct TObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct TVariantUnref {
  void operator()(GVariant *v) const { g_variant_unref(v); }
};
using TVariant = std::unique_ptr<GVariant, TVariantUnref>;
struct TGFree {
  void operator()(gpointer p) const { g_free(p); }
};
using TGString = std::unique_ptr<gchar, TGFree>;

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
