// The X back end ("x11"): the pictures on the root window of an X display
// whose session has no desktop program of its own drawing there (openbox,
// i3, bspwm...).
//
// Every RandR monitor is an output, at one pixel per logical unit; a screen
// without RandR monitors is one output of its whole size, named "screen".
// The server says when monitors come, go or change (a ConfigureNotify of the
// root window, RandR's notifications), and their pictures are made anew. A
// monitor that no picture fits (PictureSizeFits) shows none, said once in a
// line; the others go on, and it is looked at again when the monitors change.
//
// The picture stays the root's background the way other X programs read it:
// a pixmap of the root's size and depth, the root's background pixmap and
// named by the root's properties _XROOTPMAP_ID and ESETROOT_PMAP_ID. The
// pixmap is made on a connection of its own whose close-down mode is
// RetainPermanent, then that connection is closed: the server keeps the
// pixmap after the program ends, until the next program that sets a
// background frees it by KillClient. KillClient ends whichever client made
// the resource it names, so it is aimed with care: the background another
// program left is freed only where both properties name it and it is a
// pixmap that can be the root's background (a stale property may name a
// resource of a program that runs); our own pixmap of the picture before is
// freed whatever the properties say, once the server confirms it is still
// the pixmap we made. The server holds one pixmap of ours however many
// pictures come, also where another program removes the properties.
//
// A fade draws its frames straight onto the root window, each monitor's at
// the pace of its refresh rate (its own timer, among the descriptors only
// while a fade runs); only the final picture goes into a retained pixmap. A
// monitor whose fade would keep more than MaxFadeBytesPerOutput (the picture
// shown and the one coming) gets its new picture at once. Between pictures
// nothing wakes the program.
//
// A fault that passes (memory that runs out here or in the server) leaves
// what the screen shows: the monitors, their pictures and the background
// change together once everything they need is made, or not at all.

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

#include "cli/OptionValues.h"
#include "synthesis/FrameBlend.h"
#include "wallpaper/Backend.h"
#include "wallpaper/LayoutPlan.h"
#include "wallpaper/x11/XOutputs.h"
#include "xdraw/FadePace.h"
#include "xdraw/PixelBuffer.h"
#include "xdraw/XFrame.h"
#include "xdraw/XScreen.h"
#include "xdraw/XcbOwned.h"

namespace {

using TClock = std::chrono::steady_clock;
using TSeconds = std::chrono::duration<double>;

constexpr char DriverName[] = "x11";
constexpr uint8_t EventTypeMask = 0x7F;  // without the "sent by a client" bit
// Monitors came with RandR 1.5.
constexpr int MonitorsRandrMinor = 5;
// The weight of no frame: the next frame is drawn whatever its weight.
constexpr uint32_t NoFrameDrawn = FadeSteps + 1;
// What a fade keeps for a monitor: the picture shown and the one coming.
constexpr int FadeFrames = 2;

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
  bool Fits = true;    // a picture fits it; one that does not shows none
  TFadePace Pace;      // its fade's frames, at its refresh rate
  TPicture Picture;    // the picture shown
  TPixelBuffer Shown;  // its pixels, 0x00RRGGBB
  // While a picture fades in: the picture, its pixels, the weight of the
  // frame on the screen now and the time of the next.
  bool Fading = false;
  TPicture Incoming;
  TPixelBuffer IncomingPixels;
  uint32_t Weight = NoFrameDrawn;
};

// A monitor's part of the background: where it lies and the pixels it shows.
struct TPart {
  const TOutputGeometry *Geometry;
  const uint32_t *Pixels;
};

// A change of the layout while it is made: the new monitors, beside those
// shown until the change is in place, and what each of them needs.
struct TLayoutChange {
  int Width = 0, Height = 0;  // the root's size
  std::vector<TMonitor> Monitors;
  // For each new monitor, the one before that it takes over as it is.
  std::vector<std::optional<size_t>> Kept;
  std::vector<size_t> Fresh;    // the monitors that get the next pictures
  std::vector<size_t> Redrawn;  // those whose picture is drawn again
  std::vector<size_t> Unfit;    // and those newly without a picture, to tell of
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
  void Start() override;

