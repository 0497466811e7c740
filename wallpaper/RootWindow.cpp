// The X back end ("x11"): the pictures on the root window of an X display
// whose session has no desktop program of its own drawing there (openbox,
// i3, bspwm...).
//
// Every RandR monitor is an output, at one pixel per logical unit; a screen
// without RandR monitors is one output of its whole size, named "screen".
// The server says when monitors come, go or change (a ConfigureNotify of the
// root window, RandR's notifications), and their pictures are made anew.
//
// The picture stays the root's background the way other X programs read it:
// a pixmap of the root's size and depth, the root's background pixmap and
// named by the root's properties _XROOTPMAP_ID and ESETROOT_PMAP_ID. The
// pixmap is made on a connection of its own whose close-down mode is
// RetainPermanent, then that connection is closed: the server keeps the
// pixmap after the program ends, until the next program that sets a
// background frees it by KillClient of the pixmap named by ESETROOT_PMAP_ID.
// This back end does the same with the pixmap before its own, so that the
// server holds one pixmap for the background however many pictures come.
//
// A fade draws its frames straight onto the root window, each monitor's at
// the pace of its refresh rate (its own timer, among the descriptors only
// while a fade runs); only the final picture goes into a retained pixmap.
// Between pictures nothing wakes the program.

#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "synthesis/FrameBlend.h"
#include "wallpaper/Backend.h"
#include "wallpaper/XOutputs.h"
#include "xdraw/PixelBuffer.h"
#include "xdraw/XFrame.h"
#include "xdraw/XScreen.h"
#include "xdraw/XcbOwned.h"

