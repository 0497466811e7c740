/*
 * Turns a field-by-field description of a bitmap into the bytes of a BMP file, all numbers
 * little-endian. The info header, masks and palette are gathered in one buffer first, because its
 * length gives the default pixel offset and the file size; the 14-byte file header then goes in
 * front and the pixel data behind. Nothing is checked against anything else, so a description that
 * contradicts itself is written as it stands.
 */
#pragma once
// Small BMP files built byte by byte for the bitmap tests.

#include <QColor>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace Fixture {

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;

struct TBmpFile {
  uint32_t HeaderSize = 40;  // 12, 40, 52, 56, 108 or 124
  int32_t Width = 1;
  int32_t Height = 1;  // negative: top-down
  uint16_t Planes = 1;
  uint16_t BitsPerPixel = 24;
  uint32_t Compression = BiRgb;
  uint32_t ColoursUsed = 0;
  uint32_t ImageSize = 0;
  std::vector<uint32_t> Masks;          // after a 40-byte header, or inside a longer one
  std::vector<QRgb> Palette;            // 4 bytes each (3 with a 12-byte header)
  std::vector<uint8_t> PixelData;       // exactly as stored
  // A value set here changes only the number in the file header; the pixel data still follows the
  // palette directly.
  std::optional<uint32_t> PixelOffset;  // default: right after the palette
};

inline void Put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t> &b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

inline std::vector<uint8_t> Build(const TBmpFile &f) {
  std::vector<uint8_t> header;
  Put32(header, f.HeaderSize);
  if (f.HeaderSize == 12) {
    Put16(header, static_cast<uint32_t>(f.Width));
    Put16(header, static_cast<uint32_t>(f.Height));
    Put16(header, f.Planes);
    Put16(header, f.BitsPerPixel);
  } else {
    Put32(header, static_cast<uint32_t>(f.Width));
    Put32(header, static_cast<uint32_t>(f.Height));
    Put16(header, f.Planes);
    Put16(header, f.BitsPerPixel);
    Put32(header, f.Compression);
    Put32(header, f.ImageSize);
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, f.ColoursUsed);
    Put32(header, 0);
    if (f.HeaderSize == 40) {
      for (uint32_t m : f.Masks) Put32(header, m);
    } else {
      // A 52-byte header has room for three masks, and one of 56 bytes or more gets four; slots
      // without a given mask are zero.
      const size_t maskSlots = std::min<size_t>(4, (f.HeaderSize - 40) / 4);
      for (size_t i = 0; i < maskSlots; ++i) Put32(header, i < f.Masks.size() ? f.Masks[i] : 0);
    }
  }
  const size_t headerEnd = f.HeaderSize + (f.HeaderSize == 40 ? 4 * f.Masks.size() : 0);
  // Zeros fill a long header up to its declared size: with 124 bytes, 56 are written above and 68
  // added here. The maximum keeps a smaller declared size from cutting off fields already written.
  header.resize(std::max(header.size(), headerEnd), 0);
  for (QRgb c : f.Palette) {
    header.push_back(static_cast<uint8_t>(qBlue(c)));
    header.push_back(static_cast<uint8_t>(qGreen(c)));
    header.push_back(static_cast<uint8_t>(qRed(c)));
    if (f.HeaderSize != 12) header.push_back(0);
  }
  // With a 40-byte header, no masks and two colours this is 14 + 40 + 8 = 62.
  const uint32_t offset = f.PixelOffset.value_or(static_cast<uint32_t>(14 + header.size()));
  std::vector<uint8_t> file = {'B', 'M'};
  Put32(file, static_cast<uint32_t>(14 + header.size() + f.PixelData.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), f.PixelData.begin(), f.PixelData.end());
  return file;
}

}  // namespace Fixture
