#pragma once
// Pictures in a window of the program's own (Qt; X11 or Wayland), made at
// the window's size in device pixels.

#include "cli/SignalWatch.h"
#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"

// Shows pictures until a signal from stopSignals, the window's closing or,
// full screen, a key or click; returns the exit status. No display to open
// raises TUsageError.
int RunInOwnWindow(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals);
