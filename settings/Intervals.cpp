/*
 * Scales a record's intervals between units, saturating on the way up and truncating on the way
 * down.
 */
#include "settings/Intervals.h"

#include <algorithm>
#include <limits>

#include "settings/Settings.h"

int32_t ToMilliseconds(int32_t value, int32_t millisecondsPerUnit) {
  // Multiplying in 64 bits lets 597 hours reach 2149200000 before the clamp holds it at
  // 2147483647.
  const int64_t product = int64_t{value} * millisecondsPerUnit;
  return static_cast<int32_t>(
      std::clamp<int64_t>(product, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t FromMilliseconds(int32_t milliseconds, int32_t millisecondsPerUnit) {
  return milliseconds / millisecondsPerUnit;
}

TSettings InFileUnits(const TSettings &inMilliseconds) {
  TSettings s = inMilliseconds;
  s.FrameInterval = FromMilliseconds(s.FrameInterval, MillisecondsPerSecond);
  s.PauseInterval = FromMilliseconds(s.PauseInterval, MillisecondsPerHour);
  return s;
}

// Nothing in the record marks its units, so a second call would turn 7 into 7000000.
TSettings InMilliseconds(const TSettings &inFileUnits) {
  TSettings s = inFileUnits;
  s.FrameInterval = ToMilliseconds(s.FrameInterval, MillisecondsPerSecond);
  s.PauseInterval = ToMilliseconds(s.PauseInterval, MillisecondsPerHour);
  return s;
}
