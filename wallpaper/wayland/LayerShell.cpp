// The layer-shell back end: chromulet-wallpaper on Wayland compositors that
// offer zwlr_layer_shell_v1 (sway, Hyprland, river, Wayfire, labwc, ...).
//
// Every output gets a surface of its own in the background layer, anchored
// to the output's four edges, taking no input and no keyboard. Its picture
// is made at the output's own pixels: at an integer scale a buffer of the
// logical size times the scale, shown with that buffer scale; at a
// fractional one a buffer at the output's pixels shown at the logical size
// through wp_viewport, so that the compositor draws it pixel for pixel: the
// logical size times the preferred scale where the compositor tells it
// (wp_fractional_scale_v1), else the mode's size (where it is not the
// logical size times wl_output's integer scale).
//
// The buffers are wl_shm buffers in memory files, XRGB8888, which is the
// renderer's 0x00RRGGBB. A standing picture keeps one buffer, the one the
// output shows. A new picture waits for the output's next frame callback
// before it is rendered, so an output the compositor does not show (under a
// full-screen window) costs nothing until it shows again; then it fades in
// over the one shown, frame by frame at the compositor's frame callbacks,
// from two more buffers (the new picture and the frame drawn), and a third
// only while the compositor still holds the frame it was given last. Between
// fades no frame callback is asked for and nothing wakes the program.
//
// A fade's memory has a ceiling: it keeps at most FadeFrames buffers of the
// output's size at once (those four), so at most MaxFadeBytesPerOutput
// (256 MiB) an output. Where four frames of the output would need more than
// that (beyond 16 megapixels), its new picture is cut in at once, in one
// buffer beside the one shown; and where a fade would need a fifth (a
// compositor that holds more than one buffer), it ends there, the new picture
// shown whole.
//
// Faults that pass stay with the output they concern. An output whose pixels
// fit no picture (PictureSizeFits: of no size, or absurd) gets no picture and
// no buffers, with one line on stderr, and the others go on; it gets its
// picture once its size fits. Memory that runs out for a buffer (a memory
// file that cannot be made, a mapping refused, std::bad_alloc) costs that
// output its fade, its new picture cut in where a buffer can still be had,
// else the whole picture it shows stays; one line tells which. Only a lost
// connection or a request the compositor refused is a TBackendError.
//
// libwayland calls the listeners below from C: no exception crosses them.
// The listeners only take what the compositor tells; a frame callback
// marks its output, and the work it asks for (rendering, blending, new
// buffers) is done once libwayland returned, in Settle. A fault a listener
// meets all the same (memory for a name) is kept and raised from there.

#include <sys/mman.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/Files.h"
#include "synthesis/FrameBlend.h"
#include "wallpaper/Backend.h"
#include "wallpaper/LayoutPlan.h"
#include "wallpaper/Pictures.h"
#include "wallpaper/wayland/OutputDescription.h"
#include "wallpaper/wayland/protocols/fractional-scale-v1-client-protocol.h"
#include "wallpaper/wayland/protocols/viewporter-client-protocol.h"
#include "wallpaper/wayland/protocols/wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wallpaper/wayland/protocols/xdg-output-unstable-v1-client-protocol.h"

