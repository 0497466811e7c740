// The compositor's outputs for a desktop's back end; see WaylandOutputs.h.

#include "wallpaper/wayland/WaylandOutputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wallpaper/wayland/OutputDescription.h"
#include "wallpaper/wayland/protocols/xdg-output-unstable-v1-client-protocol.h"

namespace {

// The globals, then the outputs' descriptions, then the xdg outputs'.
constexpr int Roundtrips = 3;

// A description together with the proxies that write into it. It has no destructor of its own:
// TReader destroys the proxies.
struct TOutput : TOutputDescription {
  wl_output *Output = nullptr;
  zxdg_output_v1 *XdgOutput = nullptr;
};

struct TReader {
  wl_registry *Registry = nullptr;
  zxdg_output_manager_v1 *XdgOutputs = nullptr;
  // Held by pointer because the proxies keep the descriptions' addresses, which must survive
  // growth of the vector.
  std::vector<std::unique_ptr<TOutput>> Outputs;
  bool OutOfMemory = false;

  // Destroys each xdg output before its wl_output, and the manager and registry after them. The
  // proxies need the display, so the reader must go before the connection is closed.
  ~TReader() {
    for (const auto &output : Outputs) {
      if (output->XdgOutput != nullptr) zxdg_output_v1_destroy(output->XdgOutput);
      wl_output_destroy(output->Output);
    }
    if (XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(XdgOutputs);
    if (Registry != nullptr) wl_registry_destroy(Registry);
  }
};

void Global(void *data, wl_registry *registry, uint32_t name, const char *interface,
            uint32_t version) noexcept {
  auto *reader = static_cast<TReader *>(data);
  try {
    const std::string kind = interface;
    if (kind == wl_output_interface.name) {
      auto output = std::make_unique<TOutput>();
      // Room is made before binding, so push_back can't throw once the proxy exists. Otherwise the
      // description would be freed while a live proxy still pointed to it and nothing destroyed
      // that proxy.
      reader->Outputs.reserve(reader->Outputs.size() + 1);
      output->Output = BindDescribedOutput(registry, name, version, *output);
      reader->Outputs.push_back(std::move(output));
    } else if (kind == zxdg_output_manager_v1_interface.name && reader->XdgOutputs == nullptr) {
      // Only the first manager is bound, at version 3 at most.
      reader->XdgOutputs = static_cast<zxdg_output_manager_v1 *>(wl_registry_bind(
          registry, name, &zxdg_output_manager_v1_interface, std::min(version, XdgOutputManagerVersion)));
    }
  } catch (...) {
    // Nothing may be thrown through libwayland, so the failure is noted here and reported after
    // the roundtrips.
    reader->OutOfMemory = true;
  }
}
void GlobalRemove(void *, wl_registry *, uint32_t) noexcept {}
constexpr wl_registry_listener RegistryListener = {Global, GlobalRemove};

struct TDisplayClose {
  void operator()(wl_display *d) const { wl_display_disconnect(d); }
};

}  // namespace

std::optional<std::vector<TOutputGeometry>> WaylandOutputs(std::string &problem) {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  // The null argument lets libwayland choose the display itself; the name read above serves only
  // the message.
  std::unique_ptr<wl_display, TDisplayClose> display(wl_display_connect(nullptr));
  if (!display) {
    problem = std::string("cannot connect to the Wayland display ") + (name ? name : "wayland-0");
    return std::nullopt;
  }
  std::vector<TOutputGeometry> outputs;
  {
    // Declared after the display, so on an early return too its proxies are destroyed before the
    // connection closes.
    TReader reader;
    reader.Registry = wl_display_get_registry(display.get());
    wl_registry_add_listener(reader.Registry, &RegistryListener, &reader);
    // Binding happens inside the registry handler, during a roundtrip, so the answers to those
    // requests need a further one.
    for (int round = 0; round < Roundtrips; ++round) {
      if (wl_display_roundtrip(display.get()) < 0) {
        problem = "the Wayland display closed the connection";
        return std::nullopt;
      }
      // The xdg outputs, once the registry has named every output and the manager.
      if (round == 0 && reader.XdgOutputs != nullptr)
        for (const auto &output : reader.Outputs)
          output->XdgOutput = DescribeLogically(reader.XdgOutputs, output->Output, *output);
    }
    // Faults kept by the listeners join the registry handler's flag, and one failure discards the
    // whole result.
    for (const auto &o : reader.Outputs)
      if (o->Fault) reader.OutOfMemory = true;
    if (reader.OutOfMemory) {
      problem = "not enough memory for the outputs' descriptions";
      return std::nullopt;
    }
    for (const auto &o : reader.Outputs) {
      // Without a current mode there is no pixel size to report, so the output is left out.
      if (o->ModeWidth <= 0 || o->ModeHeight <= 0) continue;
      TOutputGeometry g;
      g.Name = o->Name;
      g.PixelWidth = o->OrientedModeWidth();
      g.PixelHeight = o->OrientedModeHeight();
      g.X = o->X;
      g.Y = o->Y;
      // Without a logical size it is derived from the turned mode: 3840x2160 with a quarter turn
      // is 2160x3840, and scale 2 makes it 1080x1920. The division drops any remainder.
      g.Width = o->LogicalKnown ? o->LogicalWidth : g.PixelWidth / o->Scale;
      g.Height = o->LogicalKnown ? o->LogicalHeight : g.PixelHeight / o->Scale;
      outputs.push_back(g);
    }
  }
  // Also reached when outputs exist but none told a usable current mode.
  if (outputs.empty()) {
    problem = "the Wayland display has no outputs";
    return std::nullopt;
  }
  return outputs;
}
