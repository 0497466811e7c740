#pragma once
// The outputs of an X screen, for the back ends that take their monitors
// from an X display: its RandR monitors, or the whole screen as one output
// named "screen" where RandR lists none.

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "wallpaper/Pictures.h"

// The outputs of the screen of `root`, `width` x `height` pixels; its RandR
// monitors are asked for where `randr` (UseRandr gave 5 or more).
std::vector<TOutputGeometry> XScreenOutputs(xcb_connection_t *connection, xcb_window_t root, bool randr,
                                            int width, int height);

// The outputs of the X display DISPLAY names; or nothing, with `problem`
// saying why.
std::optional<std::vector<TOutputGeometry>> XMonitors(std::string &problem);
