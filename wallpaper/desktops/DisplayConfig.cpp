// GNOME's monitors from Mutter's DisplayConfig. See DisplayConfig.h.

#include "wallpaper/desktops/DisplayConfig.h"

#include <gio/gio.h>

#include <cmath>
#include <map>
#include <memory>

#include "wallpaper/desktops/SessionBus.h"

namespace {

// Asks Mutter over the session bus for its monitors and turns the reply into one output geometry
// per logical monitor that is on. AskDisplayConfig makes the call and passes the reply to
// DisplayConfigOutputs, which checks its type, has CurrentModes map connectors to pixel sizes and
// joins these with the logical monitors' positions, scales and transforms. Nothing is kept between
// calls.
constexpr char BusName[] = "org.gnome.Mutter.DisplayConfig";
constexpr char ObjectPath[] = "/org/gnome/Mutter/DisplayConfig";
// The reply's children are, by index, a serial number, the monitors, the logical monitors and the
// properties. The fixed indexes and format strings below rely on this exact shape.
constexpr char ReplyType[] = "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})";
constexpr int CallTimeoutMs = 5000;
// The layout-mode property: the layout in logical units (scaled), or in pixels.
constexpr guint32 LogicalLayout = 1;

struct TMode {
  int32_t Width = 0, Height = 0;
};

// The current mode of each monitor, by connector.
std::map<std::string, TMode> CurrentModes(GVariant *monitors) {
  std::map<std::string, TMode> modes;
  const gsize count = g_variant_n_children(monitors);
  for (gsize i = 0; i < count; ++i) {
    TVariant monitor(g_variant_get_child_value(monitors, i));
    const char *connector = nullptr;
    // "&s" borrows the connector's text from the reply's data without copying, so there is nothing
    // to free; the map makes its own copy as the key.
    g_variant_get_child(monitor.get(), 0, "(&ssss)", &connector, nullptr, nullptr, nullptr);
    TVariant list(g_variant_get_child_value(monitor.get(), 1));
    const gsize modeCount = g_variant_n_children(list.get());
    for (gsize m = 0; m < modeCount; ++m) {
      TVariant mode(g_variant_get_child_value(list.get(), m));
      gint32 width = 0, height = 0;
      g_variant_get_child(mode.get(), 1, "i", &width);
      g_variant_get_child(mode.get(), 2, "i", &height);
      TVariant properties(g_variant_get_child_value(mode.get(), 6));
      // A mode without the property leaves this FALSE, and a monitor with no current mode gets no
      // entry in the map.
      gboolean current = FALSE;
      if (g_variant_lookup(properties.get(), "is-current", "b", &current) && current)
        modes[connector] = TMode{width, height};
    }
  }
  return modes;
}

}  // namespace

std::optional<std::vector<TOutputGeometry>> DisplayConfigOutputs(GVariant *reply) {
  // A reply of the wrong shape gives nullopt, whereas a well-formed one with no monitor on gives
  // an empty list.
  if (reply == nullptr || !g_variant_is_of_type(reply, G_VARIANT_TYPE(ReplyType))) return std::nullopt;
  TVariant monitors(g_variant_get_child_value(reply, 1));
  TVariant logical(g_variant_get_child_value(reply, 2));
  TVariant properties(g_variant_get_child_value(reply, 3));
  guint32 layoutMode = 0;
  // Where the property is missing or has another type, the layout is taken to be in pixels.
  const bool scaledLayout =
      g_variant_lookup(properties.get(), "layout-mode", "u", &layoutMode) && layoutMode == LogicalLayout;
  const std::map<std::string, TMode> modes = CurrentModes(monitors.get());

  std::vector<TOutputGeometry> outputs;
  const gsize count = g_variant_n_children(logical.get());
  for (gsize i = 0; i < count; ++i) {
    TVariant entry(g_variant_get_child_value(logical.get(), i));
    gint32 x = 0, y = 0;
    gdouble scale = 1.0;
    guint32 transform = 0;
    g_variant_get_child(entry.get(), 0, "i", &x);
    g_variant_get_child(entry.get(), 1, "i", &y);
    g_variant_get_child(entry.get(), 2, "d", &scale);
    g_variant_get_child(entry.get(), 3, "u", &transform);
    TVariant shown(g_variant_get_child_value(entry.get(), 5));
    TOutputGeometry output;
    output.X = x;
    output.Y = y;
    const gsize shownCount = g_variant_n_children(shown.get());
    // Several monitors here show the same picture: their names are joined, as in "DP-1+HDMI-1",
    // and the first one with a current mode sets the size.
    for (gsize k = 0; k < shownCount; ++k) {
      const char *connector = nullptr;
      g_variant_get_child(shown.get(), k, "(&ssss)", &connector, nullptr, nullptr, nullptr);
      if (k > 0) output.Name += '+';
      output.Name += connector;
      const auto mode = modes.find(connector);
      if (output.PixelWidth == 0 && mode != modes.end()) {
        // Transforms 1, 3, 5 and 7 turn the picture by a quarter.
        const bool turned = transform % 2 == 1;
        // A 3840x2160 mode with transform 1 becomes 2160x3840.
        output.PixelWidth = turned ? mode->second.Height : mode->second.Width;
        output.PixelHeight = turned ? mode->second.Width : mode->second.Height;
      }
    }
    if (output.PixelWidth <= 0 || output.PixelHeight <= 0) continue;  // no monitor of it is on
    // In a logical layout, 3840x2160 pixels at scale 1.5 take up 2560x1440; in a pixel layout they
    // stay 3840x2160. A scale of zero or less counts as 1, which avoids dividing by zero.
    const double factor = scaledLayout && scale > 0 ? scale : 1.0;
    output.Width = static_cast<int32_t>(std::lround(output.PixelWidth / factor));
    output.Height = static_cast<int32_t>(std::lround(output.PixelHeight / factor));
    outputs.push_back(output);
  }
  return outputs;
}

std::optional<std::vector<TOutputGeometry>> AskDisplayConfig(std::string &problem) {
  const TVariant reply = CallOnSessionBus({BusName, ObjectPath, BusName, "GetCurrentState"}, nullptr,
                                          G_VARIANT_TYPE(ReplyType), CallTimeoutMs, false, problem);
  if (!reply) return std::nullopt;
  std::optional<std::vector<TOutputGeometry>> outputs = DisplayConfigOutputs(reply.get());
  // An empty list counts as a failure here, so a caller that gets a list has at least one output
  // in it.
  if (outputs && outputs->empty()) {
    problem = "it lists no monitor that is on";
    return std::nullopt;
  }
  return outputs;
}
