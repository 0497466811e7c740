#pragma once
// Small BMP and wave files built byte by byte, with headers that can claim
// whatever a test needs.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace testfiles {

using TBytes = std::vector<uint8_t>;

constexpr uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3;
constexpr uint32_t FileHeaderBytes = 14;
constexpr uint32_t CoreHeaderBytes = 12;
constexpr uint32_t InfoHeaderBytes = 40;
constexpr uint32_t PixelsPerMetre = 2835;  // 72 dots per inch
constexpr size_t MaskSlots = 4;            // red, green, blue, alpha in the longer headers

// Offsets in the plain 44-byte header BuildWave writes.
constexpr size_t WaveRiffLengthOffset = 4;
constexpr size_t WaveFormatTagOffset = 20;
constexpr size_t WaveChannelsOffset = 22;
constexpr size_t WaveRateOffset = 24;
constexpr size_t WaveBlockAlignOffset = 32;
constexpr size_t WaveBitsOffset = 34;
constexpr size_t WaveDataLengthOffset = 40;
constexpr size_t WaveHeaderBytes = 44;
constexpr uint16_t PcmFormatTag = 1;

inline void PutLE(TBytes &b, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites `size` bytes at `at` with the value, little-endian.
inline void PutLEAt(TBytes &b, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// count bytes counting up by `step` from `start`, wrapping at 256.
inline TBytes SteppedBytes(size_t count, unsigned step, unsigned start) {
  TBytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * step + start);
  return b;
}

// ---------------------------------------------------------------- BMP files

struct TBmpFile {
  uint32_t HeaderSize = InfoHeaderBytes;  // 12, 40, 52, 56, 108 or 124
  int32_t Width = 1;
  int32_t Height = 1;  // negative: top-down
  uint16_t Planes = 1;
  uint16_t BitsPerPixel = 24;
  uint32_t Compression = BiRgb;
  uint32_t ColoursUsed = 0;
  uint32_t ImageSize = 0;
  std::vector<uint32_t> Masks{};          // after a 40-byte header, or inside a longer one
  std::vector<uint32_t> Palette{};        // 0xRRGGBB; 4 bytes each (3 with a 12-byte header)
  TBytes PixelData{};                     // exactly as stored
  bool PatternedRows = false;             // instead of PixelData: every row of the claimed size, patterned
  std::optional<uint32_t> PixelOffset{};  // default: right after the palette
};

inline uint64_t BmpRowBytes(int64_t width, int bitsPerPixel) {
  return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 31) / 32 * 4;
}

// Every row a header of this width, height and depth claims, patterned.
inline TBytes PatternedPixels(int32_t width, int32_t height, int bitsPerPixel) {
  constexpr unsigned Step = 41, Start = 7;
  const uint64_t rows = height < 0 ? static_cast<uint64_t>(-int64_t{height}) : static_cast<uint64_t>(height);
  return SteppedBytes(BmpRowBytes(width, bitsPerPixel) * rows, Step, Start);
}

// A full colour table for up to 8 bits per pixel, none above.
inline std::vector<uint32_t> PatternedPalette(int bitsPerPixel) {
  std::vector<uint32_t> palette;
  if (bitsPerPixel > 8) return palette;
  for (uint32_t i = 0; i < (1u << bitsPerPixel); ++i)
    palette.push_back(((i * 7) & 0xFF) << 16 | ((255 - i) & 0xFF) << 8 | ((i * 3) & 0xFF));
  return palette;
}

