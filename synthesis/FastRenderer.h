#pragma once
// Pieces of the fast frame renderer that its tests look at directly.
// RenderFramePixels itself is declared in Renderer.h.

#include <cstddef>

// out[i] = e^in[i] in double precision, vectorised for the running processor.
// Used for arguments in -750..0; accurate to a few units in the last place.
void FastExp(const double *in, double *out, size_t count);

// Half-way guard: a scaled weight w * colour, computed in double, whose
// distance to the nearest integer is at least 0.5 - RoundingGuard may lie on
// either side of the half the reference's extended-precision value lies on;
// such terms are computed again exactly as the reference does.
constexpr double RoundingGuard = 1e-7;
