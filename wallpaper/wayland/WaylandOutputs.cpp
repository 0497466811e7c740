// The compositor's outputs for a desktop's back end; see WaylandOutputs.h.

#include "wallpaper/wayland/WaylandOutputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "wallpaper/wayland/protocols/xdg-output-unstable-v1-client-protocol.h"

namespace {

constexpr uint32_t OutputVersion = 4;            // 2: scale and done; 4: name
constexpr uint32_t XdgOutputManagerVersion = 3;  // 2: name
// The globals, then the outputs' descriptions, then the xdg outputs'.
constexpr int Roundtrips = 3;

struct TOutput {
  wl_output *Output = nullptr;
  zxdg_output_v1 *XdgOutput = nullptr;
  std::string Name;
  int32_t X = 0, Y = 0;
  int32_t ModeWidth = 0, ModeHeight = 0;
  int32_t Scale = 1;
  int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t LogicalWidth = 0, LogicalHeight = 0;
  bool LogicalKnown = false;
};

struct TReader {
  wl_registry *Registry = nullptr;
  zxdg_output_manager_v1 *XdgOutputs = nullptr;
  std::vector<std::unique_ptr<TOutput>> Outputs;

  ~TReader() {
    for (const auto &output : Outputs) {
      if (output->XdgOutput != nullptr) zxdg_output_v1_destroy(output->XdgOutput);
      wl_output_destroy(output->Output);
    }
    if (XdgOutputs != nullptr) zxdg_output_manager_v1_destroy(XdgOutputs);
    if (Registry != nullptr) wl_registry_destroy(Registry);
  }
};

void OutputGeometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                    const char *, int32_t transform);
void OutputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t);
void OutputDone(void *, wl_output *) {}
void OutputScale(void *data, wl_output *, int32_t factor);
void OutputName(void *data, wl_output *, const char *name);
void OutputDescription(void *, wl_output *, const char *) {}
constexpr wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone,
                                               OutputScale,    OutputName, OutputDescription};

void Global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
  auto *reader = static_cast<TReader *>(data);
  const std::string kind = interface;
  if (kind == wl_output_interface.name) {
    auto output = std::make_unique<TOutput>();
    output->Output = static_cast<wl_output *>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, OutputVersion)));
    wl_output_add_listener(output->Output, &OutputListener, output.get());
    reader->Outputs.push_back(std::move(output));
  } else if (kind == zxdg_output_manager_v1_interface.name && reader->XdgOutputs == nullptr) {
    reader->XdgOutputs = static_cast<zxdg_output_manager_v1 *>(wl_registry_bind(
        registry, name, &zxdg_output_manager_v1_interface, std::min(version, XdgOutputManagerVersion)));
  }
}
void GlobalRemove(void *, wl_registry *, uint32_t) {}
constexpr wl_registry_listener RegistryListener = {Global, GlobalRemove};

void OutputGeometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char *,
                    const char *, int32_t transform) {
  auto *output = static_cast<TOutput *>(data);
  if (!output->LogicalKnown) {
    output->X = x;
    output->Y = y;
  }
  output->Transform = transform;
}
void OutputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto *output = static_cast<TOutput *>(data);
  output->ModeWidth = width;
  output->ModeHeight = height;
}
void OutputScale(void *data, wl_output *, int32_t factor) {
  static_cast<TOutput *>(data)->Scale = std::max(factor, 1);
}
void OutputName(void *data, wl_output *, const char *name) { static_cast<TOutput *>(data)->Name = name; }

void XdgPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y) {
  auto *output = static_cast<TOutput *>(data);
  output->X = x;
  output->Y = y;
}
void XdgSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height) {
  auto *output = static_cast<TOutput *>(data);
  output->LogicalWidth = width;
  output->LogicalHeight = height;
  output->LogicalKnown = width > 0 && height > 0;
}
void XdgDone(void *, zxdg_output_v1 *) {}
void XdgName(void *data, zxdg_output_v1 *, const char *name) {
  auto *output = static_cast<TOutput *>(data);
  // wl_output's own name (version 4) comes first and stays.
  if (output->Name.empty()) output->Name = name;
}
void XdgDescription(void *, zxdg_output_v1 *, const char *) {}
constexpr zxdg_output_v1_listener XdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
                                                       XdgDescription};

struct TDisplayClose {
  void operator()(wl_display *d) const { wl_display_disconnect(d); }
};

}  // namespace

std::optional<std::vector<TOutputGeometry>> WaylandOutputs(std::string &problem) {
  const char *name = std::getenv("WAYLAND_DISPLAY");
  std::unique_ptr<wl_display, TDisplayClose> display(wl_display_connect(nullptr));
  if (!display) {
    problem = std::string("cannot connect to the Wayland display ") + (name ? name : "wayland-0");
    return std::nullopt;
  }
  std::vector<TOutputGeometry> outputs;
  {
    TReader reader;
    reader.Registry = wl_display_get_registry(display.get());
    wl_registry_add_listener(reader.Registry, &RegistryListener, &reader);
    for (int round = 0; round < Roundtrips; ++round) {
      if (wl_display_roundtrip(display.get()) < 0) {
        problem = "the Wayland display closed the connection";
        return std::nullopt;
      }
      // The xdg outputs, once the registry has named every output and the manager.
      if (round == 0)
        for (const auto &output : reader.Outputs) {
          if (reader.XdgOutputs != nullptr) {
            output->XdgOutput = zxdg_output_manager_v1_get_xdg_output(reader.XdgOutputs, output->Output);
            zxdg_output_v1_add_listener(output->XdgOutput, &XdgOutputListener, output.get());
          }
        }
    }
    for (const auto &o : reader.Outputs) {
      if (o->ModeWidth <= 0 || o->ModeHeight <= 0) continue;
      TOutputGeometry g;
      g.Name = o->Name.empty() ? "output-" + std::to_string(outputs.size() + 1) : o->Name;
      const bool quarterTurn = (o->Transform & 1) != 0;
      g.PixelWidth = quarterTurn ? o->ModeHeight : o->ModeWidth;
      g.PixelHeight = quarterTurn ? o->ModeWidth : o->ModeHeight;
      g.X = o->X;
      g.Y = o->Y;
      g.Width = o->LogicalKnown ? o->LogicalWidth : g.PixelWidth / o->Scale;
      g.Height = o->LogicalKnown ? o->LogicalHeight : g.PixelHeight / o->Scale;
      outputs.push_back(g);
    }
  }
  if (outputs.empty()) {
    problem = "the Wayland display has no outputs";
    return std::nullopt;
  }
  return outputs;
}
