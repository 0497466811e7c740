#pragma once
// A small but real Wayland compositor inside a test process, made with
// libwayland-server, for what a headless sway cannot do on demand: take an
// output away (its global removed), close a layer surface, hide an output
// from frame callbacks, and release buffers either the way sway with pixman
// does (a buffer is held while it is shown) or at once (the way a compositor
// that copies buffers to a graphics card does).
//
// It offers wl_compositor (4), wl_shm (libwayland's own), wl_output (4) for
// each output given and zwlr_layer_shell_v1 (4), and where asked wp_viewporter
// and wp_fractional_scale_manager_v1 (telling each surface its output's
// preferred scale before its first configure). It really keeps the
// surfaces, layer surfaces and buffers the client makes, answers a layer
// surface's first commit with a configure of its output's size, copies the
// pixels of every buffer committed, and sends the frame callbacks of the
// outputs it shows every few milliseconds, as a display refreshing would.
// An output may be of no size, or of one no picture fits, and may change its
// size later (a new mode, and a configure of every layer surface on it). A
// viewport's destination of no size is refused as the protocol says, with
// its error. The client connects through a socket pair (WAYLAND_SOCKET).
//
// The display runs on a thread of its own. The test reaches the compositor's
// state only through Run, which runs a function on that thread and waits for
// its result; every state member below is that thread's alone otherwise.

#include <wayland-server-core.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TTestOutputShape {
  std::string Name;
  int32_t X = 0, Y = 0;
  int32_t Width = 0, Height = 0;  // logical: the layer surface's configured size
  // The current mode; 0: the logical size.
  int32_t ModeWidth = 0, ModeHeight = 0;
  int32_t Scale = 1;            // wl_output.scale
  uint32_t PreferredScale = 0;  // wp_fractional_scale_v1's, in 120ths
};

// The globals offered beside the ones always there.
struct TTestOffers {
  bool Viewporter = false;
  bool FractionalScale = false;
};

enum class TBufferRelease {
  WhenReplaced,  // the buffer shown is held until another one is committed
  AtCommit,      // every buffer is released as soon as it is committed
};

struct TTestBuffer {
  wl_resource *Resource = nullptr;  // only while Alive
  bool Alive = true;
  int32_t Width = 0, Height = 0;  // once created by wl_shm
};

// A buffer's pixels as a surface committed them, and how it was to be shown.
struct TCommittedFrame {
  const TTestBuffer *Buffer = nullptr;
  int32_t Width = 0, Height = 0;
  int32_t BufferScale = 1;
  int32_t ViewWidth = -1, ViewHeight = -1;  // the viewport's destination; -1: none
  std::vector<uint32_t> Pixels;             // 0x00RRGGBB, row by row
};

struct TTestOutput;

class TTestCompositor;

struct TTestSurface {
  TTestCompositor *Owner = nullptr;
  wl_resource *Resource = nullptr;
  bool Alive = true;
  // Its layer surface, and what the client asked of it.
  wl_resource *Layer = nullptr;
  bool LayerAlive = false;
  TTestOutput *Output = nullptr;
  uint32_t LayerKind = UINT32_MAX, Anchor = 0, Keyboard = UINT32_MAX;
  int32_t ExclusiveZone = INT32_MIN;
  std::string Namespace;
  bool Configured = false;
  // Double-buffered state, and the state committed.
  TTestBuffer *PendingBuffer = nullptr;
  bool BufferAttached = false;
  int32_t PendingScale = 1, BufferScale = 1;
  int32_t PendingViewWidth = -1, PendingViewHeight = -1, ViewWidth = -1, ViewHeight = -1;
  wl_resource *Fractional = nullptr;  // its wp_fractional_scale_v1, while alive
  std::vector<wl_resource *> PendingFrames;
  std::vector<wl_resource *> Frames;  // committed frame callbacks not answered yet
  TTestBuffer *Shown = nullptr;       // committed last (the compositor may have released it)
  std::vector<TCommittedFrame> Committed;
  int FramesAnswered = 0;  // frame callbacks done
};