namespace {

using TClock = std::chrono::steady_clock;
using TSeconds = std::chrono::duration<double>;

constexpr char DriverName[] = "x11";
constexpr char ProgramName[] = "chromulet-wallpaper";
constexpr uint8_t EventTypeMask = 0x7F;  // without the "sent by a client" bit
// Monitors came with RandR 1.5.
constexpr int MonitorsRandrMinor = 5;
// The weight of no frame: the next frame is drawn whatever its weight.
constexpr uint32_t NoFrameDrawn = FadeSteps + 1;

using TConnection = TXcbConnection;

// Waits until the server has handled every request sent so far.
void Sync(xcb_connection_t *c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

size_t PixelCount(const TOutputGeometry &g) {
  return static_cast<size_t>(g.PixelWidth) * static_cast<size_t>(g.PixelHeight);
}

bool SameGeometry(const TOutputGeometry &a, const TOutputGeometry &b) {
  return a.Name == b.Name && a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

// One monitor and what it shows.
struct TMonitor {
  TOutputGeometry Geometry;
  TClock::duration FramePeriod{};
  TPicture Picture;    // the picture shown
  TPixelBuffer Shown;  // its pixels, 0x00RRGGBB
  // While a picture fades in: the picture, its pixels, the weight of the
  // frame on the screen now and the time of the next.
  bool Fading = false;
  TPicture Incoming;
  TPixelBuffer IncomingPixels;
  uint32_t Weight = NoFrameDrawn;
  TClock::time_point NextFrame;
};

class TRootWindow final : public TBackend {
 public:
  TRootWindow(TPictureMaker &pictures, const TBackendSettings &settings);
  ~TRootWindow() override;
  TRootWindow(const TRootWindow &) = delete;
  TRootWindow &operator=(const TRootWindow &) = delete;

  std::vector<int> Descriptors() override;
  void BeforeWait() override;
  void AfterWait(bool readable) override;
  void NextPictures() override;

 private:
  void Connect();
  xcb_atom_t Atom(const char *name);
  std::vector<TOutputGeometry> ReadLayout();
  void UpdateLayout();
  void Handle(const xcb_generic_event_t &event);
  void TakeEvents(bool read);
  void CheckConnection();

  TClock::duration FramePeriod(const TOutputGeometry &geometry);
  void Render(const TPicture &picture, TPixelBuffer &pixels);
  bool AnyFading() const;
  void FadeStep();
  void EndFade();
  void ScheduleFrame();

  void KeepBackground();
  xcb_pixmap_t RetainedPixmap();
  void InstallBackground(xcb_pixmap_t pixmap);

  TPictureMaker &Pictures;
  TBackendSettings Settings;
  std::string DisplayName;
  TConnection Connection;
  const xcb_screen_t *Screen = nullptr;
  xcb_window_t Root = 0;
  bool HasMonitors = false;
  uint8_t RandrEvents = 0;  // the first event number of RandR, 0 without it
  xcb_atom_t RootPixmapAtom = XCB_NONE, SetRootPixmapAtom = XCB_NONE;
  xcb_gcontext_t Context = 0;
  std::unique_ptr<TXFrame> Frame;
  int RootWidth = 0, RootHeight = 0;
  std::vector<TMonitor> Monitors;
  bool LayoutChanged = false;
  int Timer = -1;  // the fade's frames
  TClock::time_point FadeStart;
};

TRootWindow::TRootWindow(TPictureMaker &pictures, const TBackendSettings &settings)
    : Pictures(pictures), Settings(settings) {
  Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (Timer < 0) throw std::system_error(errno, std::generic_category(), "cannot make a timer");
  Connect();
  UpdateLayout();
}

// A fade under way ends on its new picture: that is the one kept.
TRootWindow::~TRootWindow() {
  try {
    if (AnyFading() && !xcb_connection_has_error(Connection.get())) EndFade();
  } catch (const std::exception &) {
    // The program ends anyway; the background keeps the picture before.
  }
  close(Timer);
}

void TRootWindow::Connect() {
  const char *display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') throw TBackendError("no X display: DISPLAY is not set");
  DisplayName = display;
  TXDisplay connected = ConnectToDisplay();
  Connection = std::move(connected.Connection);
  xcb_connection_t *c = Connection.get();
  if (xcb_connection_has_error(c))
    throw TBackendError("cannot connect to the X display \"" + DisplayName + "\" named by DISPLAY");
  if (connected.Screen == nullptr)
    throw TBackendError("the X display \"" + DisplayName + "\" named by DISPLAY has no such screen");
  Screen = connected.Screen;
  Root = Screen->root;

  std::string problem;
  const std::optional<TPixelLayout> layout =
      DrawableLayout(c, Screen->root_visual, Screen->root_depth, problem);
  if (!layout) throw TBackendError("the root window of the X display \"" + DisplayName + "\" has " + problem);
  Frame = std::make_unique<TXFrame>(c, *layout, Screen->root_depth);

  HasMonitors = UseRandr(c) >= MonitorsRandrMinor;
  if (HasMonitors) {
    RandrEvents = xcb_get_extension_data(c, &xcb_randr_id)->first_event;
    xcb_randr_select_input(c, Root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  }
  // The root's ConfigureNotify comes with a change of its size, and of the
  // monitors too (which RandR itself does not notify).
  const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c, Root, XCB_CW_EVENT_MASK, &events);
  RootPixmapAtom = Atom("_XROOTPMAP_ID");
  SetRootPixmapAtom = Atom("ESETROOT_PMAP_ID");
  Context = xcb_generate_id(c);
  const uint32_t values[] = {Screen->black_pixel, 0};  // the foreground fills what no monitor shows
  xcb_create_gc(c, Context, Root, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
}

xcb_atom_t TRootWindow::Atom(const char *name) {
  xcb_connection_t *c = Connection.get();
  TXcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name), nullptr));
  CheckConnection();
  return reply ? reply->atom : XCB_NONE;
}

void TRootWindow::CheckConnection() {
  if (xcb_connection_has_error(Connection.get()))
    throw TBackendError("lost the X display \"" + DisplayName + "\"");
}

// The monitors as RandR lists them, and the root's size.
std::vector<TOutputGeometry> TRootWindow::ReadLayout() {
  xcb_connection_t *c = Connection.get();
  TXcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, Root), nullptr));
  CheckConnection();
  if (root) {
    RootWidth = root->width;
    RootHeight = root->height;
  }
  std::vector<TOutputGeometry> outputs = XScreenOutputs(c, Root, HasMonitors, RootWidth, RootHeight);
  CheckConnection();
  return outputs;
}

// The time between two frames of a fade on a monitor: its refresh period.
TClock::duration TRootWindow::FramePeriod(const TOutputGeometry &g) {
  const double rate = RefreshRate(Connection.get(), Root, TXArea{g.X, g.Y, g.Width, g.Height});
  return std::chrono::duration_cast<TClock::duration>(TSeconds(1.0 / rate));
}