 private:
  void Connect();
  xcb_atom_t Atom(const char *name);
  std::vector<TOutputGeometry> ReadLayout(int &width, int &height);
  void UpdateLayout();
  bool LayoutDiffers(const std::vector<TOutputGeometry> &layout, int width, int height) const;
  TLayoutChange PlanLayout(const std::vector<TOutputGeometry> &layout, int width, int height);
  void PlanMonitor(TLayoutChange &change, size_t i, const TOutputGeometry &geometry, const TOutputPlan &plan);
  void MakeFreshPictures(TLayoutChange &change);
  std::vector<TPart> ChangedParts(const TLayoutChange &change) const;
  void TakeLayout(TLayoutChange &change);
  void Handle(const xcb_generic_event_t &event);
  void TakeEvents(bool read);
  void CheckConnection();

  TClock::duration FramePeriod(const TOutputGeometry &geometry) const;
  void Render(const TPicture &picture, TPixelBuffer &pixels);
  bool AnyFading() const;
  std::vector<size_t> ShownMonitors() const;
  void MakeRoomForIncoming(const std::vector<size_t> &shown);
  bool StopFades(const std::vector<size_t> &shown);
  void RenderIncoming(const std::vector<size_t> &shown, const std::vector<TPicture> &pictures, bool blended);
  std::vector<bool> BeginFades(const std::vector<size_t> &shown, const std::vector<TPicture> &pictures);
  void CutIn(const std::vector<bool> &cutIn, bool blended);
  void FadeStep();
  void EndFade();
  void EndFade(const std::vector<bool> &ending);
  void GiveUpIncoming(bool blended);
  void ScheduleFrame();

  std::vector<TPart> ShownParts() const;
  void KeepBackground(const std::vector<TPart> &parts, int width, int height);
  xcb_pixmap_t RetainedPixmap(int width, int height);
  void FreeRetained(xcb_pixmap_t pixmap);
  xcb_pixmap_t NamedPixmap(xcb_atom_t property);
  bool IsBackgroundPixmap(xcb_pixmap_t pixmap, int width, int height);
  void InstallBackground(xcb_pixmap_t pixmap, int width, int height);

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
  // The layout the monitors were made for: the root's size then.
  int RootWidth = 0, RootHeight = 0;
  std::vector<TMonitor> Monitors;
  bool LayoutChanged = false;  // the server told of a change not looked at yet
  // The monitors are not of the server's layout: none made yet, or a change
  // failed.
  bool LayoutBehind = true;
  // The background pixmap of ours that the server keeps, and its size.
  xcb_pixmap_t OwnPixmap = XCB_NONE;
  int OwnWidth = 0, OwnHeight = 0;
  int Timer = -1;  // the fade's frames
  TClock::time_point FadeStart;
};

TRootWindow::TRootWindow(TPictureMaker &pictures, const TBackendSettings &settings)
    : Pictures(pictures), Settings(settings) {
  Timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (Timer < 0) throw std::system_error(errno, std::generic_category(), "cannot make a timer");
  Connect();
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
  CheckConnection();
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

// The monitors as RandR lists them, and the root's size (left as given
// where the server does not tell it).
std::vector<TOutputGeometry> TRootWindow::ReadLayout(int &width, int &height) {
  xcb_connection_t *c = Connection.get();
  TXcbReply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, Root), nullptr));
  CheckConnection();
  if (root) {
    width = root->width;
    height = root->height;
  }
  std::vector<TOutputGeometry> outputs = XScreenOutputs(c, Root, HasMonitors, width, height);
  CheckConnection();
  return outputs;
}