inline TBytes BuildBmp(const TBmpFile &f) {
  TBytes header;
  PutLE(header, f.HeaderSize, 4);
  if (f.HeaderSize == CoreHeaderBytes) {
    PutLE(header, static_cast<uint32_t>(f.Width), 2);
    PutLE(header, static_cast<uint32_t>(f.Height), 2);
    PutLE(header, f.Planes, 2);
    PutLE(header, f.BitsPerPixel, 2);
  } else {
    PutLE(header, static_cast<uint32_t>(f.Width), 4);
    PutLE(header, static_cast<uint32_t>(f.Height), 4);
    PutLE(header, f.Planes, 2);
    PutLE(header, f.BitsPerPixel, 2);
    PutLE(header, f.Compression, 4);
    PutLE(header, f.ImageSize, 4);
    PutLE(header, PixelsPerMetre, 4);
    PutLE(header, PixelsPerMetre, 4);
    PutLE(header, f.ColoursUsed, 4);
    PutLE(header, 0, 4);  // colours important: all
    if (f.HeaderSize == InfoHeaderBytes) {
      for (uint32_t m : f.Masks) PutLE(header, m, 4);
    } else {
      const size_t maskSlots = std::min<size_t>(MaskSlots, (f.HeaderSize - InfoHeaderBytes) / 4);
      for (size_t i = 0; i < maskSlots; ++i) PutLE(header, i < f.Masks.size() ? f.Masks[i] : 0, 4);
    }
  }
  const size_t headerEnd = f.HeaderSize + (f.HeaderSize == InfoHeaderBytes ? 4 * f.Masks.size() : 0);
  header.resize(std::max(header.size(), headerEnd), 0);
  for (uint32_t c : f.Palette) {
    header.push_back(static_cast<uint8_t>(c));        // blue
    header.push_back(static_cast<uint8_t>(c >> 8));   // green
    header.push_back(static_cast<uint8_t>(c >> 16));  // red
    if (f.HeaderSize != CoreHeaderBytes) header.push_back(0);
  }
  const TBytes pixels = f.PatternedRows ? PatternedPixels(f.Width, f.Height, f.BitsPerPixel) : f.PixelData;
  const uint32_t offset = f.PixelOffset.value_or(static_cast<uint32_t>(FileHeaderBytes + header.size()));
  TBytes file = {'B', 'M'};
  PutLE(file, static_cast<uint32_t>(FileHeaderBytes + header.size() + pixels.size()), 4);
  PutLE(file, 0, 4);
  PutLE(file, offset, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// The file as a careful writer makes it: a full colour table up to 8 bits,
// and the colour count and image size the file really holds.
inline TBytes BuildWholeBmp(TBmpFile f) {
  if (f.PatternedRows) f.PixelData = PatternedPixels(f.Width, f.Height, f.BitsPerPixel);
  f.PatternedRows = false;
  f.Palette = PatternedPalette(f.BitsPerPixel);
  f.ColoursUsed = static_cast<uint32_t>(f.Palette.size());
  f.ImageSize = static_cast<uint32_t>(f.PixelData.size());
  return BuildBmp(f);
}

// ---------------------------------------------------------------- wave files

struct TWaveFile {
  uint16_t FormatTag = PcmFormatTag;
  uint16_t Channels = 1;
  uint32_t Rate = 8000;
  uint16_t BitsPerSample = 16;
  TBytes Data{};                               // the samples, exactly as stored
  std::optional<uint32_t> ClaimedDataBytes{};  // what the data chunk's header says; default: Data's size
  std::optional<uint32_t> ClaimedRiffBytes{};  // default: what the data claim implies, at most 4 GiB - 1
};

// Bytes for the data chunk of a test sound: never the same twice in a row.
inline TBytes PatternedSamples(size_t count) {
  constexpr unsigned Step = 13, Start = 1;
  return SteppedBytes(count, Step, Start);
}

// A RIFF/WAVE file: a 16-byte "fmt " chunk, then a "data" chunk.
inline TBytes BuildWave(const TWaveFile &w) {
  const uint32_t frameBytes = uint32_t{w.Channels} * w.BitsPerSample / 8;
  const uint32_t claimedData = w.ClaimedDataBytes.value_or(static_cast<uint32_t>(w.Data.size()));
  const uint64_t impliedRiff = uint64_t{claimedData} + WaveHeaderBytes - 8;
  const uint32_t claimedRiff =
      w.ClaimedRiffBytes.value_or(static_cast<uint32_t>(std::min<uint64_t>(impliedRiff, UINT32_MAX)));
  TBytes b;
  b.reserve(WaveHeaderBytes + w.Data.size());
  const auto tag = [&b](const char *code) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(code[i]));
  };
  tag("RIFF");
  PutLE(b, claimedRiff, 4);
  tag("WAVE");
  tag("fmt ");
  PutLE(b, 16, 4);
  PutLE(b, w.FormatTag, 2);
  PutLE(b, w.Channels, 2);
  PutLE(b, w.Rate, 4);
  PutLE(b, w.Rate * frameBytes, 4);
  PutLE(b, frameBytes, 2);
  PutLE(b, w.BitsPerSample, 2);
  tag("data");
  PutLE(b, claimedData, 4);
  b.insert(b.end(), w.Data.begin(), w.Data.end());
  return b;
}

}  // namespace testfiles
