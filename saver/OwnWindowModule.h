#pragma once
// The window module (libchromulet_saver_window.so): the program's own window
// on Qt, loaded at run time by OwnWindowLoader.cpp from the folder of the
// program's private libraries. It uses the program's own code (options,
// pictures, stop signals) from the program itself.

#include "cli/SignalWatch.h"
#include "saver/PictureMaker.h"
#include "saver/SaverOptions.h"

constexpr char OwnWindowModuleName[] = "libchromulet_saver_window.so";
constexpr char OwnWindowEntryName[] = "ChromuletSaverRunInOwnWindow";

// The module's one entry point; it has RunInOwnWindow's meaning.
using TRunInOwnWindow = int(const TSaverOptions &options, TPictureMaker &maker, TSignalWatch &stopSignals);
