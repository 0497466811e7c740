#pragma once
// Crossfading two frames of 0x00RRGGBB pixels: each byte of a pixel becomes
// (1 - t)·old + t·new, rounded to the nearest integer (halves up), with
// t = weight / FadeSteps. Weight 0 gives the old frame exactly, FadeSteps the
// new one.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t FadeSteps = 256;

// The weight of the new frame at `t` (0..1) of a fade: the nearest step,
// clamped to 0..FadeSteps.
uint32_t FadeWeight(double t);

// One pixel, byte by byte: the definition the vector code keeps to.
uint32_t BlendPixel(uint32_t older, uint32_t newer, uint32_t weight);

// `count` pixels of `older` and `newer` blended into `out` (which may be
// either of them), vectorised for the running processor.
void BlendFrames(const uint32_t *older, const uint32_t *newer, uint32_t *out, size_t count, uint32_t weight);