struct TTestOutput {
  TTestOutputShape Shape;
  wl_global *Global = nullptr;       // null once removed
  std::vector<wl_resource *> Bound;  // the client's wl_output objects of it not released
  bool Visible = true;               // gets frame callbacks
  int FrameCallbacksLeft = -1;       // how many more are answered (then none, as if turned off); -1: all
};

class TTestCompositor {
 public:
  TTestCompositor(const std::vector<TTestOutputShape> &outputs, TBufferRelease release,
                  TTestOffers offers = {});
  ~TTestCompositor();
  TTestCompositor(const TTestCompositor &) = delete;
  TTestCompositor &operator=(const TTestCompositor &) = delete;

  // The client's end of the socket pair, for WAYLAND_SOCKET (once).
  int TakeClientSocket();

  // Runs `work` on the compositor's thread and returns its result.
  template <typename F>
  auto Run(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    Post([&task] { task(); });
    return result.get();
  }

  // On the compositor's thread only (inside Run):
  // The surface whose layer surface is on the output, made last; null if none.
  TTestSurface *SurfaceOn(size_t output);
  // Every buffer the client made, alive or not.
  const std::vector<std::unique_ptr<TTestBuffer>> &Buffers() const { return AllBuffers; }
  int LiveBuffers(int32_t width, int32_t height) const;
  int BuffersMade(int32_t width, int32_t height) const;
  TTestOutput &Output(size_t output) { return *Outputs[output]; }
  // Takes the output's global away (wl_registry.global_remove).
  void RemoveOutput(size_t output);
  // A new size for the output: its logical size and its mode become width x
  // height, told through wl_output, and every layer surface configured on it
  // gets a configure of that size.
  void ResizeOutput(size_t output, int32_t width, int32_t height);
  // Closes the output's layer surface (zwlr_layer_surface_v1.closed).
  void CloseLayerSurface(size_t output);
  // Ends the client's connection, as a compositor that goes away would.
  void DisconnectClient();
  bool ClientConnected() const { return Client != nullptr; }
  // The most buffers the client had at once since the last reset.
  int PeakLiveBuffers() const { return Peak; }
  void ResetPeakLiveBuffers();

 private:
  void Post(std::function<void()> work);
  void Loop();
  void Refresh();
  void Commit(TTestSurface &surface);
  int LiveBufferCount() const;

  // libwayland's callbacks; `data` is this compositor, a surface or an output.
  static int Woken(int fd, uint32_t mask, void *data);
  static int RefreshTimer(void *data);
  static void BindCompositor(wl_client *client, void *data, uint32_t version, uint32_t id);
  static void BindOutput(wl_client *client, void *data, uint32_t version, uint32_t id);
  static void SendMode(wl_resource *output, const TTestOutputShape &shape);
  static void BindLayerShell(wl_client *client, void *data, uint32_t version, uint32_t id);
  static void BindViewporter(wl_client *client, void *data, uint32_t version, uint32_t id);
  static void BindFractionalScale(wl_client *client, void *data, uint32_t version, uint32_t id);
  static void ResourceCreated(wl_listener *listener, void *data);
  static void BufferDestroyed(wl_listener *listener, void *data);
  static void ClientDestroyed(wl_listener *listener, void *data);

  friend struct TCompositorRequests;

  TBufferRelease Release;
  wl_display *Display = nullptr;
  wl_event_loop *EventLoop = nullptr;
  wl_event_source *RefreshSource = nullptr;
  wl_event_source *WakeSource = nullptr;
  wl_client *Client = nullptr;
  int ClientSocket = -1;
  int WakeFd = -1;
  uint32_t Serial = 1;
  int Peak = 0;
  bool Stopping = false;
  std::vector<std::unique_ptr<TTestOutput>> Outputs;
  std::vector<std::unique_ptr<TTestSurface>> Surfaces;
  std::vector<std::unique_ptr<TTestBuffer>> AllBuffers;
  struct TBufferWatch {
    wl_listener Listener;
    TTestCompositor *Owner;
    TTestBuffer *Buffer;
  };
  std::vector<std::unique_ptr<TBufferWatch>> BufferWatches;
  wl_listener ResourceCreatedListener{};
  wl_listener ClientDestroyedListener{};

  std::mutex QueueLock;
  std::vector<std::function<void()>> Queue;
  std::thread Thread;
};