// The time between two frames of a fade on a monitor: its refresh period.
TClock::duration TRootWindow::FramePeriod(const TOutputGeometry &g) const {
  return TFadePace::PeriodOf(Connection.get(), Root, TXArea{g.X, g.Y, g.Width, g.Height});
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
// once. A monitor no picture fits gets none. The background is then made
// anew for the new layout.
//
// Everything new is made first, beside what is shown; the monitors change
// only once the new background is in place. A fault on the way leaves the
// monitors of the layout before, and the next pictures begin with this
// change again.
void TRootWindow::UpdateLayout() {
  LayoutChanged = false;
  int width = RootWidth, height = RootHeight;
  const std::vector<TOutputGeometry> layout = ReadLayout(width, height);
  if (!LayoutDiffers(layout, width, height)) {
    // The same monitors; their modes, and so their pace, may have changed.
    for (TMonitor &m : Monitors) m.Pace.SetPeriod(FramePeriod(m.Geometry));
    return;
  }
  TLayoutChange change = PlanLayout(layout, width, height);
  MakeFreshPictures(change);
  KeepBackground(ChangedParts(change), width, height);
  TakeLayout(change);
  for (const size_t i : change.Unfit) {
    const TOutputGeometry &g = Monitors[i].Geometry;
    TellUser("the monitor " + g.Name + " is " + std::to_string(g.PixelWidth) + "x" +
             std::to_string(g.PixelHeight) + " pixels, which no picture fits (1.." + std::to_string(MaxSide) +
             " pixels a side, at most " + std::to_string(MaxPictureArea >> 20) +
             " megapixels); it shows none until the monitors change");
  }
  for (const size_t i : change.Fresh) Pictures.Record(Monitors[i].Picture);
  for (const size_t i : change.Redrawn) Pictures.Record(Monitors[i].Picture);
  ScheduleFrame();
}

// Whether the server's layout is not the one the monitors were made for:
// none made yet, a change that failed, another size of the root, or other
// monitors.
bool TRootWindow::LayoutDiffers(const std::vector<TOutputGeometry> &layout, int width, int height) const {
  bool changed =
      LayoutBehind || width != RootWidth || height != RootHeight || layout.size() != Monitors.size();
  for (size_t i = 0; i < layout.size() && !changed; ++i)
    changed = !SameGeometry(layout[i], Monitors[i].Geometry);
  return changed;
}

// The new monitors of the layout, each with what it takes over or the
// picture drawn again for it; the next pictures are not made yet.
TLayoutChange TRootWindow::PlanLayout(const std::vector<TOutputGeometry> &layout, int width, int height) {
  std::vector<TPlannedOutput> before;
  for (const TMonitor &m : Monitors) before.push_back({m.Geometry, m.Fits});
  const std::vector<TOutputPlan> plans = PlanOutputs(before, layout, Pictures.Spanning());
  TLayoutChange change;
  change.Width = width;
  change.Height = height;
  change.Monitors.resize(layout.size());
  change.Kept.resize(layout.size());
  for (size_t i = 0; i < layout.size(); ++i) PlanMonitor(change, i, layout[i], plans[i]);
  return change;
}

// New monitor i, at `geometry`, as its plan says: shown nothing, taking over
// the one before of its name, drawn its picture again, or waiting for the
// next.
void TRootWindow::PlanMonitor(TLayoutChange &change, size_t i, const TOutputGeometry &geometry,
                              const TOutputPlan &plan) {
  TMonitor &m = change.Monitors[i];
  m.Geometry = geometry;
  m.Pace.SetPeriod(FramePeriod(m.Geometry));
  m.Fits = plan.Action != TOutputAction::Unfit;
  const auto old = std::find_if(Monitors.begin(), Monitors.end(),
                                [&](const TMonitor &o) { return o.Geometry.Name == m.Geometry.Name; });
  switch (plan.Action) {
    case TOutputAction::Unfit:
      if (plan.NewlyUnfit) change.Unfit.push_back(i);
      break;
    case TOutputAction::Keep:
    case TOutputAction::Reshow:
      // Its picture, its fade going on, at its new place on the root.
      change.Kept[i] = static_cast<size_t>(old - Monitors.begin());
      break;
    case TOutputAction::Again:
      m.Picture = Pictures.Again(old->Fading ? old->Incoming : old->Picture, m.Geometry);
      Render(m.Picture, m.Shown);
      change.Redrawn.push_back(i);
      break;
    case TOutputAction::Next:
      // Cut in with the new background (the root shows no fade across a
      // change of its layout).
      change.Fresh.push_back(i);
      break;
  }
}

// The next pictures of the new monitors that get them, rendered.
void TRootWindow::MakeFreshPictures(TLayoutChange &change) {
  if (change.Fresh.empty()) return;
  std::vector<TOutputGeometry> outputs;
  for (const size_t i : change.Fresh) outputs.push_back(change.Monitors[i].Geometry);
  const std::vector<TPicture> pictures = Pictures.Next(outputs);
  for (size_t k = 0; k < change.Fresh.size(); ++k) {
    TMonitor &m = change.Monitors[change.Fresh[k]];
    m.Picture = pictures[k];
    Render(m.Picture, m.Shown);
  }
}

// The background of the new layout: each new monitor that fits at its
// place, with the pixels of the monitor it takes over or its own.
std::vector<TPart> TRootWindow::ChangedParts(const TLayoutChange &change) const {
  std::vector<TPart> parts;
  for (size_t i = 0; i < change.Monitors.size(); ++i)
    if (change.Monitors[i].Fits)
      parts.push_back({&change.Monitors[i].Geometry,
                       (change.Kept[i] ? Monitors[*change.Kept[i]] : change.Monitors[i]).Shown.Data()});
  return parts;
}

// The new monitors replace those before, the ones taken over moved to their
// new places; the layout is then the server's.
void TRootWindow::TakeLayout(TLayoutChange &change) {
  for (size_t i = 0; i < change.Monitors.size(); ++i) {
    if (!change.Kept[i]) continue;
    TMonitor &m = change.Monitors[i];
    TOutputGeometry geometry = std::move(m.Geometry);
    m = std::move(Monitors[*change.Kept[i]]);
    m.Pace.SetPeriod(FramePeriod(geometry));
    m.Geometry = std::move(geometry);
    m.Weight = NoFrameDrawn;
  }
  for (const TMonitor &gone : Monitors)
    if (std::none_of(change.Monitors.begin(), change.Monitors.end(),
                     [&](const TMonitor &m) { return m.Geometry.Name == gone.Geometry.Name; }))
      Pictures.Forget(gone.Geometry.Name);
  Monitors = std::move(change.Monitors);
  RootWidth = change.Width;
  RootHeight = change.Height;
  LayoutBehind = false;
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

// The first pictures, for the monitors there are now.
void TRootWindow::Start() { UpdateLayout(); }

bool TRootWindow::AnyFading() const {
  return std::any_of(Monitors.begin(), Monitors.end(), [](const TMonitor &m) { return m.Fading; });
}

// The next pictures fade in over those shown, each monitor's from what it
// shows now. Their pixels are made before anything changes on the screen; a
// fault on the way leaves every monitor showing what it shows (a fade under
// way stops at its frame on the screen).
void TRootWindow::NextPictures() {
  // A change of the layout that failed comes first, with its own pictures.
  if (LayoutBehind) {
    UpdateLayout();
    return;
  }
  const std::vector<size_t> shown = ShownMonitors();
  if (shown.empty()) return;
  std::vector<TOutputGeometry> outputs;
  for (const size_t i : shown) outputs.push_back(Monitors[i].Geometry);
  const std::vector<TPicture> pictures = Pictures.Next(outputs);

  MakeRoomForIncoming(shown);
  const bool blended = StopFades(shown);
  RenderIncoming(shown, pictures, blended);
  const std::vector<bool> cutIn = BeginFades(shown, pictures);
  if (std::find(cutIn.begin(), cutIn.end(), true) != cutIn.end()) CutIn(cutIn, blended);
  FadeStart = TClock::now();
  for (TMonitor &m : Monitors) m.Pace.Begin(FadeStart);
  ScheduleFrame();
}

// The monitors that show pictures, in their order.
std::vector<size_t> TRootWindow::ShownMonitors() const {
  std::vector<size_t> shown;
  for (size_t i = 0; i < Monitors.size(); ++i)
    if (Monitors[i].Fits) shown.push_back(i);
  return shown;
}

// A monitor fading in a picture makes the next one in that picture's
// pixels; the others need room of their own, all of it or none.
void TRootWindow::MakeRoomForIncoming(const std::vector<size_t> &shown) {
  try {
    for (const size_t i : shown)
      if (!Monitors[i].Fading) Monitors[i].IncomingPixels.Allocate(PixelCount(Monitors[i].Geometry));
  } catch (...) {
    for (const size_t i : shown)
      if (!Monitors[i].Fading) Monitors[i].IncomingPixels.Release();
    throw;
  }
}

// A fade under way stops at its frame on the screen, which the next starts
// from; whether any such frame was blended into what a monitor shows.
bool TRootWindow::StopFades(const std::vector<size_t> &shown) {
  bool blended = false;
  for (const size_t i : shown) {
    TMonitor &m = Monitors[i];
    if (!m.Fading) continue;
    if (m.Weight <= FadeSteps) {
      BlendFrames(m.Shown.Data(), m.IncomingPixels.Data(), m.Shown.Data(), PixelCount(m.Geometry), m.Weight);
      blended = true;
    }
    m.Fading = false;
  }
  return blended;
}

// The pixels of the next pictures; where they cannot be made, they are
// given up.
void TRootWindow::RenderIncoming(const std::vector<size_t> &shown, const std::vector<TPicture> &pictures,
                                 bool blended) {
  try {
    for (size_t k = 0; k < shown.size(); ++k) Render(pictures[k], Monitors[shown[k]].IncomingPixels);
  } catch (...) {
    GiveUpIncoming(blended);
    throw;
  }
}

// The next pictures begin to fade in; which monitors cut to theirs at once
// instead (no fade asked for, or one that would keep too much).
std::vector<bool> TRootWindow::BeginFades(const std::vector<size_t> &shown,
                                          const std::vector<TPicture> &pictures) {
  std::vector<bool> cutIn(Monitors.size(), false);
  for (size_t k = 0; k < shown.size(); ++k) {
    TMonitor &m = Monitors[shown[k]];
    m.Incoming = pictures[k];
    m.Fading = true;
    m.Weight = NoFrameDrawn;
    cutIn[shown[k]] =
        Settings.FadeSeconds <= 0 || !FadeFits(m.Geometry.PixelWidth, m.Geometry.PixelHeight, FadeFrames);
  }
  return cutIn;
}

// These monitors show their new pictures at once; where the background
// cannot be made, the new pictures are given up.
void TRootWindow::CutIn(const std::vector<bool> &cutIn, bool blended) {
  try {
    EndFade(cutIn);
  } catch (...) {
    GiveUpIncoming(blended);
    throw;
  }
}

// The new pictures of a change that failed are given up: every monitor goes
// on showing what the screen shows now. Where a fade stopped midway, its
// frame on the screen becomes the background, if the server has room for it.
void TRootWindow::GiveUpIncoming(bool blended) {
  for (TMonitor &m : Monitors) {
    m.Fading = false;
    m.IncomingPixels.Release();
  }
  ScheduleFrame();
  if (!blended) return;
  try {
    KeepBackground(ShownParts(), RootWidth, RootHeight);
    for (TMonitor &m : Monitors) m.Weight = NoFrameDrawn;
  } catch (const TPassingFault &) {
    // The background keeps the pictures before; the next change replaces it.
  } catch (const std::bad_alloc &) {
    // The same.
  }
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
    if (!m.Fading || now < m.Pace.Next()) continue;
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
    m.Pace.Drawn(TClock::now());
  }
  xcb_flush(Connection.get());
  ScheduleFrame();
}

// Every monitor shows its new picture in full, kept as the background.
void TRootWindow::EndFade() {
  std::vector<bool> ending(Monitors.size());
  for (size_t i = 0; i < Monitors.size(); ++i) ending[i] = Monitors[i].Fading;
  EndFade(ending);
}

// These monitors show their new pictures in full, kept as the background
// with what the others show. Where the background cannot be made, their
// fades stay as they are.
void TRootWindow::EndFade(const std::vector<bool> &ending) {
  std::vector<TPart> parts;
  for (size_t i = 0; i < Monitors.size(); ++i) {
    const TMonitor &m = Monitors[i];
    if (m.Fits) parts.push_back({&m.Geometry, (ending[i] ? m.IncomingPixels : m.Shown).Data()});
  }
  KeepBackground(parts, RootWidth, RootHeight);
  for (size_t i = 0; i < Monitors.size(); ++i) {
    TMonitor &m = Monitors[i];
    m.Weight = NoFrameDrawn;
    if (!ending[i]) continue;
    std::swap(m.Shown, m.IncomingPixels);
    m.IncomingPixels.Release();
    m.Picture = std::move(m.Incoming);
    m.Fading = false;
  }
  for (size_t i = 0; i < Monitors.size(); ++i)
    if (ending[i]) Pictures.Record(Monitors[i].Picture);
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
      if (m.Fading) next = std::min(next, m.Pace.Next());
    // The monotonic clock is the steady clock's; a time at 0 would stop the timer.
    const auto since = std::max<TClock::duration>(next.time_since_epoch(), std::chrono::nanoseconds(1));
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(since - seconds).count());
  }
  timerfd_settime(Timer, TFD_TIMER_ABSTIME, &when, nullptr);
}