namespace {

constexpr char BackendName[] = "layer-shell";
constexpr const char *SurfaceNamespace = ProgramName;
constexpr int32_t ExtendOverOthersZones = -1;  // zwlr_layer_surface_v1.set_exclusive_zone
constexpr char MemoryFileName[] = "chromulet-wallpaper-frame";
constexpr uint32_t BytesPerPixel = 4;
constexpr double FractionalScaleUnit = 120.0;  // wp_fractional_scale_v1 gives scales in 120ths
// wl_display_connect's default when WAYLAND_DISPLAY is not set.
constexpr char DefaultDisplayName[] = "wayland-0";
// Room for the outputs' descriptions and the first configures to arrive
// while the back end opens: each roundtrip answers the requests of the one
// before (binding, then the surfaces' first commits).
constexpr int OpeningRoundtrips = 4;
// The buffers a fade keeps at once: the frame it starts from, the new
// picture, the frame drawn, and the frame the compositor still holds.
constexpr int FadeFrames = 4;
constexpr char NoMemory[] = "not enough memory";

// The newest version of each global this back end speaks.
constexpr uint32_t CompositorVersion = 4;  // 3: buffer scale; 4: damage in buffer pixels
constexpr uint32_t ShmVersion = 1;
constexpr uint32_t LayerShellVersion = 3;  // 3: destroy
constexpr uint32_t ViewporterVersion = 1;
constexpr uint32_t FractionalScaleVersion = 1;

using TClock = std::chrono::steady_clock;

std::string DisplayName() {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  return std::string("WAYLAND_DISPLAY=") + (name != nullptr && name[0] != '\0' ? name : DefaultDisplayName);
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// A side in pixels from sizes and scales the compositor tells, whatever they
// are: an absurd side stays absurd (INT32_MAX) rather than wrapping round to
// one that looks reasonable; no side at all is 0.
int32_t PixelSide(double side) {
  if (!(side >= 0.5)) return 0;
  if (side >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(std::lround(side));
}

// Runs `work`: what a fault that passes says, or nothing where none came.
// Anything else goes on up.
template <typename F>
std::optional<std::string> Passing(F &&work) {
  try {
    work();
  } catch (const TPassingFault &e) {
    return std::string(e.what());
  } catch (const std::bad_alloc &) {
    return std::string(NoMemory);
  }
  return std::nullopt;
}

// Runs one part of a larger work: a fault is kept in `first`, where the
// first one met stays, and the other parts go on.
template <typename F>
void KeepingFault(std::exception_ptr &first, F &&work) noexcept {
  try {
    work();
  } catch (...) {
    if (!first) first = std::current_exception();
  }
}

// One wl_shm buffer: pixels in a memory file shared with the compositor.
// Raises TPassingFault where its memory cannot be had.
class TShmBuffer {
 public:
  TShmBuffer(wl_shm *shm, int32_t width, int32_t height) : Width(width), Height(height) {
    const uint64_t stride = static_cast<uint64_t>(std::max(width, 0)) * BytesPerPixel;
    Bytes = stride * static_cast<uint64_t>(std::max(height, 0));
    const std::string what = "cannot make a frame buffer of " + SizeText(width, height) + " pixels";
    if (width <= 0 || height <= 0 || Bytes > static_cast<uint64_t>(INT32_MAX))
      throw TPassingFault(what + ": a Wayland shared-memory buffer cannot hold it");
    TFileDescriptor file;
    try {
      file = MakeMemoryFile(MemoryFileName, Bytes);
    } catch (const TFileError &e) {
      throw TPassingFault(what + ": " + FileErrorText(e.Error()));
    }
    // Every page is made now, in one call, rather than at a fault each as the
    // frame is first drawn (each fault costs microseconds, tens of them in a
    // virtual machine, and a 3840x2160 frame has 8100 pages).
    Memory = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, file.Get(), 0);
    if (Memory == MAP_FAILED) {
      const int error = errno;
      throw TPassingFault(what + ": " + std::strerror(error));
    }
    // The request carries a copy of the descriptor; ours closes on return.
    wl_shm_pool *pool = wl_shm_create_pool(shm, file.Get(), static_cast<int32_t>(Bytes));
    Handle = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<int32_t>(stride),
                                       WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    wl_buffer_add_listener(Handle, &Listener, this);
  }
  ~TShmBuffer() {
    wl_buffer_destroy(Handle);
    munmap(Memory, Bytes);
  }
  TShmBuffer(const TShmBuffer &) = delete;
  TShmBuffer &operator=(const TShmBuffer &) = delete;

  wl_buffer *Buffer() const { return Handle; }
  uint32_t *Pixels() const { return static_cast<uint32_t *>(Memory); }
  size_t PixelCount() const { return static_cast<size_t>(Width) * static_cast<size_t>(Height); }
  bool Fits(int32_t width, int32_t height) const { return Width == width && Height == height; }

  const int32_t Width, Height;
  // Attached and not released since: the compositor may read it, so it is
  // not drawn into.
  bool Busy = false;
  // No longer wanted: destroyed once the compositor releases it.
  bool Retired = false;

 private:
  static void Released(void *data, wl_buffer *) noexcept { static_cast<TShmBuffer *>(data)->Busy = false; }
  static constexpr wl_buffer_listener Listener = {Released};

  uint64_t Bytes = 0;
  void *Memory = MAP_FAILED;
  wl_buffer *Handle = nullptr;
};

// How an output's buffer fills its surface.
struct TPlacement {
  int32_t PixelWidth = 0, PixelHeight = 0;  // the buffer: the picture's size
  int32_t BufferScale = 1;                  // wl_surface.set_buffer_scale
  int32_t ViewWidth = -1, ViewHeight = -1;  // the viewport's destination; -1: none
  bool operator==(const TPlacement &) const = default;
  bool SamePixels(const TPlacement &other) const {
    return PixelWidth == other.PixelWidth && PixelHeight == other.PixelHeight;
  }
};

class TLayerShell;

// One output: what the compositor tells of it, its surface, its buffers and
// where its pictures stand.
// What the compositor tells of it is its description (OutputDescription.h).
struct TOutput : TOutputDescription {
  TLayerShell *Owner = nullptr;
  wl_output *Output = nullptr;
  zxdg_output_v1 *XdgOutput = nullptr;

  wl_surface *Surface = nullptr;
  zwlr_layer_surface_v1 *Layer = nullptr;
  wp_viewport *Viewport = nullptr;
  wp_fractional_scale_v1 *Fractional = nullptr;
  bool Closed = false;  // the compositor closed its layer surface
  bool Configured = false;
  int32_t ConfiguredWidth = 0, ConfiguredHeight = 0;  // logical
  uint32_t PreferredScale = 0;                        // in 120ths; 0: not told

  std::vector<std::unique_ptr<TShmBuffer>> Buffers;
  TShmBuffer *Current = nullptr;    // attached last: what the output shows
  TPlacement Placement;             // how Current was attached
  std::optional<TPicture> Picture;  // the picture shown, once its fade ended
  std::optional<TPicture> Pending;  // the next, waiting for a frame callback
  wl_callback *Frame = nullptr;
  bool FrameCame = false;  // its frame callback came; acted on once libwayland returned
  // The output as the pictures were last planned for it (no name: never).
  TOutputGeometry Planned;
  // Where the output was left without its picture: a placement whose pixels
  // fit no picture (told once), or one where a fault met its picture. It is
  // not tried again there until the next pictures.
  std::optional<TPlacement> SkippedAt;

  // The fade in progress: from Old to New, begun at FadeStart.
  bool Fading = false;
  TShmBuffer *Old = nullptr, *New = nullptr;
  TPicture Incoming;
  TClock::time_point FadeStart;
};

// One line on stderr for a fault that passed on one output, and what the
// output shows instead.
void TellOutput(const TOutput &output, const std::string &fault, const char *outcome) {
  TellUser("on the output " + output.Name + ": " + fault + "; " + outcome);
}

class TLayerShell : public TBackend {
 public:
  TLayerShell(TPictureMaker &pictures, const TBackendSettings &settings);
  ~TLayerShell() override;
  TLayerShell(const TLayerShell &) = delete;
  TLayerShell &operator=(const TLayerShell &) = delete;

  std::vector<int> Descriptors() override { return {wl_display_get_fd(Display)}; }
  void BeforeWait() override;
  void AfterWait(bool readable) override;
  void NextPictures() override;

 private:
  void Open();
  void Close();
  // Registry
  static void Global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                     uint32_t version) noexcept;
  static void GlobalRemove(void *data, wl_registry *registry, uint32_t name) noexcept;
  void Offered(uint32_t name, const char *interface, uint32_t version);
  template <typename T>
  T *Bind(uint32_t name, const wl_interface *interface, uint32_t offered, uint32_t newest) {
    return static_cast<T *>(wl_registry_bind(Registry, name, interface, std::min(offered, newest)));
  }
  void AddOutput(uint32_t name, uint32_t version);
  void BindUnboundOutputs();
  void RemoveOutput(TOutput &output);
  void DestroySurface(TOutput &output);

  // Surface events
  static void Configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width,
                        uint32_t height) noexcept;
  static void Closed(void *data, zwlr_layer_surface_v1 *) noexcept;
  static void PreferredScale(void *data, wp_fractional_scale_v1 *, uint32_t scale) noexcept;
  static void FrameDone(void *data, wl_callback *, uint32_t) noexcept;