void TRootWindow::Render(const TPicture &picture, TPixelBuffer &pixels) {
  const size_t count = static_cast<size_t>(picture.Width) * static_cast<size_t>(picture.Height);
  if (pixels.Data() == nullptr || pixels.Count() != count) pixels.Allocate(count);
  RenderPicture(picture, pixels.Data());
}

// A monitor that appears gets the next picture, one whose size changes its
// picture again at the new size (the one fading in, if any), one that only
// moves keeps its picture; spanning, any change of the layout gives every
// monitor its part of the next picture. These replace what was shown at
// once. The background is then made anew for the new layout.
void TRootWindow::UpdateLayout() {
  LayoutChanged = false;
  const int oldWidth = RootWidth, oldHeight = RootHeight;
  const std::vector<TOutputGeometry> layout = ReadLayout();
  bool changed = oldWidth != RootWidth || oldHeight != RootHeight || layout.size() != Monitors.size();
  for (size_t i = 0; i < layout.size() && !changed; ++i)
    changed = !SameGeometry(layout[i], Monitors[i].Geometry);
  if (!changed) {
    // The same monitors; their modes, and so their pace, may have changed.
    for (TMonitor &m : Monitors) m.FramePeriod = FramePeriod(m.Geometry);
    return;
  }

  std::vector<TMonitor> monitors(layout.size());
  std::vector<size_t> fresh;    // the monitors that get the next pictures
  std::vector<size_t> redrawn;  // and those whose picture is drawn again
  for (size_t i = 0; i < layout.size(); ++i) {
    TMonitor &m = monitors[i];
    m.Geometry = layout[i];
    m.FramePeriod = FramePeriod(m.Geometry);
    if (Pictures.Spanning()) {
      fresh.push_back(i);
      continue;
    }
    const auto before = std::find_if(Monitors.begin(), Monitors.end(), [&](const TMonitor &old) {
      return old.Geometry.Name == m.Geometry.Name;
    });
    if (before == Monitors.end()) {
      fresh.push_back(i);
    } else if (before->Geometry.PixelWidth == m.Geometry.PixelWidth &&
               before->Geometry.PixelHeight == m.Geometry.PixelHeight) {
      // Moved, or not changed at all: the same picture, its fade going on.
      const TOutputGeometry geometry = m.Geometry;
      const TClock::duration period = m.FramePeriod;
      m = std::move(*before);
      m.Geometry = geometry;
      m.FramePeriod = period;
      m.Weight = NoFrameDrawn;
    } else {
      m.Picture = Pictures.Again(before->Fading ? before->Incoming : before->Picture, m.Geometry);
      Render(m.Picture, m.Shown);
      redrawn.push_back(i);
    }
  }
  if (!fresh.empty()) {
    std::vector<TOutputGeometry> outputs;
    for (const size_t i : fresh) outputs.push_back(monitors[i].Geometry);
    const std::vector<TPicture> pictures = Pictures.Next(outputs);
    for (size_t k = 0; k < fresh.size(); ++k) {
      TMonitor &m = monitors[fresh[k]];
      m.Picture = pictures[k];
      Render(m.Picture, m.Shown);
    }
  }
  Monitors = std::move(monitors);
  KeepBackground();
  for (const size_t i : fresh) Pictures.Record(Monitors[i].Picture);
  for (const size_t i : redrawn) Pictures.Record(Monitors[i].Picture);
  ScheduleFrame();
}

void TRootWindow::Handle(const xcb_generic_event_t &event) {
  const uint8_t type = event.response_type & EventTypeMask;
  // An error of a request whose reply nobody waits for (a pixmap another
  // program freed meanwhile) is told and changes nothing of what follows.
  if (type == 0) {
    const auto &error = reinterpret_cast<const xcb_generic_error_t &>(event);
    std::cerr << ProgramName << ": X error " << int{error.error_code} << " on request "
              << int{error.major_code} << "." << error.minor_code << "\n";
    return;
  }
  if (type == XCB_CONFIGURE_NOTIFY) {
    LayoutChanged =
        LayoutChanged || reinterpret_cast<const xcb_configure_notify_event_t &>(event).window == Root;
  } else if (RandrEvents != 0 && (type == RandrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                  type == RandrEvents + XCB_RANDR_NOTIFY)) {
    LayoutChanged = true;
  }
}

