#pragma once
// Pictures in an X window the program does not own: the root window, or one
// given by id (as XScreenSaver gives its own window). Qt cannot draw there,
// so this talks to the X server directly through xcb.

#include "cli/SignalWatch.h"
#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"

// Shows pictures until a signal from stopSignals, the window's destruction or
// a lost connection, and returns the exit status. A display or window it
// cannot use raises TUsageError before anything is drawn.
int RunOnXWindow(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals);
