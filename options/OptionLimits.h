#pragma once
// Limits the options dialog keeps, shared with the companion programs that
// take the same values on their command line: at most 50 sources a frame
// (counts are drawn from MinSources to MaxSources - 1), and intervals whose
// milliseconds fit 32 bits.

constexpr int MaxMinSources = 50;
constexpr int MaxSourceBound = 51;
constexpr int MaxSoftnessRange = 255;
constexpr int MaxPauseHours = 596;
constexpr int MaxFrameSeconds = 2147483;
