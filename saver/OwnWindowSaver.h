#pragma once
// Pictures in a window of the program's own (Qt; X11 or Wayland), made at
// the window's size in device pixels.

#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"

// Shows pictures until a stop signal (stopDescriptor, from
// InstallStopSignals), the window's closing or, full screen, a key or click;
// returns the exit status. No display to open raises TSaverUsageError.
int RunInOwnWindow(const TSaverOptions &options, TPictureMaker &maker, int stopDescriptor);
