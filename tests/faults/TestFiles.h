#pragma once
// Small BMP and wave files made on the spot, with headers that can claim
// whatever a test needs.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace faults {

using TFileBytes = std::vector<uint8_t>;

inline void PutLE(TFileBytes &b, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct TBmpLayout {
  uint32_t HeaderSize = 40;  // 12 (core), 40, 108 or 124
  int32_t Width = 5;
  int32_t Height = 3;        // negative: rows top-down
  uint16_t BitsPerPixel = 24;
  uint32_t Compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  std::array<uint32_t, 3> Masks{};
  // The pixel data; when absent, every row of the claimed size, patterned.
  std::optional<TFileBytes> Pixels;
};

inline uint64_t BmpRowBytes(int64_t width, int bitsPerPixel) {
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// A BMP file: file header, the DIB header, masks (info header with bit
// fields), a full palette for 1, 4 and 8 bits, then the pixels.
inline TFileBytes MakeBmp(const TBmpLayout &l) {
  const bool core = l.HeaderSize == 12;
  const uint32_t paletteEntries = l.BitsPerPixel <= 8 ? 1u << l.BitsPerPixel : 0;
  const uint32_t entrySize = core ? 3 : 4;
  const uint32_t maskBytes = l.Compression == 3 && l.HeaderSize == 40 ? 12 : 0;
  const uint32_t pixelOffset = 14 + l.HeaderSize + maskBytes + paletteEntries * entrySize;

  TFileBytes pixels;
  if (l.Pixels) {
    pixels = *l.Pixels;
  } else {
    const int64_t rows = l.Height < 0 ? -int64_t{l.Height} : l.Height;
    pixels.resize(BmpRowBytes(l.Width, l.BitsPerPixel) * static_cast<uint64_t>(rows));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 41 + 7);
  }

  TFileBytes b;
  b.push_back('B');
  b.push_back('M');
  PutLE(b, pixelOffset + pixels.size(), 4);
  PutLE(b, 0, 4);
  PutLE(b, pixelOffset, 4);
  PutLE(b, l.HeaderSize, 4);
  if (core) {
    PutLE(b, static_cast<uint16_t>(l.Width), 2);
    PutLE(b, static_cast<uint16_t>(l.Height), 2);
    PutLE(b, 1, 2);
    PutLE(b, l.BitsPerPixel, 2);
  } else {
    PutLE(b, static_cast<uint32_t>(l.Width), 4);
    PutLE(b, static_cast<uint32_t>(l.Height), 4);
    PutLE(b, 1, 2);
    PutLE(b, l.BitsPerPixel, 2);
    PutLE(b, l.Compression, 4);
    PutLE(b, pixels.size(), 4);
    PutLE(b, 2835, 4);
    PutLE(b, 2835, 4);
    PutLE(b, paletteEntries, 4);
    PutLE(b, 0, 4);
    if (l.Compression == 3)
      for (uint32_t mask : l.Masks) PutLE(b, mask, 4);
    while (b.size() < 14 + l.HeaderSize) b.push_back(0);
  }
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    b.push_back(static_cast<uint8_t>(i * 3));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i * 7));
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

struct TWaveLayout {
  uint16_t Channels = 2;
  uint32_t Rate = 8000;
  uint16_t BitsPerSample = 16;
  uint32_t Frames = 100;
  std::optional<uint32_t> ClaimedDataBytes;  // what the data chunk's header says
};

constexpr size_t WaveHeaderBytes = 44;

// A plain PCM wave file: RIFF header, a 16-byte "fmt " chunk, "data".
inline TFileBytes MakeWave(const TWaveLayout &w) {
  const uint32_t frameBytes = uint32_t{w.Channels} * w.BitsPerSample / 8;
  const uint32_t dataBytes = frameBytes * w.Frames;
  const uint32_t claimed = w.ClaimedDataBytes.value_or(dataBytes);
  TFileBytes b;
  for (char c : {'R', 'I', 'F', 'F'}) b.push_back(static_cast<uint8_t>(c));
  PutLE(b, uint64_t{claimed} + WaveHeaderBytes - 8 > UINT32_MAX ? UINT32_MAX : claimed + WaveHeaderBytes - 8, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(static_cast<uint8_t>(c));
  PutLE(b, 16, 4);
  PutLE(b, 1, 2);
  PutLE(b, w.Channels, 2);
  PutLE(b, w.Rate, 4);
  PutLE(b, w.Rate * frameBytes, 4);
  PutLE(b, frameBytes, 2);
  PutLE(b, w.BitsPerSample, 2);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<uint8_t>(c));
  PutLE(b, claimed, 4);
  for (uint32_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i * 13 + 1));
  return b;
}

}  // namespace faults