std::vector<TPart> TRootWindow::ShownParts() const {
  std::vector<TPart> parts;
  for (const TMonitor &m : Monitors)
    if (m.Fits) parts.push_back({&m.Geometry, m.Shown.Data()});
  return parts;
}

// These pictures, whole, into a new retained pixmap of width x height that
// becomes the background; the root shows it at once (over any frame of a
// fade, which the next frame draws again).
void TRootWindow::KeepBackground(const std::vector<TPart> &parts, int width, int height) {
  xcb_connection_t *c = Connection.get();
  const xcb_pixmap_t pixmap = RetainedPixmap(width, height);
  try {
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    xcb_poly_fill_rectangle(c, pixmap, Context, 1, &all);
    for (const TPart &part : parts)
      Frame->Draw(pixmap, Context, part.Pixels, part.Geometry->PixelWidth, 0, part.Geometry->PixelHeight,
                  TXPlace{part.Geometry->X, part.Geometry->Y});
    CheckConnection();
  } catch (...) {
    // A pixmap that never became the background would stay in the server.
    FreeRetained(pixmap);
    throw;
  }
  InstallBackground(pixmap, width, height);
  CheckConnection();
}

// A pixmap of width x height pixels and the root's depth that the server
// keeps after the program ends: made by a connection of its own in
// RetainPermanent mode, which is then closed. Drawn into from the program's
// own connection.
xcb_pixmap_t TRootWindow::RetainedPixmap(int width, int height) {
  TConnection keeper(xcb_connect(nullptr, nullptr));
  xcb_connection_t *k = keeper.get();
  if (xcb_connection_has_error(k)) {
    CheckConnection();
    throw TPassingFault("cannot open another connection to the X display \"" + DisplayName +
                        "\" for the background's pixmap");
  }
  xcb_set_close_down_mode(k, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  const xcb_pixmap_t pixmap = xcb_generate_id(k);
  TXcbReply<xcb_generic_error_t> error(xcb_request_check(
      k, xcb_create_pixmap_checked(k, Screen->root_depth, pixmap, Root, static_cast<uint16_t>(width),
                                   static_cast<uint16_t>(height))));
  if (error || xcb_connection_has_error(k)) {
    // Nothing of the connection's is worth keeping.
    xcb_set_close_down_mode(k, XCB_CLOSE_DOWN_DESTROY_ALL);
    Sync(k);
    CheckConnection();
    throw TPassingFault("the X display \"" + DisplayName + "\" refused a pixmap of " + std::to_string(width) +
                        "x" + std::to_string(height) + " for the background");
  }
  return pixmap;
}

// Frees a retained pixmap of ours: KillClient ends the closed connection
// that made it, whose only resource it is.
void TRootWindow::FreeRetained(xcb_pixmap_t pixmap) {
  xcb_connection_t *c = Connection.get();
  std::free(xcb_request_check(c, xcb_kill_client_checked(c, pixmap)));
}

// The pixmap a root property names: one PIXMAP of format 32; XCB_NONE where
// it names none.
xcb_pixmap_t TRootWindow::NamedPixmap(xcb_atom_t property) {
  xcb_connection_t *c = Connection.get();
  TXcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, Root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
  if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != sizeof(xcb_pixmap_t))
    return XCB_NONE;
  return *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(reply.get()));
}

