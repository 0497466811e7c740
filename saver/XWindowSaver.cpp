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
#include <utility>

#include "synthesis/FrameBlend.h"
#include "xdraw/FadePace.h"
#include "xdraw/PixelBuffer.h"
#include "xdraw/XFrame.h"
#include "xdraw/XScreen.h"
#include "xdraw/XcbOwned.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr uint8_t EventTypeMask = 0x7F;  // without the "sent by a client" bit
constexpr int ExitEnded = 0;
constexpr int ExitFailed = 1;

std::string Hex(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

// A picture fades in over the one before (--fade) in frames paced at the
// refresh rate of the monitors that show the window (TFadePace), each
// blending the two pictures by the time passed.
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
  void ShowNewPicture();
  void StartFade();
  void FadeFrame();
  void SendRows(int top, int bottom);
  TClock::time_point NextWake() const;
  // The exit status when the event ends the program.
  std::optional<int> Handle(const xcb_generic_event_t &event);

  const TSaverOptions &Options;
  TPictureMaker &Maker;
  TXcbConnection Connection;
  const xcb_screen_t *Screen = nullptr;
  xcb_window_t Window = 0;
  xcb_gcontext_t Context = 0;
  std::unique_ptr<TXFrame> Frame;
  int Width = 0, Height = 0;
  TPixelBuffer Shown;  // the picture the window shows, 0x00RRGGBB
  int NewWidth = 0, NewHeight = 0;
  int DirtyTop = 0, DirtyBottom = 0;  // rows to send again after an expose
  TClock::time_point NextPicture;
  // While a picture fades in: the picture, the fade's start and the next
  // frame's time. Shown keeps the one before until the fade ends.
  TPixelBuffer Incoming;
  bool Fading = false;
  TFadePace Pace;
};

void TXWindowSaver::Connect() {
  TXDisplay display = ConnectToDisplay();
  Connection = std::move(display.Connection);
  Screen = display.Screen;
  if (Screen == nullptr) {
    const char *name = std::getenv("DISPLAY");
    throw TUsageError("cannot open display \"" + std::string(name ? name : "") + "\"");
  }
}

void TXWindowSaver::UseWindow() {
  xcb_connection_t *c = Connection.get();
  Window = Options.Target == TSaverTarget::RootWindow ? Screen->root : Options.WindowId;
  const std::string name = "window " + Hex(Window);
  const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(c, Window);
  const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, Window);
  xcb_generic_error_t *error = nullptr;
  TXcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, attributesCookie, &error));
  TXcbReply<xcb_generic_error_t> attributesError(error);
  error = nullptr;
  TXcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, &error));
  TXcbReply<xcb_generic_error_t> geometryError(error);
  if (!attributes || !geometry) throw TUsageError(name + " does not exist");
  if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) throw TUsageError(name + " is input-only");

  std::string problem;
  const std::optional<TPixelLayout> layout = DrawableLayout(c, attributes->visual, geometry->depth, problem);
  if (!layout) throw TUsageError(name + " has " + problem);

  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE;
  TXcbReply<xcb_generic_error_t> selectError(
      xcb_request_check(c, xcb_change_window_attributes_checked(c, Window, XCB_CW_EVENT_MASK, &events)));
  if (selectError) throw TUsageError(name + " does not exist");
  Context = xcb_generate_id(c);
  xcb_create_gc(c, Context, Window, 0, nullptr);
  NewWidth = geometry->width;
  NewHeight = geometry->height;
  Frame = std::make_unique<TXFrame>(c, *layout, geometry->depth);
  if (Options.Fade > 0) {
    // The monitors that show the window's place on the screen set the pace.
    TXcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, Window, Screen->root, 0, 0), nullptr));
    const TXArea area{place ? place->dst_x : 0, place ? place->dst_y : 0, geometry->width, geometry->height};
    UseRandr(c);
    Pace = TFadePace(c, Screen->root, area);
  }
}

