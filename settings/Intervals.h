#pragma once
// The two intervals between their file units (seconds, hours) and the
// milliseconds the frame clock takes.

#include <cstdint>

struct TSettings;

inline constexpr int32_t MillisecondsPerSecond = 1000;
inline constexpr int32_t MillisecondsPerHour = 3600000;

// value × unit, kept exactly when it fits 32 bits, otherwise held at the
// nearest value that does (never wrapped).
int32_t ToMilliseconds(int32_t value, int32_t millisecondsPerUnit);

// Truncating integer division back to the file unit.
int32_t FromMilliseconds(int32_t milliseconds, int32_t millisecondsPerUnit);

// The record with its intervals in file units (seconds, hours), as the file
// and the options dialog hold them, and back in milliseconds, as the frame
// clock takes them. Every other field is copied unchanged.
TSettings InFileUnits(const TSettings &inMilliseconds);
TSettings InMilliseconds(const TSettings &inFileUnits);
