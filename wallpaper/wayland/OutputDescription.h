#pragma once
// One output of a Wayland compositor as wl_output and zxdg_output_v1
// describe it: its name, its current mode in pixels and its transform, its
// integer scale, and its place and size in the layout in logical units. The
// layer-shell back end and the short-lived reader of the outputs for the
// desktops (WaylandOutputs) both take their outputs from it.
//
// An output is named as the compositor names it: wl_output's own name
// (version 4 and later) stays; before that, xdg_output's; until either
// comes, "output-" and the global's name in the registry. The place is
// wl_output's until xdg_output tells its own.
//
// The listeners only take what the compositor tells, and never throw: a
// fault one meets (memory for a name) is kept in Fault for the owner to
// raise once libwayland returned.

#include <wayland-client.h>

#include <cstdint>
#include <exception>
#include <string>

#include "wallpaper/wayland/protocols/xdg-output-unstable-v1-client-protocol.h"

struct TOutputDescription {
  uint32_t GlobalName = 0;
  uint32_t Version = 0;  // the wl_output version bound
  std::string Name;
  int32_t ModeWidth = 0, ModeHeight = 0;  // the current mode, before the output's transform
  int32_t Scale = 1;
  int32_t Transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t X = 0, Y = 0;
  int32_t LogicalWidth = 0, LogicalHeight = 0;
  bool Described = false;  // wl_output's first done came (before version 2: its mode)
  bool LogicalKnown = false;
  std::exception_ptr Fault;

  // The current mode in the output's orientation: a quarter turn swaps its sides.
  int32_t OrientedModeWidth() const { return (Transform & 1) != 0 ? ModeHeight : ModeWidth; }
  int32_t OrientedModeHeight() const { return (Transform & 1) != 0 ? ModeWidth : ModeHeight; }
};

// The wl_output of the global `name`, bound at `version` (at most the newest
// this program speaks) and described into `description`, which must stay
// where it is while the proxy lives.
wl_output *BindDescribedOutput(wl_registry *registry, uint32_t name, uint32_t offered,
                               TOutputDescription &description);

// Its zxdg_output_v1, describing into the same description.
zxdg_output_v1 *DescribeLogically(zxdg_output_manager_v1 *manager, wl_output *output,
                                  TOutputDescription &description);

// The newest zxdg_output_manager_v1 this program speaks (2: name; 3: done
// through wl_output).
constexpr uint32_t XdgOutputManagerVersion = 3;
