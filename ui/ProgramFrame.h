#pragma once
// The program's own frame: the bitmap the window shows and saves, and the
// size it is kept at.

#include <cstdint>

#include "pictures/FrameBitmap.h"

// The program-wide frame bitmap and its fixed size (the window's outer size
// when it was created).
extern TFrameBitmap FrameBitmap;
extern int32_t BaseWidth;
extern int32_t BaseHeight;

// Sets FrameBitmap to BaseWidth columns, then BaseHeight rows.
void ResizeFrameBitmap();

// Renders the program-wide set, LightSourceSet, into FrameBitmap.
void RenderFrame();
