#pragma once
// Turns 0x00RRGGBB pixels into the bytes an X server's ZPixmap image of a
// given visual holds, in place.

#include <cstddef>
#include <cstdint>
#include <string>

struct TPixelLayout {
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;
  uint32_t AlphaMask = 0;  // bits of the depth outside the colours (32-bit ARGB visuals): set, opaque
  int BitsPerPixel = 32;   // 16, 24 or 32
  int ScanlinePad = 32;    // bits each row is padded to
  bool MostSignificantFirst = false;
};

// An empty text when the layout can be packed, else why it cannot.
std::string LayoutProblem(const TPixelLayout &layout);

// Bytes from one row's start to the next's.
size_t PackedStride(const TPixelLayout &layout, int width);

// Whether the pixels are already in the layout (nothing to do).
bool IsNativeLayout(const TPixelLayout &layout);

// The bits of a depth that no colour mask covers.
uint32_t AlphaMaskFor(const TPixelLayout &layout, int depth);

// Packs width x height pixels in place: row y then starts at byte
// y * PackedStride. Each channel is scaled to its mask's width.
void PackPixels(const TPixelLayout &layout, uint32_t *pixels, int width, int height);
