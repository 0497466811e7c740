#include "saver/XWindowSaver.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "saver/PixelPacking.h"
#include "saver/XFrame.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr char ProgramName[] = "chromulet-saver";
constexpr uint8_t EventTypeMask = 0x7F;  // without the "sent by a client" bit
constexpr int ExitEnded = 0;
constexpr int ExitFailed = 1;

struct TFree {
  void operator()(void *p) const { std::free(p); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFree>;

struct TDisconnect {
  void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

class TXWindowSaver {
 public:
  TXWindowSaver(const TSaverOptions &options, TPictureMaker &maker) : Options(options), Maker(maker) {
    Connect();
    UseWindow();
  }

  int Run(TSignalWatch &stopSignals);

 private:
  void Connect();
  void UseWindow();
  const xcb_visualtype_t *FindVisual(xcb_visualid_t id) const;
  void ShowNewPicture();
  void SendRows(int top, int bottom);
  // The exit status when the event ends the program.
  std::optional<int> Handle(const xcb_generic_event_t &event);

  const TSaverOptions &Options;
  TPictureMaker &Maker;
  std::unique_ptr<xcb_connection_t, TDisconnect> Connection;
  const xcb_screen_t *Screen = nullptr;
  xcb_window_t Window = 0;
  xcb_gcontext_t Context = 0;
  uint8_t Depth = 0;
  TPixelLayout Layout;
  int Width = 0, Height = 0;
  std::unique_ptr<TXFrame> Frame;  // the one frame buffer, packed for the server once shown
  int NewWidth = 0, NewHeight = 0;
  int DirtyTop = 0, DirtyBottom = 0;  // rows to send again after an expose
  TClock::time_point NextPicture;
};

void TXWindowSaver::Connect() {
  int screenNumber = 0;
  Connection.reset(xcb_connect(nullptr, &screenNumber));
  if (xcb_connection_has_error(Connection.get())) {
    const char *display = std::getenv("DISPLAY");
    throw TUsageError("cannot open display \"" + std::string(display ? display : "") + "\"");
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(Connection.get()));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  Screen = screens.data;
}

const xcb_visualtype_t *TXWindowSaver::FindVisual(xcb_visualid_t id) const {
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(Connection.get())); s.rem;
       xcb_screen_next(&s))
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == id) return v.data;
  return nullptr;
}

void TXWindowSaver::UseWindow() {
  xcb_connection_t *c = Connection.get();
  Window = Options.Target == TSaverTarget::RootWindow ? Screen->root : Options.WindowId;
  const std::string name = "window " + Hex(Window);
  const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(c, Window);
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, Window);
  xcb_generic_error_t *error = nullptr;
  TOwned<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, attributesCookie, &error));
  TOwned<xcb_generic_error_t> attributesError(error);
  error = nullptr;
  TOwned<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
  TOwned<xcb_generic_error_t> geometryError(error);
  if (!attributes || !geometry) throw TUsageError(name + " does not exist");
  if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) throw TUsageError(name + " is input-only");

  const xcb_visualtype_t *visual = FindVisual(attributes->visual);
  if (visual == nullptr ||
      (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
    throw TUsageError(name + " has neither a TrueColor nor a DirectColor visual");
  Depth = geometry->depth;
  const xcb_setup_t *setup = xcb_get_setup(c);
  bool formatFound = false;
  for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == Depth) {
      Layout.BitsPerPixel = f.data->bits_per_pixel;
      Layout.ScanlinePad = f.data->scanline_pad;
      formatFound = true;
    }
  Layout.RedMask = visual->red_mask;
  Layout.GreenMask = visual->green_mask;
  Layout.BlueMask = visual->blue_mask;
  Layout.AlphaMask = AlphaMaskFor(Layout, Depth);
  Layout.MostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const std::string problem = formatFound ? LayoutProblem(Layout) : "no image format of its depth";
  if (!problem.empty()) throw TUsageError(name + " has an image format not supported: " + problem);

  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
  TOwned<xcb_generic_error_t> selectError(
      xcb_request_check(c, xcb_change_window_attributes_checked(c, Window, XCB_CW_EVENT_MASK, &events)));
  if (selectError) throw TUsageError(name + " does not exist");
  Context = xcb_generate_id(c);
  xcb_create_gc(c, Context, Window, 0, nullptr);
  NewWidth = geometry->width;
  NewHeight = geometry->height;
  Frame = std::make_unique<TXFrame>(c);
}