// Handles the events that came: read from the connection, or only those
// already read into its queue (while waiting for a reply).
void TRootWindow::TakeEvents(bool read) {
  xcb_connection_t *c = Connection.get();
  for (;;) {
    while (TXcbReply<xcb_generic_event_t> event{read ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)})
      Handle(*event);
    CheckConnection();
    if (!LayoutChanged) return;
    UpdateLayout();
    // Its requests may have queued more events.
    read = false;
  }
}

std::vector<int> TRootWindow::Descriptors() {
  std::vector<int> descriptors = {xcb_get_file_descriptor(Connection.get())};
  if (AnyFading()) descriptors.push_back(Timer);
  return descriptors;
}

void TRootWindow::BeforeWait() {
  TakeEvents(false);
  xcb_flush(Connection.get());
  CheckConnection();
}

void TRootWindow::AfterWait(bool readable) {
  if (readable) TakeEvents(true);
  CheckConnection();
  if (!AnyFading()) return;
  // The timer's count is of no use: the clock says which frames are due.
  uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t taken = read(Timer, &expirations, sizeof expirations);
  FadeStep();
}

bool TRootWindow::AnyFading() const {
  return std::any_of(Monitors.begin(), Monitors.end(), [](const TMonitor &m) { return m.Fading; });
}

void TRootWindow::NextPictures() {
  if (Monitors.empty()) return;
  // A fade under way starts the next from what the screen shows now.
  for (TMonitor &m : Monitors)
    if (m.Fading && m.Weight <= FadeSteps)
      BlendFrames(m.Shown.Data(), m.IncomingPixels.Data(), m.Shown.Data(), PixelCount(m.Geometry), m.Weight);
  std::vector<TOutputGeometry> outputs;
  for (const TMonitor &m : Monitors) outputs.push_back(m.Geometry);
  const std::vector<TPicture> pictures = Pictures.Next(outputs);
  for (size_t i = 0; i < Monitors.size(); ++i) {
    TMonitor &m = Monitors[i];
    m.Incoming = pictures[i];
    Render(m.Incoming, m.IncomingPixels);
    m.Fading = true;
    m.Weight = NoFrameDrawn;
  }
  if (Settings.FadeSeconds <= 0) {
    EndFade();
    return;
  }
  FadeStart = TClock::now();
  for (TMonitor &m : Monitors) m.NextFrame = FadeStart + m.FramePeriod;
  ScheduleFrame();
}

// The frames due now: each monitor's at its own pace, all at the weight of
// the time passed since the fade began.
void TRootWindow::FadeStep() {
  const TClock::time_point now = TClock::now();
  const uint32_t weight = FadeWeight(TSeconds(now - FadeStart).count() / Settings.FadeSeconds);
  if (weight >= FadeSteps) {
    EndFade();
    return;
  }
  for (TMonitor &m : Monitors) {
    if (!m.Fading || now < m.NextFrame) continue;
    if (weight != m.Weight) {
      const uint32_t *older = m.Shown.Data(), *newer = m.IncomingPixels.Data();
      const auto width = static_cast<size_t>(m.Geometry.PixelWidth);
      Frame->Draw(Root, Context, m.Geometry.PixelWidth, 0, m.Geometry.PixelHeight,
                  TXPlace{m.Geometry.X, m.Geometry.Y}, [&](uint32_t *rows, int top, int count) {
                    const size_t first = width * static_cast<size_t>(top);
                    BlendFrames(older + first, newer + first, rows, width * static_cast<size_t>(count),
                                weight);
                  });
      m.Weight = weight;
    }
    // The next frame on time: a late one is not made up for.
    m.NextFrame = FadeStart + ((TClock::now() - FadeStart) / m.FramePeriod + 1) * m.FramePeriod;
  }
  xcb_flush(Connection.get());
  ScheduleFrame();
}

// Every monitor shows its new picture in full, kept as the background.
void TRootWindow::EndFade() {
  std::vector<size_t> ended;
  for (size_t i = 0; i < Monitors.size(); ++i) {
    TMonitor &m = Monitors[i];
    if (!m.Fading) continue;
    std::swap(m.Shown, m.IncomingPixels);
    m.IncomingPixels.Release();
    m.Picture = std::move(m.Incoming);
    m.Fading = false;
    ended.push_back(i);
  }
  KeepBackground();
  for (const size_t i : ended) Pictures.Record(Monitors[i].Picture);
  ScheduleFrame();
}

