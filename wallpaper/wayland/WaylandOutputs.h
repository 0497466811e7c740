#pragma once
// The outputs of the Wayland compositor WAYLAND_DISPLAY names, read by a
// short-lived client, each as OutputDescription.h describes it: its name,
// its current mode (its pixels, turned with its transform), and its place
// and size in the layout in logical units (without xdg-output: wl_output's
// place and the mode divided by its integer scale). For the desktops that
// draw their own background and ask only for the size of each picture.

#include <optional>
#include <string>
#include <vector>

#include "wallpaper/Pictures.h"

// The outputs, in the order the compositor offers them; or nothing, with
// `problem` saying why.
std::optional<std::vector<TOutputGeometry>> WaylandOutputs(std::string &problem);
