// Temporary: the fast renderer is being written; until then it is the reference.
#include "Renderer.h"

void RenderFramePixels(const TLightSourceSet &set, int width, int height, uint32_t *out) {
  RenderReferencePixels(set, width, height, out);
}
