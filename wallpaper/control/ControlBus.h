#pragma once
// What the service and the commands share: the names of the interface on the
// session bus, its error names, and a connection of their own to the bus.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "wallpaper/GLibOwners.h"

inline constexpr char ControlBusName[] = "io.github.chromulet.Wallpaper";
inline constexpr char ControlObjectPath[] = "/io/github/chromulet/Wallpaper";
inline constexpr char ControlInterface[] = "io.github.chromulet.Wallpaper1";
inline constexpr unsigned ControlInterfaceVersion = 1;
// Previous where nothing was shown before the pictures of now.
inline constexpr char ControlErrorNoEarlierPicture[] =
    "io.github.chromulet.Wallpaper1.Error.NoEarlierPicture";
// A call the program could not carry out; the message says why.
inline constexpr char ControlErrorFailed[] = "io.github.chromulet.Wallpaper1.Error.Failed";
// How long every call on the bus waits for its reply.
inline constexpr int ControlCallTimeoutMs = 5000;

using TBusConnection = std::unique_ptr<GDBusConnection, TObjectUnref>;

// A private connection to the session bus: the name it takes goes when it
// closes, and the bus going away never ends the process (as GLib's shared
// connection would). Nothing where there is no session bus, with `why`.
TBusConnection OpenSessionConnection(std::string &why);

// The message of a failed call without the remote error's name; frees it.
std::string TakeErrorMessage(GError *error);
