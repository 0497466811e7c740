#pragma once
// What an X screen tells a program that draws on it: how the pixels of a
// visual are laid out in images, and how often the monitors showing an area
// refresh (RandR).

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "xdraw/PixelPacking.h"
#include "xdraw/XcbOwned.h"

// The pace of a screen whose refresh rate is not known.
inline constexpr double UnknownRefreshRate = 60.0;

// A connection to the X display DISPLAY names, and the screen it names.
struct TXDisplay {
  TXcbConnection Connection;             // carries xcb's error when it failed
  const xcb_screen_t *Screen = nullptr;  // none when it failed (xcb refuses a screen the display lacks)
};
TXDisplay ConnectToDisplay();

// A rectangle of the screen, in the root window's pixels.
struct TXArea {
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// The layout of ZPixmap images of drawables with this visual and depth; or
// nothing, with `problem` saying why they cannot be drawn (neither TrueColor
// nor DirectColor, no image format of the depth, masks that cannot be packed).
std::optional<TPixelLayout> DrawableLayout(xcb_connection_t *connection, xcb_visualid_t visual, uint8_t depth,
                                           std::string &problem);

// Asks the server for RandR 1.5, once for a connection (the server keeps what
// a client asked for, and a later, lower request would take back what came
// with the higher). Gives the minor version of RandR 1 the server offers,
// -1 without RandR.
int UseRandr(xcb_connection_t *connection);

// The refresh rate, in Hz, of the fastest CRTC that shows part of `area` of
// the screen of `root`, from the timing of its mode; UnknownRefreshRate when
// the server has no RandR 1.3 (after UseRandr), no CRTC shows the area, or no
// mode gives a timing.
double RefreshRate(xcb_connection_t *connection, xcb_window_t root, const TXArea &area);

// A monitor as RandR 1.5 lists it: its name and its area of the screen.
struct TXMonitor {
  std::string Name;
  TXArea Area;
};

// The active monitors of the screen of `root` with a size (after UseRandr
// gave 5 or more); empty without RandR 1.5 or when the server lists none.
std::vector<TXMonitor> RandrMonitors(xcb_connection_t *connection, xcb_window_t root);
