// The test compositor. See TestCompositor.h.

#include "tests/wallpaper/TestCompositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server-protocol.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "wallpaper/wayland/protocols/fractional-scale-v1-server-protocol.h"
#include "wallpaper/wayland/protocols/viewporter-server-protocol.h"
#include "wallpaper/wayland/protocols/wlr-layer-shell-unstable-v1-server-protocol.h"

namespace {

constexpr int RefreshMilliseconds = 10;  // a display refreshing at 100 Hz
// The same rate as the timer's: one refresh each 10 ms is 100 per second, which is 100000 mHz.
// Change both together, or the announced mode and the pace of frame callbacks disagree.
constexpr int32_t RefreshMillihertz = 100000;
constexpr uint32_t CompositorVersion = 4;
constexpr uint32_t OutputVersion = 4;
constexpr uint32_t LayerShellVersion = 4;
constexpr uint32_t ViewporterVersion = 1;
constexpr uint32_t FractionalScaleVersion = 1;

// Whole milliseconds of the monotonic clock, cut to 32 bits: 5 s and 250000000 ns give 5250. The
// value wraps after about 49 days, so only differences between two readings mean anything.
uint32_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

// The requests of the interfaces this compositor implements.
struct TCompositorRequests {
  // Works only for resources whose user data is a TTestSurface: surfaces, layer surfaces,
  // viewports, fractional scales and frame callbacks. A wl_compositor, a layer shell or an output
  // carries something else there, and the cast would not notice.
  static TTestSurface &SurfaceOf(wl_resource *resource) {
    return *static_cast<TTestSurface *>(wl_resource_get_user_data(resource));
  }
  // Destroying the resource runs the destroy handler set with its implementation, if it has one.
  // The state is cleared there, so a client's request and a lost connection take the same path.
  static void DestroyResource(wl_client *, wl_resource *resource) { wl_resource_destroy(resource); }