// Sets the timer to the next frame due, or to the end of the fade; stops it
// when no fade runs.
void TRootWindow::ScheduleFrame() {
  itimerspec when{};
  if (AnyFading()) {
    TClock::time_point next =
        FadeStart + std::chrono::duration_cast<TClock::duration>(TSeconds(Settings.FadeSeconds));
    for (const TMonitor &m : Monitors)
      if (m.Fading) next = std::min(next, m.NextFrame);
    // The monotonic clock is the steady clock's; a time at 0 would stop the timer.
    const auto since = std::max<TClock::duration>(next.time_since_epoch(), std::chrono::nanoseconds(1));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
  }
  timerfd_settime(Timer, TFD_TIMER_ABSTIME, &when, nullptr);
}

// The pictures shown now, whole, into a new retained pixmap that becomes the
// background; the root shows it at once (over any frame of a fade, which the
// next frame draws again).
void TRootWindow::KeepBackground() {
  xcb_connection_t *c = Connection.get();
  const xcb_pixmap_t pixmap = RetainedPixmap();
  const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(RootWidth), static_cast<uint16_t>(RootHeight)};
  xcb_poly_fill_rectangle(c, pixmap, Context, 1, &all);
  for (TMonitor &m : Monitors) {
    Frame->Draw(pixmap, Context, m.Shown.Data(), m.Geometry.PixelWidth, 0, m.Geometry.PixelHeight,
                TXPlace{m.Geometry.X, m.Geometry.Y});
    m.Weight = NoFrameDrawn;
  }
  InstallBackground(pixmap);
  CheckConnection();
}

// A pixmap of the root's size and depth that the server keeps after the
// program ends: made by a connection of its own in RetainPermanent mode,
// which is then closed. Drawn into from the program's own connection.
xcb_pixmap_t TRootWindow::RetainedPixmap() {
  TConnection keeper(xcb_connect(nullptr, nullptr));
  xcb_connection_t *k = keeper.get();
  if (xcb_connection_has_error(k))
    throw TBackendError("cannot open another connection to the X display \"" + DisplayName +
                        "\" for the background's pixmap");
  xcb_set_close_down_mode(k, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  const xcb_pixmap_t pixmap = xcb_generate_id(k);
  TXcbReply<xcb_generic_error_t> error(xcb_request_check(
      k, xcb_create_pixmap_checked(k, Screen->root_depth, pixmap, Root, static_cast<uint16_t>(RootWidth),
                                   static_cast<uint16_t>(RootHeight))));
  if (error || xcb_connection_has_error(k)) {
    // Nothing of the connection's is worth keeping.
    xcb_set_close_down_mode(k, XCB_CLOSE_DOWN_DESTROY_ALL);
    Sync(k);
    throw TBackendError("the X display \"" + DisplayName + "\" refused a pixmap of " +
                        std::to_string(RootWidth) + "x" + std::to_string(RootHeight) + " for the background");
  }
  return pixmap;
}

// Names the pixmap as the background in both properties, shows it, and
// frees the pixmap named before (another program's, or ours of the picture
// before), all under a grab so that no other program sets a background in
// between.
void TRootWindow::InstallBackground(xcb_pixmap_t pixmap) {
  xcb_connection_t *c = Connection.get();
  xcb_grab_server(c);
  TXcbReply<xcb_get_property_reply_t> before(xcb_get_property_reply(
      c, xcb_get_property(c, 0, Root, SetRootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
  xcb_pixmap_t old = XCB_NONE;
  if (before && before->type == XCB_ATOM_PIXMAP && before->format == 32 &&
      xcb_get_property_value_length(before.get()) == sizeof(xcb_pixmap_t))
    old = *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(before.get()));
  for (const xcb_atom_t property : {RootPixmapAtom, SetRootPixmapAtom})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, Root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_window_attributes(c, Root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, Root, 0, 0, 0, 0);
  // A pixmap already gone, or never one, is refused: nothing to free then.
  if (old != XCB_NONE && old != pixmap) std::free(xcb_request_check(c, xcb_kill_client_checked(c, old)));
  xcb_ungrab_server(c);
  xcb_flush(c);
}

std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &settings) {
  return std::make_unique<TRootWindow>(pictures, settings);
}

const TBackendEntry Entry(TBackendDriver{DriverName, Open});

}  // namespace
