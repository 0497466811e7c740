// A Wayland output's description; see OutputDescription.h.

#include "wallpaper/wayland/OutputDescription.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// Also the number of events the listener table answers for: the six handlers cover wl_output up to
// this version, so raising it needs a handler for each event a newer version adds.
constexpr uint32_t OutputVersion = 4;  // 2: scale and done; 3: release; 4: name

TOutputDescription &Of(void *data) { return *static_cast<TOutputDescription *>(data); }

// Called from libwayland's C dispatch, through which no exception may pass. Copying the name can
// allocate, so a failure is caught here.
void SetName(TOutputDescription &d, const char *name) noexcept {
  try {
    d.Name = name;
  } catch (...) {
    // The first fault is kept; later ones don't replace it.
    if (!d.Fault) d.Fault = std::current_exception();
  }
}

void Geometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
              const char *, int32_t transform) noexcept {
  TOutputDescription &d = Of(data);
  // After a positive xdg size, a later geometry event updates only the transform and can't put
  // wl_output's place over the logical one.
  if (!d.LogicalKnown) {
    d.X = x;
    d.Y = y;
  }
  d.Transform = transform;
}

void Mode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t) noexcept {
  TOutputDescription &d = Of(data);
  // An output may list several modes: with 1920x1080 current and 1280x720 merely available,
  // 1920x1080 stays.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  d.ModeWidth = width;
  d.ModeHeight = height;
  // Before version 2 no done event ends the description.
  if (d.Version < WL_OUTPUT_DONE_SINCE_VERSION) d.Described = true;
}

void Done(void *data, wl_output *) noexcept { Of(data).Described = true; }

// At least 1, because WaylandOutputs divides by it.
void Scale(void *data, wl_output *, int32_t factor) noexcept { Of(data).Scale = std::max(factor, 1); }

void Name(void *data, wl_output *, const char *name) noexcept { SetName(Of(data), name); }

void Description(void *, wl_output *, const char *) noexcept {}

constexpr wl_output_listener OutputListener = {Geometry, Mode, Done, Scale, Name, Description};

void XdgPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y) noexcept {
  TOutputDescription &d = Of(data);
  d.X = x;
  d.Y = y;
}

void XdgSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height) noexcept {
  TOutputDescription &d = Of(data);
  d.LogicalWidth = width;
  d.LogicalHeight = height;
  // A size of 0x0 counts as unknown, so WaylandOutputs falls back to mode and scale.
  d.LogicalKnown = width > 0 && height > 0;
}

// The parts of a description are taken as they come: no done is waited for.
void XdgDone(void *, zxdg_output_v1 *) noexcept {}

void XdgName(void *data, zxdg_output_v1 *, const char *name) noexcept {
  TOutputDescription &d = Of(data);
  // wl_output's own name (version 4) comes first and stays.
  if (d.Version < WL_OUTPUT_NAME_SINCE_VERSION) SetName(d, name);
}

void XdgDescription(void *, zxdg_output_v1 *, const char *) noexcept {}

constexpr zxdg_output_v1_listener XdgListener = {XdgPosition, XdgSize, XdgDone, XdgName, XdgDescription};

}  // namespace

wl_output *BindDescribedOutput(wl_registry *registry, uint32_t name, uint32_t offered,
                               TOutputDescription &description) {
  description.GlobalName = name;
  // A global can't be bound above the version offered: an offer of 3 binds 3, an offer of 6 binds
  // 4.
  description.Version = std::min(offered, OutputVersion);
  // Set before any event can arrive, so an output is never nameless: global 7 starts as
  // "output-7".
  description.Name = "output-" + std::to_string(name);
  auto *output =
      static_cast<wl_output *>(wl_registry_bind(registry, name, &wl_output_interface, description.Version));
  // The proxy keeps this address and every handler writes through it, so the description must not
  // move.
  wl_output_add_listener(output, &OutputListener, &description);
  return output;
}

zxdg_output_v1 *DescribeLogically(zxdg_output_manager_v1 *manager, wl_output *output,
                                  TOutputDescription &description) {
  zxdg_output_v1 *logical = zxdg_output_manager_v1_get_xdg_output(manager, output);
  zxdg_output_v1_add_listener(logical, &XdgListener, &description);
  return logical;
}