  // What the events ask for, done once the events read so far are handled.
  void Prepare();
  void Settle();
  void AtFrames();
  void SettleSeparate(const std::vector<TOutput *> &ready);
  void SettleSpanned(const std::vector<TOutput *> &ready);
  void ShowAnew(TOutput &output, const TPlacement &placement);
  std::vector<TOutput *> ReadyOutputs();
  bool Unfit(TOutput &output, const TPlacement &placement);
  TPlacement PlacementOf(const TOutput &output) const;
  static TOutputGeometry GeometryOf(const TOutput &output, const TPlacement &placement);
  void CreateSurface(TOutput &output);

  // Pictures and fades
  void ShowAtOnce(TOutput &output, const TPicture &picture, const TPlacement &placement,
                  const TShmBuffer *spare = nullptr);
  template <typename F>
  bool ForOutput(TOutput &output, const TPlacement &placement, F &&work);
  void BeginTransition(TOutput &output, TPicture picture);
  void StartFade(TOutput &output);
  void BeginFade(TOutput &output, TShmBuffer &fresh, TPicture picture);
  void StepFade(TOutput &output);
  void FinishFade(TOutput &output);
  void CancelTransition(TOutput &output);
  void Attach(TOutput &output, TShmBuffer &buffer, const TPlacement &placement);
  void RequestFrame(TOutput &output);
  TShmBuffer *FreeBuffer(TOutput &output, int32_t width, int32_t height,
                         std::initializer_list<const TShmBuffer *> keep, size_t most = SIZE_MAX);
  static void RetireAllBut(TOutput &output, std::initializer_list<const TShmBuffer *> keep);
  static void DropReleased(TOutput &output);
  static const TPicture &NewestPicture(const TOutput &output);

  // A listener's body: a fault it meets is kept, to be raised once
  // libwayland returned.
  template <typename F>
  void Listening(F &&body) noexcept {
    KeepingFault(Kept, body);
  }

  [[noreturn]] void ThrowDisplayError();

  TPictureMaker &Pictures;
  TBackendSettings Settings;
  wl_display *Display = nullptr;
  wl_registry *Registry = nullptr;
  wl_compositor *Compositor = nullptr;
  uint32_t CompositorBound = 0;
  wl_shm *Shm = nullptr;
  zwlr_layer_shell_v1 *LayerShell = nullptr;
  zxdg_output_manager_v1 *XdgOutputs = nullptr;
  wp_viewporter *Viewporter = nullptr;
  wp_fractional_scale_manager_v1 *FractionalScales = nullptr;
  std::vector<std::unique_ptr<TOutput>> Outputs;
  // The outputs offered that memory did not suffice to take on: their
  // globals' names and versions, bound at the next chance.
  std::vector<std::pair<uint32_t, uint32_t>> UnboundOutputs;
  // Spanning: the layout the pictures shown were made over.
  // Spanning: the layout the last pictures were planned for.
  std::vector<TPlannedOutput> SpannedLayout;
  // The first fault a listener met since the last Settle.
  std::exception_ptr Kept;
  // wl_display_prepare_read went through: AfterWait reads or cancels.
  bool ReadPrepared = false;

  static constexpr wl_registry_listener RegistryListener = {Global, GlobalRemove};
  static constexpr zwlr_layer_surface_v1_listener LayerListener = {Configure, Closed};
  static constexpr wp_fractional_scale_v1_listener FractionalListener = {PreferredScale};
  static constexpr wl_callback_listener FrameListener = {FrameDone};
};

// --- Opening and closing ------------------------------------------------------

TLayerShell::TLayerShell(TPictureMaker &pictures, const TBackendSettings &settings)
    : Pictures(pictures), Settings(settings) {
  try {
    Open();
  } catch (...) {
    Close();
    throw;
  }
}

TLayerShell::~TLayerShell() { Close(); }

void TLayerShell::Open() {
  Display = wl_display_connect(nullptr);
  if (Display == nullptr)
    throw TBackendError("cannot connect to the Wayland display (" + DisplayName() +
                        "): " + std::strerror(errno));
  Registry = wl_display_get_registry(Display);
  wl_registry_add_listener(Registry, &RegistryListener, this);
  if (wl_display_roundtrip(Display) < 0) ThrowDisplayError();
  if (LayerShell == nullptr)
    throw TBackendError("the Wayland compositor offers no layer-shell (zwlr_layer_shell_v1)");
  if (Compositor == nullptr) throw TBackendError("the Wayland compositor offers no wl_compositor");
  if (Shm == nullptr) throw TBackendError("the Wayland compositor offers no shared-memory buffers (wl_shm)");
  // The outputs there now are described and their surfaces configured
  // before any gets a picture: then they get their first pictures together,
  // with their seeds in the order of their names.
  for (int i = 0; i < OpeningRoundtrips; ++i) {
    Prepare();
    if (wl_display_roundtrip(Display) < 0) ThrowDisplayError();
    const bool waiting = std::any_of(Outputs.begin(), Outputs.end(), [](const auto &o) {
      return !o->Closed && !(o->Described && o->Configured);
    });
    if (!waiting) break;
  }
  // A fault that passes leaves the outputs it met without their first
  // pictures until the next ones; the back end is open all the same.
  if (const std::optional<std::string> fault = Passing([this] { Settle(); }))
    TellUser(*fault + "; the pictures wait for the next change");
}