void TXWindowSaver::ShowNewPicture() {
  if (NewWidth != Width || NewHeight != Height || Frame->Data() == nullptr) {
    Width = NewWidth;
    Height = NewHeight;
    // Room for the 0x00RRGGBB pixels; packed rows are never longer.
    Frame->Allocate(static_cast<size_t>(Width) * static_cast<size_t>(Height) * sizeof(uint32_t));
  }
  uint32_t *pixels = Frame->Data();
  Maker.Next(Width, Height, pixels);
  if (Options.ShowFrameTime) DrawFrameTime(pixels, Width, Height, Maker.LastMilliseconds());
  PackPixels(Layout, pixels, Width, Height);
  SendRows(0, Height);
  DirtyTop = DirtyBottom = 0;
  xcb_flush(Connection.get());
  NextPicture = TClock::now() + std::chrono::seconds(Options.Duration);
}

void TXWindowSaver::SendRows(int top, int bottom) {
  Frame->Send(Window, Context, Depth, Width, top, bottom, PackedStride(Layout, Width));
}

std::optional<int> TXWindowSaver::Handle(const xcb_generic_event_t &event) {
  switch (event.response_type & EventTypeMask) {
    case 0: {
      const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
      // The window went away between two requests: that ends the program as
      // its destruction does.
      if ((error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE) && error.resource_id == Window)
        return ExitEnded;
      std::cerr << ProgramName << ": X error " << int{error.error_code} << " on request "
                << int{error.major_code} << "\n";
      return ExitFailed;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto &configure = reinterpret_cast<const xcb_configure_notify_event_t &>(event);
      if (configure.window == Window) {
        NewWidth = configure.width;
        NewHeight = configure.height;
      }
      break;
    }
    case XCB_EXPOSE: {
      const auto &expose = reinterpret_cast<const xcb_expose_event_t &>(event);
      if (expose.window != Window) break;
      const int top = expose.y, bottom = std::min<int>(Height, expose.y + expose.height);
      if (DirtyTop == DirtyBottom) {
        DirtyTop = top;
        DirtyBottom = bottom;
      } else {
        DirtyTop = std::min(DirtyTop, top);
        DirtyBottom = std::max(DirtyBottom, bottom);
      }
      break;
    }
    case XCB_DESTROY_NOTIFY:
      if (reinterpret_cast<const xcb_destroy_notify_event_t &>(event).window == Window) return ExitEnded;
      break;
    default:
      break;
  }
  return std::nullopt;
}

int TXWindowSaver::Run(TSignalWatch &stopSignals) {
  xcb_connection_t *c = Connection.get();
  ShowNewPicture();
  for (;;) {
    while (TOwned<xcb_generic_event_t> event{xcb_poll_for_event(c)})
      if (const std::optional<int> status = Handle(*event)) return *status;
    if (xcb_connection_has_error(c)) {
      std::cerr << ProgramName << ": the connection to the X server was lost\n";
      return ExitFailed;
    }
    if (NewWidth != Width || NewHeight != Height || TClock::now() >= NextPicture) {
      ShowNewPicture();
      continue;
    }
    if (DirtyTop < DirtyBottom) {
      SendRows(DirtyTop, DirtyBottom);
      DirtyTop = DirtyBottom = 0;
    }
    xcb_flush(c);

    // Sleeps until an event, a signal or the next picture's time.
    pollfd watched[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stopSignals.Descriptor(), POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(NextPicture - TClock::now()).count();
    if (poll(watched, 2, static_cast<int>(std::max<decltype(wait)>(0, wait))) < 0 && errno != EINTR) {
      std::cerr << ProgramName << ": cannot wait for events\n";
      return ExitFailed;
    }
    if (stopSignals.Take() != 0) return ExitEnded;
  }
}

}  // namespace

int RunOnXWindow(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals) {
  TXWindowSaver saver(options, maker);
  return saver.Run(stopSignals);
}
