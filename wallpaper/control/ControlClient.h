#pragma once
// The commands that talk to the chromulet-wallpaper running in the session
// through its interface on the session bus, and print for people.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "wallpaper/WallpaperOptions.h"
#include "wallpaper/control/ControlService.h"

// Calls the running one: `next`, `previous`, `pause` and `resume` print
// nothing on success, `keep` each picture file's path on a line of `out`,
// `status` the pictures and when the next ones come. Gives the exit status:
// 0; 1 where none runs in the session (or there is no session bus) or where
// the call failed, with one line on `err` that says so, the service's
// message for a failed call. Each call waits a few seconds at most.
int RunControlCommand(TWallpaperCommand command, std::ostream &out, std::ostream &err);

// What `status` prints of these values at `nowMicros` (the real-time clock's
// microseconds since the epoch), in the local time: a line an output, then
// whether the pictures are paused or when the next ones come.
std::string StatusText(const TControlState &state, int64_t nowMicros);
