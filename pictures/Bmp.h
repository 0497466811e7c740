#pragma once
// Reading and writing BMP files (Windows device-independent bitmaps), and the
// colour arithmetic of their pixel formats.
//
// The reader takes the core header (12 bytes), the info header (40) and its
// later versions (52, 56, 108, 124); 1, 4, 8, 16, 24 and 32 bits per pixel;
// uncompressed, bit-field and run-length (RLE8, RLE4) pixel data; bottom-up
// and top-down rows. Every size and offset is checked against the data, so a
// damaged or hostile file gives a TBitmapError and never a read outside it.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pictures/BitmapFormat.h"

namespace Bmp {

// Largest picture the reader accepts: each side, and all pixels together.
constexpr int MaxDimension = 32768;
constexpr int64_t MaxPixelCount = int64_t{1} << 26;

// One colour channel of a 16- or 32-bit pixel: a run of bits under a mask,
// expanded to 8 bits by rounding v * 255 / (2^bits - 1).
struct TChannelField {
  uint32_t Mask = 0;
  int Shift = 0;
  int Bits = 0;

  static TChannelField FromMask(uint32_t mask);
  uint32_t Extract(uint32_t pixel) const { return Bits == 0 ? 0 : (pixel & Mask) >> Shift; }
  uint8_t Level(uint32_t value) const;  // the 8-bit level of a field value
  uint32_t Value(uint8_t level) const;  // the field value nearest to an 8-bit level
};

// A mask is usable when its bits are one contiguous run (or none).
bool IsContiguousMask(uint32_t mask);

// Whether a format is one a BMP file can carry: depth, palette size, masks.
bool IsValidFormat(const TPixelFormat &format);

// The standard masks of uncompressed 16-bit (5-5-5) and 32-bit (8-8-8) pixels.
TPixelFormat RgbFormat(int bitsPerPixel);

// The index of the palette colour nearest to `colour` by squared RGB
// distance, the lowest index among equally near ones.
int NearestPaletteIndex(const std::vector<QRgb> &palette, QRgb colour);

// Decodes a whole BMP file. `format` receives the file's pixel format (the
// display's format for run-length data); the result is Format_RGB32.
QImage Decode(const uint8_t *data, size_t size, TPixelFormat &format);

// The one BMP encoder: a file of this size in this format is its headers,
// then its rows bottom-up, each padded to 4 bytes. The display's format is
// written as 24 bits per pixel, any other in its own depth with its palette or
// masks. The whole-picture encoder below and the row-by-row picture files
// (PictureFiles.h) both write through it.
class TEncoder {
 public:
  // Throws TBitmapError: Empty for a picture without pixels, TooLargeToSave
  // when the file would not fit its 32-bit size field.
  TEncoder(int width, int height, const TPixelFormat &format);

  // The file header, the info header, the masks and the palette.
  const std::vector<uint8_t> &Header() const { return Head; }
  // The bytes of one row, padding included.
  size_t RowBytes() const { return Stride; }
  // One row of colours (width entries, the alpha byte ignored; in a palette
  // format, each is written as the nearest palette colour) into `out`,
  // which holds RowBytes() bytes.
  void EncodeRow(const QRgb *pixels, uint8_t *out) const;

 private:
  int Columns;
  int Depth;  // bits per pixel in the file
  std::vector<QRgb> Palette;
  TChannelField Red, Green, Blue;
  std::unordered_map<QRgb, uint32_t> IndexOf;
  std::vector<uint8_t> Head;
  size_t Stride = 0;
};

// Encodes pixels (Format_RGB32, colours already stored in `format`) as a
// whole BMP file.
std::vector<uint8_t> Encode(const QImage &pixels, const TPixelFormat &format);

}  // namespace Bmp
