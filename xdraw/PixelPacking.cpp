/*
 * Rewrites pixels in the byte order, channel widths and row length of a given layout.
 * LayoutProblem must accept the layout first, since PackedStride divides by its padding and
 * ChannelOf shifts by its masks unchecked. PackPixels then works through the one buffer from the
 * start, or leaves it untouched when the layout is native.
 */
#include "xdraw/PixelPacking.h"

#include <bit>
#include <cstring>

namespace {

constexpr int ChannelBits = 8;
constexpr uint32_t ChannelMax = 255;

struct TChannel {
  int Shift = 0;
  uint32_t Max = 0;  // the largest value the mask holds, at bit 0
};

// For 0xF800 Shift is 11 and Max 31. The mask must not be zero: the shift would then be 32, the
// full width of the type, which is undefined.
TChannel ChannelOf(uint32_t mask) {
  TChannel channel;
  channel.Shift = std::countr_zero(mask);
  channel.Max = mask >> channel.Shift;
  return channel;
}

// Moved down to bit 0, a run of ones plus one is a power of two: 0x7E0 gives 63 + 1 = 64, while
// 0x50 gives 5 + 1 = 6 and fails.
bool IsContiguous(uint32_t mask) {
  return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

uint32_t Scale(uint32_t value, const TChannel &channel) {
  if (channel.Max == ChannelMax) return value << channel.Shift;
  // Adding half the divisor rounds to the nearest: 128 in a 5-bit channel is (3968 + 127) / 255 =
  // 16.
  return ((value * channel.Max + ChannelMax / 2) / ChannelMax) << channel.Shift;
}

}  // namespace

std::string LayoutProblem(const TPixelLayout &layout) {
  if (layout.BitsPerPixel != 16 && layout.BitsPerPixel != 24 && layout.BitsPerPixel != 32)
    return std::to_string(layout.BitsPerPixel) + " bits per pixel";
  if (!IsContiguous(layout.RedMask) || !IsContiguous(layout.GreenMask) || !IsContiguous(layout.BlueMask))
    return "colour masks that are not runs of bits";
  // Held in 64 bits because the next line may shift by 32, which is undefined for a 32-bit value.
  const uint64_t all = uint64_t{layout.RedMask} | layout.GreenMask | layout.BlueMask | layout.AlphaMask;
  if (all >> layout.BitsPerPixel) return "colour masks wider than the pixel";
  // Wider padding could make a packed row longer than the source row.
  if (layout.ScanlinePad != 8 && layout.ScanlinePad != 16 && layout.ScanlinePad != 32)
    return "a row padding of " + std::to_string(layout.ScanlinePad) + " bits";
  return {};
}

size_t PackedStride(const TPixelLayout &layout, int width) {
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(layout.BitsPerPixel);
  const auto pad = static_cast<size_t>(layout.ScanlinePad);
  // Rounds up to whole padding units: 3 pixels of 24 bits are 72 bits, padded to 96, so 12 bytes.
  return (bits + pad - 1) / pad * pad / ChannelBits;
}

uint32_t AlphaMaskFor(const TPixelLayout &layout, int depth) {
  // A depth of 32 takes all bits directly, as shifting by 32 is undefined.
  const uint32_t depthBits = depth >= 32 ? ~0u : (1u << depth) - 1;
  return depthBits & ~(layout.RedMask | layout.GreenMask | layout.BlueMask);
}

bool IsNativeLayout(const TPixelLayout &layout) {
  return layout.AlphaMask == 0 && layout.BitsPerPixel == 32 && layout.RedMask == 0xFF0000u &&
         layout.GreenMask == 0xFF00u && layout.BlueMask == 0xFFu &&
         layout.MostSignificantFirst == (std::endian::native == std::endian::big);
}

// Each packed pixel is at most as wide as the source pixel and each packed
// row at most as long, so writing pixel i never reaches a pixel not yet read.
void PackPixels(const TPixelLayout &layout, uint32_t *pixels, int width, int height) {
  if (IsNativeLayout(layout)) return;
  const TChannel red = ChannelOf(layout.RedMask), green = ChannelOf(layout.GreenMask),
                 blue = ChannelOf(layout.BlueMask);
  const size_t stride = PackedStride(layout, width);
  const int bytes = layout.BitsPerPixel / ChannelBits;
  auto *out = reinterpret_cast<unsigned char *>(pixels);
  for (int y = 0; y < height; ++y) {
    const uint32_t *row = pixels + static_cast<size_t>(y) * width;
    unsigned char *packed = out + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t colour;
      std::memcpy(&colour, row + x, sizeof colour);
      const uint32_t value = Scale((colour >> 16) & ChannelMax, red) |
                             Scale((colour >> 8) & ChannelMax, green) | Scale(colour & ChannelMax, blue) |
                             layout.AlphaMask;
      for (int b = 0; b < bytes; ++b) {
        // The 16-bit value 0xF800 is stored as F8 00 with the most significant byte first, else as
        // 00 F8.
        const int shift = layout.MostSignificantFirst ? (bytes - 1 - b) * ChannelBits : b * ChannelBits;
        packed[static_cast<size_t>(x) * bytes + b] = static_cast<unsigned char>(value >> shift);
      }
    }
  }
}
