#pragma once
// Owners of the GLib objects that the parts speaking on the session bus hold:
// the desktops' back ends (desktops/) and the program's own interface there
// (control/). A header only: whoever includes it links GLib itself.

#include <gio/gio.h>

#include <memory>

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
