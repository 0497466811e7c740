#pragma once
// Turns a light-source set into a frame.

#include <cstdint>

#include "FrameBitmap.h"
#include "LightSources.h"

// The program-wide frame bitmap and its fixed size (the window's outer size
// when it was created).
extern TFrameBitmap FrameBitmap;
extern int32_t BaseWidth;
extern int32_t BaseHeight;

// Sets FrameBitmap to BaseWidth columns, then BaseHeight rows.
void ResizeFrameBitmap();

// Pixel colours as 0x00RRGGBB, row by row, width * height entries.
// The reference renderer is the literal, slow definition of a frame; the fast
// renderer must give the same value for every pixel.
void RenderReferencePixels(const TLightSourceSet &set, int width, int height, uint32_t *out);
void RenderFramePixels(const TLightSourceSet &set, int width, int height, uint32_t *out);

void RenderReference(const TLightSourceSet &set, TFrameBitmap &bitmap);
void RenderFrame(const TLightSourceSet &set, TFrameBitmap &bitmap);

// The program-wide form: LightSourceSet into FrameBitmap.
void RenderFrame();