// A picture of a new size replaces the one shown at once; one of the same
// size fades in over it when --fade asks.
void TXWindowSaver::ShowNewPicture() {
  const bool resized = NewWidth != Width || NewHeight != Height || Shown.Data() == nullptr;
  Width = NewWidth;
  Height = NewHeight;
  const size_t count = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  Fading = false;
  if (Options.Fade > 0 && !resized) {
    Incoming.Allocate(count);
    Maker.Next(Width, Height, Incoming.Data());
    if (Options.ShowFrameTime) DrawFrameTime(Incoming.Data(), Width, Height, Maker.LastMilliseconds());
    StartFade();
    return;
  }
  Incoming.Release();
  if (resized) Shown.Allocate(count);
  Maker.Next(Width, Height, Shown.Data());
  if (Options.ShowFrameTime) DrawFrameTime(Shown.Data(), Width, Height, Maker.LastMilliseconds());
  SendRows(0, Height);
  DirtyTop = DirtyBottom = 0;
  xcb_flush(Connection.get());
  NextPicture = TClock::now() + std::chrono::seconds(Options.Duration);
}

void TXWindowSaver::StartFade() {
  Fading = true;
  Pace.Begin(TClock::now());
}

void TXWindowSaver::FadeFrame() {
  const TClock::time_point now = TClock::now();
  const uint32_t weight = FadeWeight(Pace.Seconds(now) / Options.Fade);
  if (weight >= FadeSteps) {
    // The new picture in full: it is the one shown from now on.
    std::swap(Shown, Incoming);
    Incoming.Release();
    Fading = false;
    SendRows(0, Height);
    DirtyTop = DirtyBottom = 0;
    xcb_flush(Connection.get());
    NextPicture = TClock::now() + std::chrono::seconds(Options.Duration);
    return;
  }
  const uint32_t *older = Shown.Data(), *newer = Incoming.Data();
  const auto stride = static_cast<size_t>(Width);
  Frame->Draw(Window, Context, Width, 0, Height, TXPlace{}, [&](uint32_t *rows, int top, int count) {
    const size_t first = stride * static_cast<size_t>(top);
    BlendFrames(older + first, newer + first, rows, stride * static_cast<size_t>(count), weight);
  });
  xcb_flush(Connection.get());
  Pace.Drawn(TClock::now());
}

void TXWindowSaver::SendRows(int top, int bottom) {
  Frame->Draw(Window, Context, Shown.Data(), Width, top, bottom, TXPlace{});
}

TClock::time_point TXWindowSaver::NextWake() const { return Fading ? Pace.Next() : NextPicture; }

std::optional<int> TXWindowSaver::Handle(const xcb_generic_event_t &event) {
  switch (event.response_type & EventTypeMask) {
    case 0: {
      const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
      // The window went away between two requests: that ends the program as
      // its destruction does.
      if ((error.error_code == XCB_WINDOW || error.error_code == XCB_DRAWABLE) && error.resource_id == Window)
        return ExitEnded;
      std::cerr << SaverProgramName << ": X error " << int{error.error_code} << " on request "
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
    if (stopSignals.Take() != 0) return ExitEnded;
    while (TXcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)})
      if (const std::optional<int> status = Handle(*event)) return *status;
    if (xcb_connection_has_error(c)) {
      std::cerr << SaverProgramName << ": the connection to the X server was lost\n";
      return ExitFailed;
    }
    if (NewWidth != Width || NewHeight != Height || (!Fading && TClock::now() >= NextPicture)) {
      ShowNewPicture();
      continue;
    }
    if (Fading && TClock::now() >= Pace.Next()) FadeFrame();
    // While a fade runs, its next frame sends every row anyway.
    if (DirtyTop < DirtyBottom && !Fading) {
      SendRows(DirtyTop, DirtyBottom);
      DirtyTop = DirtyBottom = 0;
    }
    xcb_flush(c);
    // Events that came while the rows went out wait in the connection's
    // queue, where the descriptor does not show them.
    if (TXcbReply<xcb_generic_event_t> queued{xcb_poll_for_queued_event(c)}) {
      if (const std::optional<int> status = Handle(*queued)) return *status;
      continue;
    }

    // Sleeps until an event, a signal, or the next picture's or fade frame's time.
    pollfd watched[] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stopSignals.Descriptor(), POLLIN, 0}};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(NextWake() - TClock::now()).count();
    if (poll(watched, 2, static_cast<int>(std::max<decltype(wait)>(0, wait))) < 0 && errno != EINTR) {
      std::cerr << SaverProgramName << ": cannot wait for events\n";
      return ExitFailed;
    }
  }
}

}  // namespace

int RunOnXWindow(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals) {
  TXWindowSaver saver(options, maker);
  return saver.Run(stopSignals);
}
