// The outputs of an X screen; see XOutputs.h.

#include "wallpaper/x11/XOutputs.h"

#include <cstdlib>

#include "xdraw/XScreen.h"

// Monitors become outputs in the order RandR gives them, with pixel size equal to logical size,
// since X coordinates are already pixels.
std::vector<TOutputGeometry> XScreenOutputs(xcb_connection_t *connection, xcb_window_t root, bool randr,
                                            int width, int height) {
  std::vector<TOutputGeometry> outputs;
  if (randr)
    for (const TXMonitor &m : RandrMonitors(connection, root)) {
      TOutputGeometry output;
      output.Name = m.Name;
      output.X = m.Area.X;
      output.Y = m.Area.Y;
      output.Width = output.PixelWidth = m.Area.Width;
      output.Height = output.PixelHeight = m.Area.Height;
      outputs.push_back(output);
    }
  // Tested on the result rather than on `randr`, so a server with RandR that lists no monitor also
  // falls back, and the caller gets at least one output.
  if (outputs.empty()) {
    TOutputGeometry whole;
    whole.Name = "screen";
    whole.Width = whole.PixelWidth = width;
    whole.Height = whole.PixelHeight = height;
    outputs.push_back(whole);
  }
  return outputs;
}

std::optional<std::vector<TOutputGeometry>> XMonitors(std::string &problem) {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') {
    problem = "DISPLAY is not set";
    return std::nullopt;
  }
  // Owns the connection until return; `c` only borrows it, so the outputs must be built before
  // this goes out of scope.
  const TXDisplay display = ConnectToDisplay();
  xcb_connection_t *c = display.Connection.get();
  if (xcb_connection_has_error(c)) {
    problem = std::string("cannot connect to the X display \"") + name + "\"";
    return std::nullopt;
  }
  if (display.Screen == nullptr) {
    problem = std::string("the X display \"") + name + "\" has no such screen";
    return std::nullopt;
  }
  // Monitor lists need RandR 1.5: a minor version of 4, or -1 for none, gives the single
  // whole-screen output.
  return XScreenOutputs(c, display.Screen->root, UseRandr(c) >= 5, display.Screen->width_in_pixels,
                        display.Screen->height_in_pixels);
}