// Whether the resource is a pixmap, not a window, of the root's screen and
// depth, as a background is; of width x height pixels where they are given
// (not 0).
bool TRootWindow::IsBackgroundPixmap(xcb_pixmap_t pixmap, int width, int height) {
  xcb_connection_t *c = Connection.get();
  const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, pixmap);
  const xcb_get_window_attributes_cookie_t windowAsked = xcb_get_window_attributes(c, pixmap);
  xcb_generic_error_t *error = nullptr;
  TXcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryAsked, &error));
  std::free(error);
  error = nullptr;
  TXcbReply<xcb_get_window_attributes_reply_t> window(
      xcb_get_window_attributes_reply(c, windowAsked, &error));
  std::free(error);
  return geometry && !window && geometry->root == Root && geometry->depth == Screen->root_depth &&
         (width == 0 || (geometry->width == width && geometry->height == height));
}

// Names the pixmap as the background in both properties, shows it, and
// frees the background before, all under a grab so that no other program
// sets a background in between. Another program's background is freed only
// where both properties name the same pixmap; ours of the picture before
// whatever they name, where it is still there.
void TRootWindow::InstallBackground(xcb_pixmap_t pixmap, int width, int height) {
  xcb_connection_t *c = Connection.get();
  xcb_grab_server(c);
  const xcb_pixmap_t named = NamedPixmap(RootPixmapAtom);
  const bool theirs = named != XCB_NONE && named == NamedPixmap(SetRootPixmapAtom) && named != OwnPixmap &&
                      named != pixmap && IsBackgroundPixmap(named, 0, 0);
  // Our pixmap before may have been freed by another program meanwhile, and
  // its number taken by another client since (the new pixmap's too).
  const bool ours =
      OwnPixmap != XCB_NONE && OwnPixmap != pixmap && IsBackgroundPixmap(OwnPixmap, OwnWidth, OwnHeight);
  for (const xcb_atom_t property : {RootPixmapAtom, SetRootPixmapAtom})
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, Root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
  xcb_change_window_attributes(c, Root, XCB_CW_BACK_PIXMAP, &pixmap);
  xcb_clear_area(c, 0, Root, 0, 0, 0, 0);
  // A client already gone is refused: nothing to free then.
  if (theirs) std::free(xcb_request_check(c, xcb_kill_client_checked(c, named)));
  if (ours) FreeRetained(OwnPixmap);
  OwnPixmap = pixmap;
  OwnWidth = width;
  OwnHeight = height;
  xcb_ungrab_server(c);
  xcb_flush(c);
}

std::unique_ptr<TBackend> Open(TPictureMaker &pictures, const TBackendSettings &settings) {
  return std::make_unique<TRootWindow>(pictures, settings);
}

const TBackendEntry Entry({.Name = DriverName, .Rank = 70, .Display = "DISPLAY", .Open = Open});

}  // namespace
