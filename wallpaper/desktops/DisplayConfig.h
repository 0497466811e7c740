#pragma once
// GNOME's monitors, as its compositor (Mutter) tells them on the session bus:
// org.gnome.Mutter.DisplayConfig, GetCurrentState.

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "wallpaper/Pictures.h"

// The outputs of a GetCurrentState reply: one a logical monitor, named by
// its monitors' connectors, its place and size in the layout's units, and
// the pixels of its first monitor's current mode (turned with the logical
// monitor). Nothing when the reply is not of that call's type.
std::optional<std::vector<TOutputGeometry>> DisplayConfigOutputs(GVariant *reply);

// Asks Mutter on the session bus (without starting it). Nothing, and
// `problem` saying why, when it does not answer.
std::optional<std::vector<TOutputGeometry>> AskDisplayConfig(std::string &problem);
