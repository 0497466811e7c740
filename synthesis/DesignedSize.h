#pragma once
// The window's designed outer size, frame included: the size of every picture
// unless asked otherwise.

#include <cstdint>

inline constexpr int32_t DesignedWidth = 308, DesignedHeight = 269;
