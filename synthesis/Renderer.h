#pragma once
// Turns a light-source set into a frame.

#include <cstdint>

#include "synthesis/LightSources.h"

// Pixel colours as 0x00RRGGBB, row by row, width * height entries.
// The reference renderer is the literal, slow definition of a frame; the fast
// renderer must give the same value for every pixel.
void RenderReferencePixels(const TLightSourceSet &set, int width, int height, uint32_t *out);
// The fast renderer uses at most `workers` threads, the calling one included
// (1: only the calling thread). With 0 it picks for itself: the processor's
// cores for large frames, the calling thread alone for small ones.
void RenderFramePixels(const TLightSourceSet &set, int width, int height, uint32_t *out,
                       unsigned workers = 0);

// One term of the reference renderer: source n's contribution to channel c
// (1 red, 2 green, 3 blue) at pixel (x, y), rounded, in 0..255.
int SourceTerm(const TLightSourceSet &set, int n, int c, int32_t x, int32_t y);
// Source n's three terms at pixel (x, y), red, green and blue, each exactly
// SourceTerm's, the weight taken once.
void SourceTerms(const TLightSourceSet &set, int n, int32_t x, int32_t y, int (&terms)[3]);

// Nearest integer, halves to even, whatever the current rounding mode.
long double RoundHalfToEven(long double v);
