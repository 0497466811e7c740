// The program-wide frame bitmap, its size and its frames.

#include "ui/ProgramFrame.h"

#include "pictures/BitmapRenderer.h"
#include "synthesis/Renderer.h"
#include "ui/ProgramState.h"

TFrameBitmap FrameBitmap;
int32_t BaseWidth = 0;
int32_t BaseHeight = 0;

void ResizeFrameBitmap() {
  FrameBitmap.SetWidth(BaseWidth);
  FrameBitmap.SetHeight(BaseHeight);
}

void RenderFrame() { RenderFrame(LightSourceSet, FrameBitmap); }
