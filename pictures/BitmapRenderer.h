#pragma once
// A light-source set rendered into a frame bitmap, with either renderer.

#include "synthesis/LightSources.h"

class TFrameBitmap;

// Render into the bitmap's current size: the pixels first, then row by row.
void RenderReference(const TLightSourceSet &set, TFrameBitmap &bitmap);
void RenderFrame(const TLightSourceSet &set, TFrameBitmap &bitmap);
