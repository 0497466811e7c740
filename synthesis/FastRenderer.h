#pragma once
// The fast frame renderer's vector exponential, which its tests look at
// directly. RenderFramePixels itself is declared in Renderer.h.

#include <cstddef>

// out[i] = e^in[i] in double precision, vectorised for the running processor.
// Used for arguments in -750..0; accurate to a few units in the last place.
void FastExp(const double *in, double *out, size_t count);
