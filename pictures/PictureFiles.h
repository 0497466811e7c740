#pragma once
// The picture files chromulet-render writes: their formats, and BMP as the
// program saves it. PNG with the picture's recipe is in PngFiles.h (the
// library chromulet_png), written into the same sink.
//
// Both are written row by row from one buffer of 0x00RRGGBB pixels (what the
// renderers give) into a sink, so that a picture never exists twice in memory.

#include <cstdint>

#include "pictures/PictureSink.h"

enum class TPictureFormat { Bmp, Png };

// The bytes TFrameBitmap::SaveToFile writes for these pixels in the display's
// format: 24 bits per pixel, rows bottom-up, padded to four bytes (the one BMP
// encoder, Bmp::TEncoder). Throws TBitmapError for an empty picture or one
// too large for a BMP file.
void WriteBmp(const uint32_t *pixels, int width, int height, TPictureSink &sink);
