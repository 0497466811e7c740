#pragma once
// Limits the options dialog keeps, shared with the companion programs that
// take the same values on their command line: at most 50 sources a frame
// (counts are drawn from MinSources to MaxSources - 1), and intervals whose
// milliseconds fit the frame clock's 32 bits (596 hours, 2147483 seconds).

#include <cstdint>
#include <limits>

#include "settings/Intervals.h"

constexpr int MaxMinSources = 50;
constexpr int MaxSourceBound = 51;
constexpr int MaxSoftnessRange = 255;
constexpr int MaxPauseHours = std::numeric_limits<int32_t>::max() / MillisecondsPerHour;
constexpr int MaxFrameSeconds = std::numeric_limits<int32_t>::max() / MillisecondsPerSecond;
static_assert(int64_t{MaxPauseHours} * MillisecondsPerHour <= std::numeric_limits<int32_t>::max());
static_assert(int64_t{MaxFrameSeconds} * MillisecondsPerSecond <= std::numeric_limits<int32_t>::max());
static_assert(MaxMinSources + 1 == MaxSourceBound, "the bound lies one above the largest minimum");