  // wl_region: kept by no one, nothing to do.
  static void RegionRectangle(wl_client *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {}
  static constexpr struct wl_region_interface Region = {DestroyResource, RegionRectangle, RegionRectangle};

  // wl_surface
  static void Attach(wl_client *, wl_resource *resource, wl_resource *buffer, int32_t, int32_t) {
    TTestSurface &surface = SurfaceOf(resource);
    surface.PendingBuffer = nullptr;
    // The Alive test matters when the client attaches no buffer: destroyed buffers have a null
    // Resource too, and would otherwise match.
    for (const auto &made : surface.Owner->AllBuffers)
      if (made->Alive && made->Resource == buffer) surface.PendingBuffer = made.get();
    // Tells "a null buffer was attached" from "nothing was attached since the last commit";
    // PendingBuffer is null in both cases.
    surface.BufferAttached = true;
  }
  // Damage can be ignored because Commit copies the whole buffer each time one is attached.
  static void Damage(wl_client *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {}
  static void Frame(wl_client *client, wl_resource *resource, uint32_t id) {
    TTestSurface &surface = SurfaceOf(resource);
    wl_resource *callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    // The callback has no requests to implement, but it needs the destroy handler, which takes it
    // off the surface's lists whoever destroys it.
    wl_resource_set_implementation(callback, nullptr, &surface, CallbackDestroyed);
    surface.PendingFrames.push_back(callback);
  }
  // A callback may go before or after the commit that moves it from PendingFrames to Frames, so
  // both lists are searched. Refresh gets here as well, through wl_resource_destroy.
  static void CallbackDestroyed(wl_resource *callback) {
    TTestSurface &surface = SurfaceOf(callback);
    std::erase(surface.PendingFrames, callback);
    std::erase(surface.Frames, callback);
  }
  static void SetRegion(wl_client *, wl_resource *, wl_resource *) {}
  static void Commit(wl_client *, wl_resource *resource) {
    TTestSurface &surface = SurfaceOf(resource);
    surface.Owner->Commit(surface);
  }
  static void SetInt(wl_client *, wl_resource *, int32_t) {}
  static void SetBufferScale(wl_client *, wl_resource *resource, int32_t scale) {
    SurfaceOf(resource).PendingScale = scale;
  }
  // The request came with version 5 of wl_surface, above CompositorVersion, so libwayland refuses
  // it before it gets here; the entry completes the table.
  static void Offset(wl_client *, wl_resource *, int32_t, int32_t) {}
  // Only marks the surface as gone. The TTestSurface stays in Surfaces, so its committed frames
  // can still be read, and callbacks or a layer surface that outlive the wl_surface still point at
  // a live object.
  static void SurfaceDestroyed(wl_resource *resource) {
    TTestSurface &surface = SurfaceOf(resource);
    surface.Alive = false;
    surface.Resource = nullptr;
  }
  // The entries must stand in the protocol's order of requests, as libwayland calls them by
  // position. Requests that are ignored and have the same parameters share a function.
  static constexpr struct wl_surface_interface Surface = {DestroyResource, Attach,    Damage, Frame,
                                                          SetRegion,       SetRegion, Commit, SetInt,
                                                          SetBufferScale,  Damage,    Offset};

  // wl_compositor
  static void CreateSurface(wl_client *client, wl_resource *resource, uint32_t id) {
    auto *compositor = static_cast<TTestCompositor *>(wl_resource_get_user_data(resource));
    auto surface = std::make_unique<TTestSurface>();
    surface->Owner = compositor;
    surface->Resource =
        wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
    // The surface is handed over as a raw pointer before it is moved into Surfaces. That holds
    // because only the unique_ptr moves, not the object it owns.
    wl_resource_set_implementation(surface->Resource, &Surface, surface.get(), SurfaceDestroyed);
    compositor->Surfaces.push_back(std::move(surface));
  }
  static void CreateRegion(wl_client *client, wl_resource *resource, uint32_t id) {
    wl_resource *region =
        wl_resource_create(client, &wl_region_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(region, &Region, nullptr, nullptr);
  }
  static constexpr struct wl_compositor_interface Compositor = {CreateSurface, CreateRegion};

  // wl_output
  static constexpr struct wl_output_interface Output = {DestroyResource};
  // Without this, ResizeOutput would send events to a destroyed resource.
  static void OutputReleased(wl_resource *resource) {
    std::erase(static_cast<TTestOutput *>(wl_resource_get_user_data(resource))->Bound, resource);
  }

  // zwlr_layer_surface_v1: records what the client asks.
  static void SetSize(wl_client *, wl_resource *, uint32_t, uint32_t) {}
  // Stored at once, as are the zone, the keyboard mode and the layer. The buffer scale and the
  // viewport's size, by contrast, wait as pending values for a commit.
  static void SetAnchor(wl_client *, wl_resource *resource, uint32_t anchor) {
    SurfaceOf(resource).Anchor = anchor;
  }
  static void SetZone(wl_client *, wl_resource *resource, int32_t zone) {
    SurfaceOf(resource).ExclusiveZone = zone;
  }
  static void SetMargin(wl_client *, wl_resource *, int32_t, int32_t, int32_t, int32_t) {}
  static void SetKeyboard(wl_client *, wl_resource *resource, uint32_t keyboard) {
    SurfaceOf(resource).Keyboard = keyboard;
  }
  static void GetPopup(wl_client *, wl_resource *, wl_resource *) {}
  static void AckConfigure(wl_client *, wl_resource *, uint32_t) {}
  static void SetLayer(wl_client *, wl_resource *resource, uint32_t layer) {
    SurfaceOf(resource).LayerKind = layer;
  }
  // With LayerAlive false, Commit, ResizeOutput and CloseLayerSurface send nothing more to this
  // layer surface.
  static void LayerDestroyed(wl_resource *resource) {
    TTestSurface &surface = SurfaceOf(resource);
    surface.LayerAlive = false;
    surface.Layer = nullptr;
  }
  static constexpr struct zwlr_layer_surface_v1_interface LayerSurface = {
      SetSize, SetAnchor, SetZone, SetMargin, SetKeyboard, GetPopup, AckConfigure, DestroyResource, SetLayer};

  // zwlr_layer_shell_v1
  static void GetLayerSurface(wl_client *client, wl_resource *resource, uint32_t id,
                              wl_resource *surfaceResource, wl_resource *output, uint32_t layer,
                              const char *name) {
    auto *compositor = static_cast<TTestCompositor *>(wl_resource_get_user_data(resource));
    TTestSurface &surface = SurfaceOf(surfaceResource);
    surface.Layer =
        wl_resource_create(client, &zwlr_layer_surface_v1_interface, wl_resource_get_version(resource), id);
    // No configure is sent here: the client first gets one in answer to its next commit of the
    // surface, in Commit.
    wl_resource_set_implementation(surface.Layer, &LayerSurface, &surface, LayerDestroyed);
    surface.LayerAlive = true;
    surface.LayerKind = layer;
    surface.Namespace = name;
    // A client may leave the choice of output to the compositor, which then takes the first one;
    // at least one output must have been made for that.
    surface.Output = output != nullptr ? static_cast<TTestOutput *>(wl_resource_get_user_data(output))
                                       : compositor->Outputs.front().get();
  }
  static constexpr struct zwlr_layer_shell_v1_interface LayerShell = {GetLayerSurface, DestroyResource};

  // wp_viewport and wp_viewporter
  static void SetSource(wl_client *, wl_resource *, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {}
  static void SetDestination(wl_client *, wl_resource *resource, int32_t width, int32_t height) {
    // Either side of no size, but for -1 x -1 (none), is the client's error.
    if (!(width == -1 && height == -1) && (width <= 0 || height <= 0)) {
      // The error ends the client's connection, and the pending size is left as it was. So 0 x 100
      // and -1 x 100 are both refused, while -1 x -1 passes and is stored as it is.
      wl_resource_post_error(resource, WP_VIEWPORT_ERROR_BAD_VALUE, "destination of %dx%d", width, height);
      return;
    }
    TTestSurface &surface = SurfaceOf(resource);
    surface.PendingViewWidth = width;
    surface.PendingViewHeight = height;
  }
  static constexpr struct wp_viewport_interface Viewport = {DestroyResource, SetSource, SetDestination};
  static void GetViewport(wl_client *client, wl_resource *resource, uint32_t id, wl_resource *surface) {
    wl_resource *viewport =
        wl_resource_create(client, &wp_viewport_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(viewport, &Viewport, &SurfaceOf(surface), nullptr);
  }
  static constexpr struct wp_viewporter_interface Viewporter = {DestroyResource, GetViewport};

  // wp_fractional_scale_v1 and its manager
  static constexpr struct wp_fractional_scale_v1_interface FractionalScale = {DestroyResource};
  // Keeps Commit from sending a preferred scale to an object that is gone.
  static void FractionalScaleDestroyed(wl_resource *resource) { SurfaceOf(resource).Fractional = nullptr; }
  static void GetFractionalScale(wl_client *client, wl_resource *resource, uint32_t id,
                                 wl_resource *surface) {
    wl_resource *fractional =
        wl_resource_create(client, &wp_fractional_scale_v1_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(fractional, &FractionalScale, &SurfaceOf(surface),
                                   FractionalScaleDestroyed);
    // Kept for the surface's first configure, before which Commit sends the output's preferred
    // scale.
    SurfaceOf(surface).Fractional = fractional;
  }
  static constexpr struct wp_fractional_scale_manager_v1_interface FractionalScaleManager = {
      DestroyResource, GetFractionalScale};
};

// Sets up the display, its globals, the one client and the event sources on the caller's thread,
// and starts the loop's thread last. From then on libwayland's objects belong to that thread, as
// they have no locks of their own; other threads reach them through Post.
TTestCompositor::TTestCompositor(const std::vector<TTestOutputShape> &outputs, TBufferRelease release,
                                 TTestOffers offers)
    : Release(release) {
  Display = wl_display_create();
  if (Display == nullptr) throw std::runtime_error("wl_display_create failed");
  EventLoop = wl_display_get_event_loop(Display);
  // libwayland serves wl_shm itself, so no function here is called when a buffer is made.
  // ResourceCreated learns of buffers by a listener instead.
  if (wl_display_init_shm(Display) != 0) throw std::runtime_error("wl_display_init_shm failed");
  wl_global_create(Display, &wl_compositor_interface, CompositorVersion, this, BindCompositor);
  wl_global_create(Display, &zwlr_layer_shell_v1_interface, LayerShellVersion, this, BindLayerShell);
  if (offers.Viewporter)
    wl_global_create(Display, &wp_viewporter_interface, ViewporterVersion, this, BindViewporter);
  if (offers.FractionalScale)
    wl_global_create(Display, &wp_fractional_scale_manager_v1_interface, FractionalScaleVersion, this,
                     BindFractionalScale);
  for (const TTestOutputShape &shape : outputs) {
    auto output = std::make_unique<TTestOutput>();
    output->Shape = shape;
    // The global keeps the address of the output, which stays the same when the unique_ptr moves
    // into Outputs.
    output->Global = wl_global_create(Display, &wl_output_interface, OutputVersion, output.get(), BindOutput);
    Outputs.push_back(std::move(output));
  }

  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
  // The client owns this end of the pair from here on and closes it when it is destroyed; the
  // other end waits for TakeClientSocket.
  Client = wl_client_create(Display, sockets[0]);
  ClientSocket = sockets[1];
  ResourceCreatedListener.notify = ResourceCreated;
  // Added before the loop runs, so no request has been handled yet and no buffer can be missed.
  wl_client_add_resource_created_listener(Client, &ResourceCreatedListener);
  ClientDestroyedListener.notify = ClientDestroyed;
  wl_client_add_destroy_listener(Client, &ClientDestroyedListener);

  // Not blocking, so that a read with nothing to fetch fails at once and does not hold up the
  // loop.
  WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  WakeSource = wl_event_loop_add_fd(EventLoop, WakeFd, WL_EVENT_READABLE, Woken, this);
  RefreshSource = wl_event_loop_add_timer(EventLoop, RefreshTimer, this);
  wl_event_source_timer_update(RefreshSource, RefreshMilliseconds);
  // Must come last: Loop uses the members set above without a lock.
  Thread = std::thread([this] { Loop(); });
}

TTestCompositor::~TTestCompositor() {
  // Stopping is set by the loop's own thread, after the work posted earlier has run. Once the
  // thread is joined, this one may use the display.
  Post([this] { Stopping = true; });
  Thread.join();
  // wl_display_destroy does not destroy clients, so this comes first. The destroy handlers it sets
  // off still write to the surfaces, buffers and outputs, which live until this body ends. Client
  // is null if the client has already gone.
  if (Client != nullptr) wl_client_destroy(Client);
  wl_event_source_remove(RefreshSource);
  wl_event_source_remove(WakeSource);
  wl_display_destroy(Display);
  close(WakeFd);
  if (ClientSocket >= 0) close(ClientSocket);
}

// The caller owns the socket from here on, and the destructor no longer closes it. A second call
// returns -1.
int TTestCompositor::TakeClientSocket() { return std::exchange(ClientSocket, -1); }

// May be called from any thread, and from posted work too, since Woken runs work without the lock.
// It does not wait for the work to be done.
void TTestCompositor::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(QueueLock);
    Queue.push_back(std::move(work));
  }
  const uint64_t one = 1;
  // Adds one to the eventfd's counter, after the work is queued so that the wake finds it. Three
  // posts before the loop wakes make a count of 3, which a single read clears while a single swap
  // takes all three items.
  if (write(WakeFd, &one, sizeof one) != sizeof one) throw std::runtime_error("cannot wake the compositor");
}

void TTestCompositor::Loop() {
  while (!Stopping) {
    wl_event_loop_dispatch(EventLoop, -1);
    // Events sent by the handlers only gather in the client's buffer; this writes them to the
    // socket before the loop sleeps again.
    wl_display_flush_clients(Display);
  }
}

int TTestCompositor::Woken(int fd, uint32_t, void *data) {
  auto *self = static_cast<TTestCompositor *>(data);
  uint64_t count = 0;
  // The counter is read before the queue is taken. The other way round, work posted in between
  // would have its wake cleared and stay queued until the next post. In this order the worst case
  // is a wake that finds an empty queue.
  if (read(fd, &count, sizeof count) < 0) return 0;
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> hold(self->QueueLock);
    // Swapped out so that the work runs without the lock; an item that calls Post would otherwise
    // lock itself out.
    work.swap(self->Queue);
  }
  for (auto &item : work) item();
  return 0;
}

int TTestCompositor::RefreshTimer(void *data) {
  auto *self = static_cast<TTestCompositor *>(data);
  self->Refresh();
  // The event loop's timers fire once, so each refresh arms the next.
  wl_event_source_timer_update(self->RefreshSource, RefreshMilliseconds);
  return 0;
}

// The frame callbacks of the surfaces on the outputs shown are answered.
void TTestCompositor::Refresh() {
  const uint32_t now = NowMilliseconds();
  for (const auto &surface : Surfaces) {
    if (!surface->Alive || surface->Output == nullptr || !surface->Output->Visible) continue;
    // A copy, because destroying a callback below erases it from Frames through CallbackDestroyed.
    const std::vector<wl_resource *> due = surface->Frames;
    for (wl_resource *callback : due) {
      // A budget shared by all surfaces on the output: zero answers none, a negative number sets
      // no limit. With 2 left and three callbacks due, two are answered and the third stays in
      // Frames until the budget is raised.
      int &left = surface->Output->FrameCallbacksLeft;
      if (left == 0) break;
      if (left > 0) --left;
      wl_callback_send_done(callback, now);
      wl_resource_destroy(callback);
      surface->FramesAnswered++;
    }
  }
}

// Applies the pending state: copies the attached buffer's pixels, releases buffers by the chosen
// mode, and makes the frame callbacks, scale and viewport size current. The first commit of a
// layer surface is also answered with a configure.
void TTestCompositor::Commit(TTestSurface &surface) {
  if (surface.BufferAttached) {
    surface.BufferAttached = false;
    // Null when the client attached no buffer, or when the buffer was destroyed after the attach.
    // No frame is recorded then, but the buffer shown before is still replaced.
    TTestBuffer *buffer = surface.PendingBuffer;
    if (buffer != nullptr) {
      TCommittedFrame frame;
      frame.Buffer = buffer;
      wl_shm_buffer *shm = wl_shm_buffer_get(buffer->Resource);
      frame.Width = wl_shm_buffer_get_width(shm);
      frame.Height = wl_shm_buffer_get_height(shm);
      // Rows may be padded, so they are copied one by one. With a width of 3 and a stride of 16,
      // row 1 is read from byte 16 and goes to pixel 3, and 12 bytes are copied.
      const int32_t stride = wl_shm_buffer_get_stride(shm);
      frame.Pixels.resize(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
      // Between begin and end, libwayland catches the fault of reading a pool whose file the
      // client has shrunk, which would otherwise kill the process.
      wl_shm_buffer_begin_access(shm);
      const auto *bytes = static_cast<const uint8_t *>(wl_shm_buffer_get_data(shm));
      for (int32_t y = 0; y < frame.Height; ++y)
        std::memcpy(&frame.Pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.Width)],
                    bytes + static_cast<size_t>(y) * static_cast<size_t>(stride),
                    static_cast<size_t>(frame.Width) * sizeof(uint32_t));
      wl_shm_buffer_end_access(shm);
      // Taken from the pending values, as the current ones are only updated further down.
      frame.BufferScale = surface.PendingScale;
      frame.ViewWidth = surface.PendingViewWidth;
      frame.ViewHeight = surface.PendingViewHeight;
      surface.Committed.push_back(std::move(frame));
    }
    // At commit, the buffer can be released at once, as its pixels are already copied. Otherwise a
    // buffer is held until another replaces it: after A and then B, A is released by B's commit,
    // and committing A twice releases nothing.
    if (Release == TBufferRelease::AtCommit) {
      if (buffer != nullptr) wl_buffer_send_release(buffer->Resource);
    } else if (surface.Shown != nullptr && surface.Shown != buffer && surface.Shown->Alive) {
      wl_buffer_send_release(surface.Shown->Resource);
    }
    surface.Shown = buffer;
  }
  // Callbacks become due with any commit, with or without a new buffer.
  surface.Frames.insert(surface.Frames.end(), surface.PendingFrames.begin(), surface.PendingFrames.end());
  surface.PendingFrames.clear();
  surface.BufferScale = surface.PendingScale;
  surface.ViewWidth = surface.PendingViewWidth;
  surface.ViewHeight = surface.PendingViewHeight;
  // Only once per surface; later configures come from ResizeOutput. The preferred scale goes
  // first, so the client knows it when the configure makes it choose a buffer size.
  if (surface.LayerAlive && !surface.Configured && surface.Output != nullptr) {
    if (surface.Fractional != nullptr && surface.Output->Shape.PreferredScale > 0)
      wp_fractional_scale_v1_send_preferred_scale(surface.Fractional, surface.Output->Shape.PreferredScale);
    zwlr_layer_surface_v1_send_configure(surface.Layer, Serial++,
                                         static_cast<uint32_t>(surface.Output->Shape.Width),
                                         static_cast<uint32_t>(surface.Output->Shape.Height));
    surface.Configured = true;
  }
}

void TTestCompositor::BindCompositor(wl_client *client, void *data, uint32_t version, uint32_t id) {
  wl_resource *resource = wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &TCompositorRequests::Compositor, data, nullptr);
}

void TTestCompositor::BindLayerShell(wl_client *client, void *data, uint32_t version, uint32_t id) {
  wl_resource *resource =
      wl_resource_create(client, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &TCompositorRequests::LayerShell, data, nullptr);
}

// No user data is needed: the surface comes with the request that makes a viewport, and likewise
// with a fractional scale.
void TTestCompositor::BindViewporter(wl_client *client, void *, uint32_t version, uint32_t id) {
  wl_resource *resource = wl_resource_create(client, &wp_viewporter_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &TCompositorRequests::Viewporter, nullptr, nullptr);
}

void TTestCompositor::BindFractionalScale(wl_client *client, void *, uint32_t version, uint32_t id) {
  wl_resource *resource =
      wl_resource_create(client, &wp_fractional_scale_manager_v1_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &TCompositorRequests::FractionalScaleManager, nullptr, nullptr);
}

void TTestCompositor::BindOutput(wl_client *client, void *data, uint32_t version, uint32_t id) {
  auto *output = static_cast<TTestOutput *>(data);
  wl_resource *resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
  wl_resource_set_implementation(resource, &TCompositorRequests::Output, output,
                                 TCompositorRequests::OutputReleased);
  // A client may bind an output more than once, so each resource is listed for ResizeOutput to
  // tell.
  output->Bound.push_back(resource);
  const TTestOutputShape &shape = output->Shape;
  wl_output_send_geometry(resource, shape.X, shape.Y, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  SendMode(resource, shape);
  // Events newer than the bound version must not be sent, as the client would not know them. The
  // done event goes last, because it tells the client that the description is complete.
  if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(resource, shape.Scale);
  if (version >= WL_OUTPUT_NAME_SINCE_VERSION) wl_output_send_name(resource, shape.Name.c_str());
  if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(resource);
}

// Each side falls back to the output's size on its own when no mode is given: 1280 x 720 with a
// mode of 1920 x 1080 announces the mode, and with a mode of 0 x 0 announces 1280 x 720.
void TTestCompositor::SendMode(wl_resource *resource, const TTestOutputShape &shape) {
  wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED,
                      shape.ModeWidth > 0 ? shape.ModeWidth : shape.Width,
                      shape.ModeHeight > 0 ? shape.ModeHeight : shape.Height, RefreshMillihertz);
}

// Every wl_buffer the client makes (through libwayland's wl_shm) is watched
// until it is destroyed.
void TTestCompositor::ResourceCreated(wl_listener *listener, void *data) {
  TTestCompositor *self = wl_container_of(listener, self, ResourceCreatedListener);
  auto *resource = static_cast<wl_resource *>(data);
  // The listener hears of every resource of the client, so the others are sorted out by the name
  // of their interface.
  if (std::strcmp(wl_resource_get_class(resource), wl_buffer_interface.name) != 0) return;
  auto buffer = std::make_unique<TTestBuffer>();
  // The size cannot be read yet: libwayland gives this signal before it has set the resource up as
  // a shm buffer. MeasureBuffer or BufferDestroyed fills it in later.
  buffer->Resource = resource;
  auto watch = std::make_unique<TBufferWatch>();
  watch->Owner = self;
  watch->Buffer = buffer.get();
  watch->Listener.notify = BufferDestroyed;
  // The resource's list links to the listener inside the watch, so the watch must keep its
  // address; it is held by pointer in BufferWatches.
  wl_resource_add_destroy_listener(resource, &watch->Listener);
  self->AllBuffers.push_back(std::move(buffer));
  self->BufferWatches.push_back(std::move(watch));
  // Counted after the new buffer is added. The number of live buffers only rises here, so no other
  // place has to raise the peak.
  self->Peak = std::max(self->Peak, self->LiveBufferCount());
}

void TTestCompositor::BufferDestroyed(wl_listener *listener, void *) {
  TBufferWatch *watch = wl_container_of(listener, watch, Listener);
  // Destroy listeners run before the resource's own destructor, so the shm buffer can still be
  // asked for its size.
  TTestBuffer *buffer = watch->Buffer;
  // Its size, for counting by output: the buffers of an output have its size.
  if (wl_shm_buffer *shm = wl_shm_buffer_get(buffer->Resource)) {
    buffer->Width = wl_shm_buffer_get_width(shm);
    buffer->Height = wl_shm_buffer_get_height(shm);
  }
  // The record stays in AllBuffers, which keeps the pointers in committed frames valid and lets
  // BuffersMade go on counting it.
  buffer->Alive = false;
  buffer->Resource = nullptr;
  // A surface still pointing here would have Commit use a null Resource.
  for (const auto &surface : watch->Owner->Surfaces) {
    if (surface->Shown == buffer) surface->Shown = nullptr;
    if (surface->PendingBuffer == buffer) surface->PendingBuffer = nullptr;
  }
  wl_list_remove(&listener->link);
}

// Runs however the client goes, by its own disconnect or by wl_client_destroy. The null pointer
// keeps the destructor and DisconnectClient from destroying it again.
void TTestCompositor::ClientDestroyed(wl_listener *listener, void *) {
  TTestCompositor *self = wl_container_of(listener, self, ClientDestroyedListener);
  self->Client = nullptr;
}

// The surface made last for that output, as Surfaces is in order of creation; it may already be
// destroyed. Null when the output never had one. The index is not checked.
TTestSurface *TTestCompositor::SurfaceOn(size_t output) {
  TTestSurface *found = nullptr;
  for (const auto &surface : Surfaces)
    if (surface->Output == Outputs[output].get()) found = surface.get();
  return found;
}

namespace {

// A width above zero means the size is already known. Destroyed buffers are skipped, as
// BufferDestroyed stored their size while it could still be read.
void MeasureBuffer(TTestBuffer &buffer) {
  if (!buffer.Alive || buffer.Width > 0) return;
  if (wl_shm_buffer *shm = wl_shm_buffer_get(buffer.Resource)) {
    buffer.Width = wl_shm_buffer_get_width(shm);
    buffer.Height = wl_shm_buffer_get_height(shm);
  }
}

}  // namespace

int TTestCompositor::LiveBuffers(int32_t width, int32_t height) const {
  int count = 0;
  for (const auto &buffer : AllBuffers) {
    MeasureBuffer(*buffer);
    if (buffer->Alive && buffer->Width == width && buffer->Height == height) count++;
  }
  return count;
}

// Counts destroyed buffers too: after three of a size are made and one is destroyed, this gives 3
// and LiveBuffers gives 2.
int TTestCompositor::BuffersMade(int32_t width, int32_t height) const {
  int count = 0;
  for (const auto &buffer : AllBuffers) {
    MeasureBuffer(*buffer);
    if (buffer->Width == width && buffer->Height == height) count++;
  }
  return count;
}

int TTestCompositor::LiveBufferCount() const {
  return static_cast<int>(
      std::count_if(AllBuffers.begin(), AllBuffers.end(), [](const auto &buffer) { return buffer->Alive; }));
}

// The new peak starts from the buffers alive now, not from zero: with two alive, the next one made
// raises it to 3.
void TTestCompositor::ResetPeakLiveBuffers() { Peak = LiveBufferCount(); }

void TTestCompositor::DisconnectClient() {
  if (Client != nullptr) wl_client_destroy(Client);
}

// The client is told that the global is gone, but the TTestOutput stays in Outputs, so the other
// indexes and the surfaces' pointers to it remain valid.
void TTestCompositor::RemoveOutput(size_t output) {
  wl_global_destroy(Outputs[output]->Global);
  Outputs[output]->Global = nullptr;
}

void TTestCompositor::ResizeOutput(size_t output, int32_t width, int32_t height) {
  TTestOutput &resized = *Outputs[output];
  resized.Shape.Width = width;
  resized.Shape.Height = height;
  // Clears a mode given earlier, which SendMode would otherwise go on announcing in place of the
  // new size.
  resized.Shape.ModeWidth = resized.Shape.ModeHeight = 0;
  for (wl_resource *resource : resized.Bound) {
    SendMode(resource, resized.Shape);
    if (wl_resource_get_version(resource) >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(resource);
  }
  // A surface not yet configured is left out; its first commit will send it the new size.
  for (const auto &surface : Surfaces)
    if (surface->Output == &resized && surface->LayerAlive && surface->Configured)
      zwlr_layer_surface_v1_send_configure(surface->Layer, Serial++, static_cast<uint32_t>(width),
                                           static_cast<uint32_t>(height));
}

// Only tells the client; the layer surface lives on until the client destroys it.
void TTestCompositor::CloseLayerSurface(size_t output) {
  TTestSurface *surface = SurfaceOn(output);
  if (surface != nullptr && surface->LayerAlive) zwlr_layer_surface_v1_send_closed(surface->Layer);
}