// Everything goes, what the connection did not get to yet as well.
void TLayerShell::Close() {
  if (Display == nullptr) return;
  while (!Outputs.empty()) RemoveOutput(*Outputs.back());
  if (FractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(FractionalScales);
  if (Viewporter != nullptr) wp_viewporter_destroy(Viewporter);
  if (XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(XdgOutputs);
  if (LayerShell != nullptr) {
    if (zwlr_layer_shell_v1_get_version(LayerShell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
      zwlr_layer_shell_v1_destroy(LayerShell);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy *>(LayerShell));
  }
  if (Shm != nullptr) wl_shm_destroy(Shm);
  if (Compositor != nullptr) wl_compositor_destroy(Compositor);
  if (Registry != nullptr) wl_registry_destroy(Registry);
  if (ReadPrepared) wl_display_cancel_read(Display);
  wl_display_flush(Display);
  wl_display_disconnect(Display);
  Display = nullptr;
}

void TLayerShell::Global(void *data, wl_registry *, uint32_t name, const char *interface,
                         uint32_t version) noexcept {
  auto *self = static_cast<TLayerShell *>(data);
  self->Listening([&] { self->Offered(name, interface, version); });
}

void TLayerShell::Offered(uint32_t name, const char *interface, uint32_t version) {
  const auto is = [interface](const wl_interface &kind) { return std::strcmp(interface, kind.name) == 0; };
  if (is(wl_compositor_interface) && Compositor == nullptr) {
    Compositor = Bind<wl_compositor>(name, &wl_compositor_interface, version, CompositorVersion);
    CompositorBound = std::min(version, CompositorVersion);
  } else if (is(wl_shm_interface) && Shm == nullptr) {
    Shm = Bind<wl_shm>(name, &wl_shm_interface, version, ShmVersion);
  } else if (is(zwlr_layer_shell_v1_interface) && LayerShell == nullptr) {
    LayerShell = Bind<zwlr_layer_shell_v1>(name, &zwlr_layer_shell_v1_interface, version, LayerShellVersion);
  } else if (is(zxdg_output_manager_v1_interface) && XdgOutputs == nullptr) {
    XdgOutputs = Bind<zxdg_output_manager_v1>(name, &zxdg_output_manager_v1_interface, version,
                                              XdgOutputManagerVersion);
  } else if (is(wp_viewporter_interface) && Viewporter == nullptr) {
    Viewporter = Bind<wp_viewporter>(name, &wp_viewporter_interface, version, ViewporterVersion);
  } else if (is(wp_fractional_scale_manager_v1_interface) && FractionalScales == nullptr) {
    FractionalScales = Bind<wp_fractional_scale_manager_v1>(name, &wp_fractional_scale_manager_v1_interface,
                                                            version, FractionalScaleVersion);
  } else if (is(wl_output_interface)) {
    // Noted first: where memory does not suffice to take it on now, it is
    // taken on at the next chance.
    UnboundOutputs.emplace_back(name, version);
    BindUnboundOutputs();
  }
}

void TLayerShell::GlobalRemove(void *data, wl_registry *, uint32_t name) noexcept {
  auto *self = static_cast<TLayerShell *>(data);
  std::erase_if(self->UnboundOutputs, [name](const auto &output) { return output.first == name; });
  for (const auto &output : self->Outputs)
    if (output->GlobalName == name) {
      self->RemoveOutput(*output);
      return;
    }
}

// Takes on an output: everything that may fail comes before it is bound.
void TLayerShell::AddOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<TOutput>();
  output->Owner = this;
  Outputs.reserve(Outputs.size() + 1);
  output->Output = BindDescribedOutput(Registry, name, version, *output);
  Outputs.push_back(std::move(output));
}

void TLayerShell::BindUnboundOutputs() {
  while (!UnboundOutputs.empty()) {
    const auto [name, version] = UnboundOutputs.front();
    AddOutput(name, version);
    UnboundOutputs.erase(UnboundOutputs.begin());
  }
}

// Everything of the output goes at once: its surface, every buffer, and its
// descriptions.
void TLayerShell::RemoveOutput(TOutput &output) {
  Pictures.Forget(output.Name);
  DestroySurface(output);
  if (output.XdgOutput != nullptr) zxdg_output_v1_destroy(output.XdgOutput);
  if (wl_output_get_version(output.Output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(output.Output);
  else
    wl_output_destroy(output.Output);
  std::erase_if(Outputs, [&](const auto &o) { return o.get() == &output; });
}

void TLayerShell::DestroySurface(TOutput &output) {
  CancelTransition(output);
  output.Current = nullptr;
  output.Buffers.clear();
  if (output.Fractional != nullptr) wp_fractional_scale_v1_destroy(output.Fractional);
  if (output.Viewport != nullptr) wp_viewport_destroy(output.Viewport);
  if (output.Layer != nullptr) zwlr_layer_surface_v1_destroy(output.Layer);
  if (output.Surface != nullptr) wl_surface_destroy(output.Surface);
  output.Fractional = nullptr;
  output.Viewport = nullptr;
  output.Layer = nullptr;
  output.Surface = nullptr;
  output.Configured = false;
  output.Picture.reset();
}

// --- What the compositor tells -------------------------------------------------

void TLayerShell::Configure(void *data, zwlr_layer_surface_v1 *layer, uint32_t serial, uint32_t width,
                            uint32_t height) noexcept {
  auto *output = static_cast<TOutput *>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // Anchored to all four edges, the surface gets the output's size; a side
  // left to the client takes the output's logical size.
  output->ConfiguredWidth = static_cast<int32_t>(std::min<uint32_t>(width, INT32_MAX));
  output->ConfiguredHeight = static_cast<int32_t>(std::min<uint32_t>(height, INT32_MAX));
  output->Configured = true;
}

void TLayerShell::Closed(void *data, zwlr_layer_surface_v1 *) noexcept {
  auto *output = static_cast<TOutput *>(data);
  output->Owner->DestroySurface(*output);
  output->Closed = true;
}

void TLayerShell::PreferredScale(void *data, wp_fractional_scale_v1 *, uint32_t scale) noexcept {
  static_cast<TOutput *>(data)->PreferredScale = scale;
}

// The frame it asks for is drawn once libwayland returned (AtFrames).
void TLayerShell::FrameDone(void *data, wl_callback *, uint32_t) noexcept {
  auto *output = static_cast<TOutput *>(data);
  wl_callback_destroy(output->Frame);
  output->Frame = nullptr;
  output->FrameCame = true;
}

// --- The loop's calls -----------------------------------------------------------

// The read is prepared before any fault that passes is raised, so that
// AfterWait always finds it so.
void TLayerShell::BeforeWait() {
  std::exception_ptr fault;
  while (wl_display_prepare_read(Display) != 0) {
    if (wl_display_dispatch_pending(Display) < 0) ThrowDisplayError();
    KeepingFault(fault, [this] { Settle(); });
  }
  ReadPrepared = true;
  // What does not go now (the socket is full) goes with the next flush.
  if (wl_display_flush(Display) < 0 && errno != EAGAIN) {
    ReadPrepared = false;
    wl_display_cancel_read(Display);
    ThrowDisplayError();
  }
  if (fault) std::rethrow_exception(fault);
}

void TLayerShell::AfterWait(bool readable) {
  if (ReadPrepared) {
    ReadPrepared = false;
    if (readable) {
      if (wl_display_read_events(Display) < 0) ThrowDisplayError();
    } else {
      wl_display_cancel_read(Display);
    }
  }
  if (wl_display_dispatch_pending(Display) < 0) ThrowDisplayError();
  Settle();
}

// Every output that fits a picture gets the next. One that cannot show it
// keeps what it shows, told in one line; where none could, the change
// failed as a whole and is raised, for the loop to try again soon.
void TLayerShell::NextPictures() {
  std::vector<TOutput *> ready;
  std::vector<TOutputGeometry> layout;
  for (TOutput *output : ReadyOutputs()) {
    const TPlacement placement = PlacementOf(*output);
    if (Unfit(*output, placement)) continue;
    ready.push_back(output);
    layout.push_back(GeometryOf(*output, placement));
  }
  std::vector<TPicture> pictures = Pictures.Next(layout);
  if (Pictures.Spanning()) {
    SpannedLayout.clear();
    for (const TOutputGeometry &g : layout) SpannedLayout.push_back({g, true});
  }
  for (size_t i = 0; i < ready.size(); ++i) ready[i]->Planned = layout[i];
  std::vector<std::pair<TOutput *, std::string>> faults;
  for (size_t i = 0; i < ready.size(); ++i) {
    TOutput &output = *ready[i];
    output.SkippedAt.reset();
    if (std::optional<std::string> fault =
            Passing([&] { BeginTransition(output, std::move(pictures[i])); })) {
      output.SkippedAt = PlacementOf(output);
      faults.emplace_back(&output, std::move(*fault));
    }
  }
  if (faults.empty()) return;
  if (faults.size() == ready.size()) {
    std::string what;
    for (const auto &[output, fault] : faults)
      what += (what.empty() ? "" : "; ") + std::string("on the output ") + output->Name + ": " + fault;
    throw TPassingFault(what);
  }
  for (const auto &[output, fault] : faults)
    TellOutput(*output, fault,
               output->Current != nullptr ? "it keeps the picture it shows"
                                          : "it shows no picture until the next change");
}

void TLayerShell::ThrowDisplayError() {
  const int error = wl_display_get_error(Display);
  if (error == EPROTO) {
    const wl_interface *interface = nullptr;
    uint32_t object = 0;
    const uint32_t code = wl_display_get_protocol_error(Display, &interface, &object);
    throw TBackendError("the Wayland compositor refused a request (" +
                        std::string(interface != nullptr ? interface->name : "unknown interface") +
                        " error " + std::to_string(code) + ")");
  }
  throw TBackendError("lost the Wayland display (" + DisplayName() +
                      "): " + std::strerror(error != 0 ? error : errno));
}

// --- Settling what the events changed --------------------------------------------

// Every output gets its description in the layout and its surface.
void TLayerShell::Prepare() {
  Listening([this] { BindUnboundOutputs(); });
  for (const auto &output : Outputs) {
    if (XdgOutputs != nullptr && output->XdgOutput == nullptr) {
      output->XdgOutput = DescribeLogically(XdgOutputs, output->Output, *output);
    }
    if (output->Surface == nullptr && !output->Closed) CreateSurface(*output);
  }
}

// Each part goes on whatever the one before met; the first fault met, a
// listener's first, is raised at the end.
void TLayerShell::Settle() {
  Prepare();
  std::exception_ptr fault = std::exchange(Kept, nullptr);
  for (const auto &output : Outputs)
    if (std::exception_ptr met = std::exchange(output->Fault, nullptr); met && !fault) fault = met;
  KeepingFault(fault, [this] { AtFrames(); });
  KeepingFault(fault, [this] {
    const std::vector<TOutput *> ready = ReadyOutputs();
    if (Pictures.Spanning())
      SettleSpanned(ready);
    else
      SettleSeparate(ready);
  });
  for (const auto &output : Outputs) DropReleased(*output);
  if (fault) std::rethrow_exception(fault);
}

// The outputs whose frame callback came: a new picture's fade begins, or the
// next frame of one is drawn. Each output on its own.
void TLayerShell::AtFrames() {
  std::exception_ptr fault;
  for (const auto &output : Outputs) {
    if (!output->FrameCame) continue;
    output->FrameCame = false;
    KeepingFault(fault, [&] {
      if (output->Pending)
        StartFade(*output);
      else if (output->Fading)
        StepFade(*output);
    });
  }
  if (fault) std::rethrow_exception(fault);
}

// Ready for a picture: described, placed in the layout (where the
// compositor tells places) and its surface configured.
std::vector<TOutput *> TLayerShell::ReadyOutputs() {
  std::vector<TOutput *> ready;
  for (const auto &output : Outputs)
    if (output->Surface != nullptr && output->Configured && output->Described &&
        (XdgOutputs == nullptr || output->LogicalKnown))
      ready.push_back(output.get());
  return ready;
}

// Whether the output's pixels fit no picture. Such an output gets none and
// keeps no buffers, told once for each size it takes: its surface goes with
// them and comes back unmapped, to be configured anew (a layer surface that
// shows nothing has no buffer).
bool TLayerShell::Unfit(TOutput &output, const TPlacement &placement) {
  if (PictureSizeFits(placement.PixelWidth, placement.PixelHeight)) return false;
  if (output.SkippedAt == placement) return true;
  output.SkippedAt = placement;
  if (!output.Buffers.empty()) DestroySurface(output);
  TellUser("the output " + output.Name + " is " + SizeText(placement.PixelWidth, placement.PixelHeight) +
           " pixels, which no picture fits; it shows none until its size changes");
  return true;
}

// Each output on its own, as PlanOutputs says: a new one gets the next
// picture, one whose size changed the same picture at its new size, and one
// whose place or scale changed without changing its pixels the same buffer
// shown anew. An output skipped where it stands waits for the next pictures.
void TLayerShell::SettleSeparate(const std::vector<TOutput *> &ready) {
  std::vector<TOutput *> planned;
  std::vector<TPlannedOutput> before;
  std::vector<TOutputGeometry> now;
  for (TOutput *output : ready) {
    const TPlacement placement = PlacementOf(*output);
    if (output->SkippedAt == placement) continue;
    planned.push_back(output);
    before.push_back({output->Planned, output->Current != nullptr});
    now.push_back(GeometryOf(*output, placement));
  }
  const std::vector<TOutputPlan> plans = PlanOutputs(before, now, false);
  std::vector<TOutput *> fresh;
  std::vector<TOutputGeometry> freshLayout;
  for (size_t i = 0; i < planned.size(); ++i) {
    TOutput &output = *planned[i];
    const TPlacement placement = PlacementOf(output);
    output.Planned = now[i];
    switch (plans[i].Action) {
      case TOutputAction::Unfit:
        Unfit(output, placement);
        break;
      case TOutputAction::Keep:
      case TOutputAction::Reshow:
        ShowAnew(output, placement);
        break;
      case TOutputAction::Again:
        ForOutput(output, placement,
                  [&] { ShowAtOnce(output, Pictures.Again(NewestPicture(output), now[i]), placement); });
        break;
      case TOutputAction::Next:
        fresh.push_back(&output);
        freshLayout.push_back(now[i]);
        break;
    }
  }
  if (fresh.empty()) return;
  std::vector<TPicture> pictures;
  try {
    pictures = Pictures.Next(freshLayout);
  } catch (...) {
    for (TOutput *output : fresh) output->SkippedAt = PlacementOf(*output);
    throw;
  }
  for (size_t i = 0; i < fresh.size(); ++i) {
    const TPlacement placement = PlacementOf(*fresh[i]);
    ForOutput(*fresh[i], placement, [&] { ShowAtOnce(*fresh[i], pictures[i], placement); });
  }
}

// Spanning, as PlanOutputs says: when the layout of the outputs that fit a
// picture changes every output gets its part of the next picture over the
// new one: at once where its size changed, else fading in. The layout
// counts as settled before its picture is made: where that fails, the next
// pictures try again.
void TLayerShell::SettleSpanned(const std::vector<TOutput *> &ready) {
  std::vector<TOutputGeometry> now;
  for (TOutput *output : ready) now.push_back(GeometryOf(*output, PlacementOf(*output)));
  const std::vector<TOutputPlan> plans = PlanOutputs(SpannedLayout, now, true);
  std::vector<size_t> shown;
  bool changed = false;
  for (size_t i = 0; i < ready.size(); ++i) {
    TOutput &output = *ready[i];
    const TPlacement placement = PlacementOf(output);
    if (plans[i].Action == TOutputAction::Unfit) {
      Unfit(output, placement);
      continue;
    }
    shown.push_back(i);
    if (plans[i].Action == TOutputAction::Next)
      changed = true;
    else
      ShowAnew(output, placement);
  }
  if (!changed) return;
  std::vector<TOutputGeometry> layout;
  SpannedLayout.clear();
  for (const size_t i : shown) {
    layout.push_back(now[i]);
    SpannedLayout.push_back({now[i], true});
  }
  std::vector<TPicture> pictures = Pictures.Next(layout);
  for (size_t k = 0; k < shown.size(); ++k) {
    TOutput &output = *ready[shown[k]];
    const TPlacement placement = PlacementOf(output);
    if (plans[shown[k]].OverShown && output.Current != nullptr && placement.SamePixels(output.Placement)) {
      ShowAnew(output, placement);
      BeginTransition(output, std::move(pictures[k]));
    } else {
      ForOutput(output, placement, [&] { ShowAtOnce(output, pictures[k], placement); });
    }
  }
}

// The buffer an output shows, attached again where its placement changed
// (another scale, or the viewport's size) without changing its pixels.
void TLayerShell::ShowAnew(TOutput &output, const TPlacement &placement) {
  if (output.Current == nullptr || placement == output.Placement) return;
  Attach(output, *output.Current, placement);
  wl_surface_commit(output.Surface);
}

// The buffer's size and how it is shown; see the top of the file. Sizes
// beyond reason give pixels that fit no picture, never ones that wrap round.
TPlacement TLayerShell::PlacementOf(const TOutput &output) const {
  TPlacement placement;
  int32_t logicalWidth = output.LogicalKnown ? output.LogicalWidth : output.ConfiguredWidth;
  int32_t logicalHeight = output.LogicalKnown ? output.LogicalHeight : output.ConfiguredHeight;
  // The surface's size: the configured one, or the output's where the
  // compositor leaves a side to the client.
  const int32_t width = output.ConfiguredWidth > 0 ? output.ConfiguredWidth : logicalWidth;
  const int32_t height = output.ConfiguredHeight > 0 ? output.ConfiguredHeight : logicalHeight;
  // A surface of no size has no pixels.
  if (width <= 0 || height <= 0) return placement;
  if (logicalWidth <= 0 || logicalHeight <= 0) {
    logicalWidth = width;
    logicalHeight = height;
  }
  if (output.PreferredScale > 0 && output.Viewport != nullptr) {
    const double scale = output.PreferredScale / FractionalScaleUnit;
    placement.PixelWidth = PixelSide(width * scale);
    placement.PixelHeight = PixelSide(height * scale);
    placement.ViewWidth = width;
    placement.ViewHeight = height;
    return placement;
  }
  // The mode in the surface's orientation.
  const int32_t modeWidth = output.OrientedModeWidth(), modeHeight = output.OrientedModeHeight();
  const int64_t scale = output.Scale;
  const bool integral = modeWidth <= 0 || modeHeight <= 0 ||
                        (logicalWidth * scale == modeWidth && logicalHeight * scale == modeHeight);
  if (integral || output.Viewport == nullptr) {
    placement.PixelWidth = PixelSide(static_cast<double>(width) * static_cast<double>(scale));
    placement.PixelHeight = PixelSide(static_cast<double>(height) * static_cast<double>(scale));
    placement.BufferScale = output.Scale;
    return placement;
  }
  const auto pixels = [](int32_t size, int32_t logical, int32_t mode) {
    return size == logical ? mode : PixelSide(static_cast<double>(size) * mode / logical);
  };
  placement.PixelWidth = pixels(width, logicalWidth, modeWidth);
  placement.PixelHeight = pixels(height, logicalHeight, modeHeight);
  placement.ViewWidth = width;
  placement.ViewHeight = height;
  return placement;
}

TOutputGeometry TLayerShell::GeometryOf(const TOutput &output, const TPlacement &placement) {
  TOutputGeometry geometry;
  geometry.Name = output.Name;
  geometry.X = output.X;
  geometry.Y = output.Y;
  geometry.Width =
      placement.ViewWidth > 0 ? placement.ViewWidth : placement.PixelWidth / placement.BufferScale;
  geometry.Height =
      placement.ViewHeight > 0 ? placement.ViewHeight : placement.PixelHeight / placement.BufferScale;
  geometry.PixelWidth = placement.PixelWidth;
  geometry.PixelHeight = placement.PixelHeight;
  return geometry;
}

// A background surface over the whole output that takes no input: clicks
// and the keyboard go to whatever lies above it or nowhere.
void TLayerShell::CreateSurface(TOutput &output) {
  output.Surface = wl_compositor_create_surface(Compositor);
  wl_region *nothing = wl_compositor_create_region(Compositor);
  wl_surface_set_input_region(output.Surface, nothing);
  wl_region_destroy(nothing);
  if (Viewporter != nullptr) output.Viewport = wp_viewporter_get_viewport(Viewporter, output.Surface);
  if (FractionalScales != nullptr) {
    output.Fractional = wp_fractional_scale_manager_v1_get_fractional_scale(FractionalScales, output.Surface);
    wp_fractional_scale_v1_add_listener(output.Fractional, &FractionalListener, &output);
  }
  output.Layer = zwlr_layer_shell_v1_get_layer_surface(
      LayerShell, output.Surface, output.Output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, SurfaceNamespace);
  zwlr_layer_surface_v1_add_listener(output.Layer, &LayerListener, &output);
  zwlr_layer_surface_v1_set_anchor(
      output.Layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                        ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(output.Layer, 0, 0);
  // -1: it reserves no space, and is not moved off the space others (a
  // bar) reserve; with 0 the compositor would fit it beside a bar, smaller
  // than the output.
  zwlr_layer_surface_v1_set_exclusive_zone(output.Layer, ExtendOverOthersZones);
  zwlr_layer_surface_v1_set_keyboard_interactivity(output.Layer,
                                                   ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // The first commit has no buffer: the compositor answers with a configure.
  wl_surface_commit(output.Surface);
}

// --- Pictures and fades -----------------------------------------------------------

// Shows the picture now, without a fade: a first picture, one at a new
// size, or one cut in. Where it cannot (a fault that passes), the output
// stays as it was: neither the buffer shown nor `spare` is drawn into, but
// that the one shown serves where the compositor released it and no other
// buffer can be had.
void TLayerShell::ShowAtOnce(TOutput &output, const TPicture &picture, const TPlacement &placement,
                             const TShmBuffer *spare) {
  TPicture shown = picture;
  TShmBuffer *buffer = nullptr;
  try {
    buffer = FreeBuffer(output, picture.Width, picture.Height, {output.Current, spare});
  } catch (...) {
    TShmBuffer *current = output.Current;
    if (current == nullptr || current->Busy || current == spare ||
        !current->Fits(picture.Width, picture.Height))
      throw;
    buffer = current;
  }
  RenderPicture(shown, buffer->Pixels());
  CancelTransition(output);
  Attach(output, *buffer, placement);
  wl_surface_commit(output.Surface);
  RetireAllBut(output, {buffer});
  output.Picture = std::move(shown);
  output.SkippedAt.reset();
  Pictures.Record(*output.Picture);
}

// Runs one output's part of a change. A fault that passes leaves the output
// as `work` left it, skipped at that placement until the next pictures, and
// is told in one line; false then.
template <typename F>
bool TLayerShell::ForOutput(TOutput &output, const TPlacement &placement, F &&work) {
  const std::optional<std::string> fault = Passing(work);
  if (!fault) return true;
  output.SkippedAt = placement;
  TellOutput(output, *fault,
             output.Current != nullptr ? "it keeps the picture it shows"
                                       : "it shows no picture until the next change");
  return false;
}

// The next picture waits for the output's next frame callback: the output
// shows (an output the compositor does not show gets none).
void TLayerShell::BeginTransition(TOutput &output, TPicture picture) {
  if (output.Current == nullptr || !output.Current->Fits(picture.Width, picture.Height)) {
    ShowAtOnce(output, picture, PlacementOf(output));
    return;
  }
  output.Pending = std::move(picture);
  if (output.Frame == nullptr) {
    RequestFrame(output);
    wl_surface_commit(output.Surface);
  }
}

// At the frame callback: the new picture is rendered, and the fade begins
// from the frame the output shows, which is its first frame. Where no fade
// is wanted, none fits the ceiling, or its buffer cannot be had, the picture
// is cut in; where that cannot be done either, the output keeps a whole
// picture: the one a fade in progress goes to, or the one it shows.
void TLayerShell::StartFade(TOutput &output) {
  TPicture next = std::move(*output.Pending);
  output.Pending.reset();
  std::optional<std::string> fault;
  if (Settings.FadeSeconds > 0 && output.Current->Fits(next.Width, next.Height) &&
      FadeFits(next.Width, next.Height, FadeFrames)) {
    TShmBuffer *fresh = nullptr;
    // Neither the frame shown nor the picture of a fade in progress is drawn into.
    fault = Passing([&] {
      fresh = FreeBuffer(output, next.Width, next.Height, {output.Current, output.New}, FadeFrames);
      if (fresh != nullptr) RenderPicture(next, fresh->Pixels());
    });
    if (!fault && fresh != nullptr) {
      BeginFade(output, *fresh, std::move(next));
      return;
    }
  }
  const std::optional<std::string> cutFault =
      Passing([&] { ShowAtOnce(output, next, output.Placement, output.New); });
  if (!cutFault) {
    if (fault) TellOutput(output, *fault, "its new picture is cut in without a fade");
    return;
  }
  if (output.Fading)
    FinishFade(output);
  else
    RetireAllBut(output, {output.Current});
  TellOutput(output, fault ? *fault : *cutFault, "it keeps the picture it shows");
}

void TLayerShell::BeginFade(TOutput &output, TShmBuffer &fresh, TPicture picture) {
  RetireAllBut(output, {output.Current, &fresh});
  output.Old = output.Current;
  output.New = &fresh;
  output.Incoming = std::move(picture);
  output.Fading = true;
  output.FadeStart = TClock::now();
  RequestFrame(output);
  wl_surface_commit(output.Surface);
}

// At each frame callback of a fade: the blend of the old and the new
// picture at the time since the fade began, and at its end the new picture
// itself, which then stands alone. Where no buffer for the frame can be had
// within the ceiling, the new picture is shown whole from there.
void TLayerShell::StepFade(TOutput &output) {
  const double t =
      std::chrono::duration<double>(TClock::now() - output.FadeStart).count() / Settings.FadeSeconds;
  if (t >= 1.0) {
    FinishFade(output);
    return;
  }
  TShmBuffer *frame = nullptr;
  const std::optional<std::string> fault = Passing([&] {
    frame = FreeBuffer(output, output.New->Width, output.New->Height, {output.Old, output.New}, FadeFrames);
  });
  if (frame == nullptr) {
    FinishFade(output);
    if (fault) TellOutput(output, *fault, "its new picture is cut in without the rest of its fade");
    return;
  }
  BlendFrames(output.Old->Pixels(), output.New->Pixels(), frame->Pixels(), frame->PixelCount(),
              FadeWeight(t));
  Attach(output, *frame, output.Placement);
  RequestFrame(output);
  wl_surface_commit(output.Surface);
}

// The fade's new picture shown whole, standing alone from now.
void TLayerShell::FinishFade(TOutput &output) {
  TShmBuffer &shown = *output.New;
  Attach(output, shown, output.Placement);
  wl_surface_commit(output.Surface);
  output.Fading = false;
  output.Old = output.New = nullptr;
  RetireAllBut(output, {&shown});
  output.Picture = std::move(output.Incoming);
  Pictures.Record(*output.Picture);
}

void TLayerShell::CancelTransition(TOutput &output) {
  if (output.Frame != nullptr) wl_callback_destroy(output.Frame);
  output.Frame = nullptr;
  output.FrameCame = false;
  output.Pending.reset();
  output.Fading = false;
  output.Old = output.New = nullptr;
}

void TLayerShell::Attach(TOutput &output, TShmBuffer &buffer, const TPlacement &placement) {
  if (CompositorBound >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
    wl_surface_set_buffer_scale(output.Surface, placement.BufferScale);
  if (output.Viewport != nullptr)
    wp_viewport_set_destination(output.Viewport, placement.ViewWidth, placement.ViewHeight);
  wl_surface_attach(output.Surface, buffer.Buffer(), 0, 0);
  if (CompositorBound >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
    wl_surface_damage_buffer(output.Surface, 0, 0, buffer.Width, buffer.Height);
  else
    wl_surface_damage(output.Surface, 0, 0, INT32_MAX, INT32_MAX);
  buffer.Busy = true;
  output.Current = &buffer;
  output.Placement = placement;
}

void TLayerShell::RequestFrame(TOutput &output) {
  output.Frame = wl_surface_frame(output.Surface);
  wl_callback_add_listener(output.Frame, &FrameListener, &output);
}

// A buffer of that size the compositor does not hold, other than those to
// keep; a new one where there is none, unless the output has `most` buffers
// already: none then (null).
TShmBuffer *TLayerShell::FreeBuffer(TOutput &output, int32_t width, int32_t height,
                                    std::initializer_list<const TShmBuffer *> keep, size_t most) {
  for (const auto &buffer : output.Buffers)
    if (!buffer->Busy && !buffer->Retired && buffer->Fits(width, height) &&
        std::find(keep.begin(), keep.end(), buffer.get()) == keep.end())
      return buffer.get();
  if (output.Buffers.size() >= most) return nullptr;
  output.Buffers.reserve(output.Buffers.size() + 1);
  output.Buffers.push_back(std::make_unique<TShmBuffer>(Shm, width, height));
  return output.Buffers.back().get();
}

// Every buffer but those to keep goes: now, or once the compositor releases it.
void TLayerShell::RetireAllBut(TOutput &output, std::initializer_list<const TShmBuffer *> keep) {
  for (const auto &buffer : output.Buffers)
    if (std::find(keep.begin(), keep.end(), buffer.get()) == keep.end()) buffer->Retired = true;
  DropReleased(output);
}

void TLayerShell::DropReleased(TOutput &output) {
  std::erase_if(output.Buffers, [](const auto &buffer) { return buffer->Retired && !buffer->Busy; });
}

// The picture an output is to show last: the one waiting, the one fading
// in, or the one shown.
const TPicture &TLayerShell::NewestPicture(const TOutput &output) {
  if (output.Pending) return *output.Pending;
  if (output.Fading) return output.Incoming;
  return *output.Picture;
}

std::unique_ptr<TBackend> OpenLayerShell(TPictureMaker &pictures, const TBackendSettings &settings) {
  return std::make_unique<TLayerShell>(pictures, settings);
}

const TBackendEntry LayerShellEntry(
    {.Name = BackendName, .Rank = 60, .Display = "WAYLAND_DISPLAY", .Open = OpenLayerShell});

}  // namespace
