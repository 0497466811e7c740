// Rendering into a frame bitmap, with either renderer.

#include "pictures/BitmapRenderer.h"

#include <vector>

#include "pictures/FrameBitmap.h"
#include "synthesis/Renderer.h"

namespace {

using TPixelRenderer = void (*)(const TLightSourceSet &, int, int, uint32_t *);

// The fast renderer with the threads it picks itself.
void RenderFastPixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  RenderFramePixels(set, width, height, out);
}

void RenderInto(TPixelRenderer render, const TLightSourceSet &set, TFrameBitmap &bitmap) {
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  if (width <= 0 || height <= 0) return;
  // One buffer for the run: a frame does not allocate once the size is known.
  static thread_local std::vector<uint32_t> pixels;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  render(set, width, height, pixels.data());
  for (int y = 0; y < height; ++y)
    bitmap.SetRow(y, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
}

}  // namespace

void RenderReference(const TLightSourceSet &set, TFrameBitmap &bitmap) {
  RenderInto(RenderReferencePixels, set, bitmap);
}

void RenderFrame(const TLightSourceSet &set, TFrameBitmap &bitmap) {
  RenderInto(RenderFastPixels, set, bitmap);
}
