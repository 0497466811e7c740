#pragma once
// The two intervals between their file units (seconds, hours) and the
// milliseconds the frame clock takes.

#include <cstdint>

inline constexpr int32_t MillisecondsPerSecond = 1000;
inline constexpr int32_t MillisecondsPerHour = 3600000;

// value × unit, kept exactly when it fits 32 bits, otherwise held at the
// nearest value that does (never wrapped).
int32_t ToMilliseconds(int32_t value, int32_t millisecondsPerUnit);

// Truncating integer division back to the file unit.
int32_t FromMilliseconds(int32_t milliseconds, int32_t millisecondsPerUnit);
