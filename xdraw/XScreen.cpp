/*
 * Gathers what a drawing program needs to know from the X server: a connection with its screen,
 * the pixel layout of a visual, and, through RandR, the refresh rate of an area and the list of
 * monitors. The functions share nothing but the connection, and UseRandr must have announced the
 * client's version before RefreshRate or RandrMonitors is called. Where a list needs one request
 * per item, all the requests go out before the first reply is awaited, which costs about one round
 * trip instead of one per item. A failed query ends in a fallback value or an empty result.
 */
#include "xdraw/XScreen.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "xdraw/XcbOwned.h"

namespace {

// The RandR asked for: 1.5, with monitors.
constexpr uint32_t RandrMajor = 1, RandrMinor = 5;

// Searches the visuals of every screen, not only the default one. The result points into the
// connection's setup data, so it is not to be freed and is valid only while the connection is
// open.
const xcb_visualtype_t *FindVisual(xcb_connection_t *c, xcb_visualid_t id) {
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == id) return v.data;
  return nullptr;
}

// Frames a second of a mode: its dot clock over the pixels of a whole frame,
// blanking included; 0 when the mode gives no timing.
double ModeRate(const xcb_randr_mode_info_t &mode) {
  // A double, so that halving an odd count keeps its half line: 74250000 Hz over 2200 x 1125
  // interlaced is 74250000 / (2200 * 562.5) = 60, which counts fields.
  double lines = mode.vtotal;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
  if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
  if (mode.dot_clock == 0 || mode.htotal == 0 || lines <= 0) return 0;
  return mode.dot_clock / (mode.htotal * lines);
}

// Strict comparisons, so rectangles that only share an edge do not overlap: an area 1920 wide at 0
// misses a CRTC that starts at x = 1920.
bool Overlap(const TXArea &a, int x, int y, int width, int height) {
  return a.X < x + width && x < a.X + a.Width && a.Y < y + height && y < a.Y + a.Height;
}

}  // namespace

TXDisplay ConnectToDisplay() {
  TXDisplay display;
  int number = 0;
  display.Connection.reset(xcb_connect(nullptr, &number));
  // xcb_connect gives a connection object even on failure, which still has to be disconnected, so
  // display owns it before this test.
  if (xcb_connection_has_error(display.Connection.get())) return display;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display.Connection.get()));
  for (int i = 0; i < number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem > 0) display.Screen = screens.data;
  return display;
}

std::optional<TPixelLayout> DrawableLayout(xcb_connection_t *connection, xcb_visualid_t visualId,
                                           uint8_t depth, std::string &problem) {
  const xcb_visualtype_t *visual = FindVisual(connection, visualId);
  if (visual == nullptr ||
      (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
    problem = "neither a TrueColor nor a DirectColor visual";
    return std::nullopt;
  }
  const xcb_setup_t *setup = xcb_get_setup(connection);
  TPixelLayout layout;
  bool formatFound = false;
  // The depth alone does not give a pixel's size in memory: depth 24 is commonly stored in 32
  // bits.
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == depth) {
      layout.BitsPerPixel = f.data->bits_per_pixel;
      layout.ScanlinePad = f.data->scanline_pad;
      formatFound = true;
    }
  if (!formatFound) {
    problem = "an image format not supported: no image format of its depth";
    return std::nullopt;
  }
  layout.RedMask = visual->red_mask;
  layout.GreenMask = visual->green_mask;
  layout.BlueMask = visual->blue_mask;
  // This call is handed the layout as filled so far, so it stays after the pixel size and the
  // colour masks.
  layout.AlphaMask = AlphaMaskFor(layout, depth);
  layout.MostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const std::string unpackable = LayoutProblem(layout);
  if (!unpackable.empty()) {
    problem = "an image format not supported: " + unpackable;
    return std::nullopt;
  }
  return layout;
}

int UseRandr(xcb_connection_t *connection) {
  // xcb caches this answer and owns it, so it is not wrapped for freeing; the version reply below
  // is the caller's to free.
  const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return -1;
  TXcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
      connection, xcb_randr_query_version(connection, RandrMajor, RandrMinor), nullptr));
  if (!version || version->major_version != RandrMajor) return -1;
  return static_cast<int>(version->minor_version);
}

double RefreshRate(xcb_connection_t *connection, xcb_window_t root, const TXArea &area) {
  const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || !randr->present) return UnknownRefreshRate;
  // GetScreenResourcesCurrent came with RandR 1.3; a server without it refuses.
  TXcbReply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(
          connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
  if (!resources) return UnknownRefreshRate;

  // These arrays, like the modes below, lie inside the reply, so resources must outlive the loops.
  const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
  for (int i = 0; i < crtcCount; ++i)
    cookies.push_back(xcb_randr_get_crtc_info(connection, crtcs[i], resources->config_timestamp));
  const xcb_randr_mode_info_t *modes = xcb_randr_get_screen_resources_current_modes(resources.get());
  const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
  double fastest = 0;
  for (const xcb_randr_get_crtc_info_cookie_t cookie : cookies) {
    // The reply is taken before the CRTC can be skipped, so that none stays queued in the
    // connection.
    TXcbReply<xcb_randr_get_crtc_info_reply_t> crtc(
        xcb_randr_get_crtc_info_reply(connection, cookie, nullptr));
    if (!crtc || crtc->mode == XCB_NONE || !Overlap(area, crtc->x, crtc->y, crtc->width, crtc->height))
      continue;
    for (int m = 0; m < modeCount; ++m)
      if (modes[m].id == crtc->mode) fastest = std::max(fastest, ModeRate(modes[m]));
  }
  // An area across a 60 Hz and a 144 Hz CRTC gives 144.
  return fastest > 0 ? fastest : UnknownRefreshRate;
}

std::vector<TXMonitor> RandrMonitors(xcb_connection_t *connection, xcb_window_t root) {
  std::vector<TXMonitor> monitors;
  TXcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) return monitors;
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t &m = *it.data;
    // Skipped before either list grows, which keeps names[i] the request for monitors[i].
    if (m.width == 0 || m.height == 0) continue;
    monitors.push_back({std::string(), TXArea{m.x, m.y, m.width, m.height}});
    names.push_back(xcb_get_atom_name(connection, m.name));
  }
  for (size_t i = 0; i < monitors.size(); ++i) {
    TXcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection, names[i], nullptr));
    // The name in the reply has no terminating zero, hence the explicit length. The fallback
    // counts the monitors kept, from 1.
    monitors[i].Name = name ? std::string(xcb_get_atom_name_name(name.get()),
                                          static_cast<size_t>(xcb_get_atom_name_name_length(name.get())))
                            : "monitor-" + std::to_string(i + 1);
  }
  return monitors;
}
