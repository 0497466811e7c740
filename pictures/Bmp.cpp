// BMP reading and writing. See Bmp.h.

#include "pictures/Bmp.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
#include <unordered_map>

namespace Bmp {

namespace {

// Turns BMP bytes into 32-bit images and images back into BMP bytes. Decoding reads the headers
// into one plain record, checks that record, reads the palette, and then takes one of two paths:
// run-length data or plain rows. Both paths rely on the header check having run first, because it
// bounds the picture's size and ties the compression to the depth. Encoding goes through an object
// that builds all the header bytes once and then turns rows into file bytes one at a time. The
// channel and palette helpers serve both directions, so colours are rounded by the same rules.
constexpr uint8_t Signature[2] = {'B', 'M'};
constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t InfoHeaderSize = 40;
constexpr uint32_t V2HeaderSize = 52;
constexpr uint32_t V3HeaderSize = 56;
constexpr uint32_t V4HeaderSize = 108;
constexpr uint32_t V5HeaderSize = 124;
constexpr uint32_t MaskBytes = 12;  // red, green, blue masks after an info header

constexpr uint32_t BiRgb = 0;
constexpr uint32_t BiRle8 = 1;
constexpr uint32_t BiRle4 = 2;
constexpr uint32_t BiBitfields = 3;

// The encoder compares a format's masks with these to decide whether they must be written out. In
// the 16-bit set, bit 15 belongs to no channel.
constexpr uint32_t Rgb555Red = 0x7C00, Rgb555Green = 0x03E0, Rgb555Blue = 0x001F;
constexpr uint32_t Rgb888Red = 0xFF0000, Rgb888Green = 0x00FF00, Rgb888Blue = 0x0000FF;

constexpr int32_t PixelsPerMetre = 2835;  // 72 dots per inch
constexpr QRgb Black = OpaqueBits;        // red, green and blue 0

[[noreturn]] void Fail(TBitmapErrorKind kind) { throw TBitmapError(kind); }

// Little-endian reads and writes, with every read checked against the data.
class TReader {
 public:
  // Keeps only the pointer, so the data must outlive the reader.
  TReader(const uint8_t *data, size_t size) : Data(data), Size(size) {}

  size_t Length() const { return Size; }
  // Compares count with the room left rather than adding it to the offset, so a huge 64-bit value
  // cannot wrap round and pass.
  bool Holds(uint64_t offset, uint64_t count) const { return offset <= Size && count <= Size - offset; }
  void Need(uint64_t offset, uint64_t count) const {
    if (!Holds(offset, count)) Fail(TBitmapErrorKind::Truncated);
  }
  uint8_t U8(uint64_t offset) const {
    Need(offset, 1);
    return Data[offset];
  }
  uint16_t U16(uint64_t offset) const {
    Need(offset, 2);
    return static_cast<uint16_t>(Data[offset] | (Data[offset + 1] << 8));
  }
  uint32_t U32(uint64_t offset) const {
    Need(offset, 4);
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t{Data[offset]} | (uint32_t{Data[offset + 1]} << 8) | (uint32_t{Data[offset + 2]} << 16) |
           (uint32_t{Data[offset + 3]} << 24);
  }
  int32_t I32(uint64_t offset) const { return static_cast<int32_t>(U32(offset)); }
  // Unlike the other reads this one checks nothing: the caller must have called Need for the whole
  // range it will use.
  const uint8_t *At(uint64_t offset) const { return Data + offset; }

 private:
  const uint8_t *Data;
  size_t Size;
};

// Appends little-endian values to a vector it only refers to, so the vector must outlive the
// writer. The 16- and 32-bit writes are built from the byte write, low part first.
class TWriter {
 public:
  explicit TWriter(std::vector<uint8_t> &out) : Out(out) {}
  void U8(uint32_t v) { Out.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }

 private:
  std::vector<uint8_t> &Out;
};

// What the headers say.
struct THeader {
  uint32_t HeaderSize = 0;
  // Sides are 64-bit so that negating the lowest 32-bit height and multiplying the two sides
  // cannot overflow.
  int64_t Width = 0;
  int64_t Height = 0;  // rows, always positive here
  bool TopDown = false;
  int Planes = 0;
  int BitsPerPixel = 0;
  // The core header has no compression field, so this default stands for it.
  uint32_t Compression = BiRgb;
  // 0 means the file gives no size; the run-length decoder then reads up to the end of the data.
  uint32_t ImageSize = 0;
  uint32_t ColoursUsed = 0;
  // Filled only for bit-field compression; other 16- and 32-bit pictures take the standard masks
  // in FileFormat.
  uint32_t Masks[3] = {};
  uint64_t PaletteOffset = 0;
  uint32_t PaletteEntrySize = 4;
  uint64_t PixelOffset = 0;
};

// Refuses data without the signature "BM", or too short for the file header
// and the size of the header after it (truncated where the signature is
// there).
void CheckSignature(const TReader &in) {
  if (in.Length() < FileHeaderSize + 4 || in.U8(0) != Signature[0] || in.U8(1) != Signature[1])
    Fail(in.Length() >= 2 && in.U8(0) == Signature[0] && in.U8(1) == Signature[1]
             ? TBitmapErrorKind::Truncated
             : TBitmapErrorKind::NotValid);
}

// Whether a header of this size is one of those the reader knows.
bool IsKnownHeaderSize(uint32_t size) {
  switch (size) {
    case CoreHeaderSize:
    case InfoHeaderSize:
    case V2HeaderSize:
    case V3HeaderSize:
    case V4HeaderSize:
    case V5HeaderSize:
      return true;
    default:
      return false;
  }
}

// The fields of an OS/2 core header, at `base`: 16-bit sizes, bottom-up rows
// and a palette of three bytes an entry.
void ReadCoreHeader(const TReader &in, uint64_t base, THeader &h) {
  h.Width = in.U16(base + 4);
  h.Height = in.U16(base + 6);
  h.Planes = in.U16(base + 8);
  h.BitsPerPixel = in.U16(base + 10);
  h.PaletteEntrySize = 3;
  h.PaletteOffset = base + h.HeaderSize;
  if (h.BitsPerPixel != 1 && h.BitsPerPixel != 4 && h.BitsPerPixel != 8 && h.BitsPerPixel != 24)
    throw TBitmapError::UnsupportedDepth(h.BitsPerPixel);
}

// The fields of an info header or a later one, at `base`, with the channel
// masks of bit fields, which follow an info header and lie inside the later
// ones.
void ReadInfoHeader(const TReader &in, uint64_t base, THeader &h) {
  h.Width = in.I32(base + 4);
  const int32_t height = in.I32(base + 8);
  h.TopDown = height < 0;
  h.Height = height < 0 ? -int64_t{height} : int64_t{height};
  h.Planes = in.U16(base + 12);
  h.BitsPerPixel = in.U16(base + 14);
  h.Compression = in.U32(base + 16);
  h.ImageSize = in.U32(base + 20);
  h.ColoursUsed = in.U32(base + 32);
  h.PaletteOffset = base + h.HeaderSize;
  if (h.Compression == BiBitfields) {
    uint64_t maskOffset = base + InfoHeaderSize;
    if (h.HeaderSize == InfoHeaderSize) {
      in.Need(maskOffset, MaskBytes);
      h.PaletteOffset += MaskBytes;
    }
    for (int i = 0; i < 3; ++i) h.Masks[i] = in.U32(maskOffset + 4 * static_cast<uint64_t>(i));
  }
}

// The file header and the header after it, as far as the file holds them.
THeader ReadHeader(const TReader &in) {
  CheckSignature(in);
  THeader h;
  h.PixelOffset = in.U32(10);
  h.HeaderSize = in.U32(FileHeaderSize);
  if (!IsKnownHeaderSize(h.HeaderSize)) Fail(TBitmapErrorKind::NotValid);
  in.Need(FileHeaderSize, h.HeaderSize);
  if (h.HeaderSize == CoreHeaderSize)
    ReadCoreHeader(in, FileHeaderSize, h);
  else
    ReadInfoHeader(in, FileHeaderSize, h);
  return h;
}

// Gathers the rules the decoders depend on. Run-length data must match its depth and be bottom-up,
// and bit fields need 16 or 32 bits.
void CheckHeader(const THeader &h) {
  if (h.Planes != 1) Fail(TBitmapErrorKind::NotValid);
  const int bpp = h.BitsPerPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw TBitmapError::UnsupportedDepth(bpp);
  switch (h.Compression) {
    case BiRgb:
      break;
    case BiRle8:
      if (bpp != 8) Fail(TBitmapErrorKind::NotValid);
      break;
    case BiRle4:
      if (bpp != 4) Fail(TBitmapErrorKind::NotValid);
      break;
    case BiBitfields:
      if (bpp != 16 && bpp != 32) Fail(TBitmapErrorKind::NotValid);
      break;
    default:
      Fail(TBitmapErrorKind::UnsupportedCompression);
  }
  if ((h.Compression == BiRle8 || h.Compression == BiRle4) && h.TopDown) Fail(TBitmapErrorKind::NotValid);
  if (h.Width <= 0 || h.Height <= 0) Fail(TBitmapErrorKind::NotValid);
  // Each side is tested before the product, and all of it before an image is allocated, so a small
  // file cannot demand a huge picture.
  if (h.Width > MaxDimension || h.Height > MaxDimension || h.Width * h.Height > MaxPixelCount)
    throw TBitmapError::TooLarge(h.Width, h.Height);
  if (h.PixelOffset < FileHeaderSize + uint64_t{h.HeaderSize}) Fail(TBitmapErrorKind::NotValid);
}

// Returns an empty table above 8 bits per pixel. Otherwise the count is the smallest of the
// claimed colours, what the depth can index, and what fits before the pixels. With 4 bits, 20
// claimed colours and pixels 32 bytes after the table's start, that is min(16, 32 / 4) = 8
// entries.
std::vector<QRgb> ReadPalette(const TReader &in, const THeader &h) {
  if (h.BitsPerPixel > 8) return {};
  const uint32_t full = 1u << h.BitsPerPixel;
  uint64_t entries = h.ColoursUsed == 0 ? full : std::min(h.ColoursUsed, full);
  // The pixels may start right after a shorter table than the header claims.
  if (h.PixelOffset >= h.PaletteOffset)
    entries = std::min<uint64_t>(entries, (h.PixelOffset - h.PaletteOffset) / h.PaletteEntrySize);
  if (entries == 0) Fail(TBitmapErrorKind::NotValid);
  in.Need(h.PaletteOffset, entries * h.PaletteEntrySize);
  std::vector<QRgb> palette;
  palette.reserve(entries);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t at = h.PaletteOffset + i * h.PaletteEntrySize;
    // Entries are stored blue, green, red; a fourth byte, where there is one, is skipped.
    palette.push_back(qRgb(in.U8(at + 2), in.U8(at + 1), in.U8(at)));
  }
  return palette;
}

// Describes the pixels as the file stores them. Masks matter only at 16 and 32 bits, and those
// from the file are checked for overlap and gaps before a channel is built from them.
TPixelFormat FileFormat(const THeader &h, std::vector<QRgb> palette) {
  TPixelFormat format;
  format.BitsPerPixel = h.BitsPerPixel;
  format.Display = false;
  format.Palette = std::move(palette);
  if (h.BitsPerPixel == 16 || h.BitsPerPixel == 32) {
    if (h.Compression == BiBitfields) {
      format.RedMask = h.Masks[0];
      format.GreenMask = h.Masks[1];
      format.BlueMask = h.Masks[2];
    } else {
      const TPixelFormat standard = RgbFormat(h.BitsPerPixel);
      format.RedMask = standard.RedMask;
      format.GreenMask = standard.GreenMask;
      format.BlueMask = standard.BlueMask;
    }
    if (!IsValidFormat(format)) Fail(TBitmapErrorKind::NotValid);
  }
  return format;
}

// An index beyond the table shows as `beyond`: black, in the form the
// picture's format stores it.
QRgb PaletteColour(const std::vector<QRgb> &palette, uint32_t index, QRgb beyond) {
  return index < palette.size() ? palette[index] : beyond;
}

// A null QImage means the allocation failed. The pixels of a new one are not initialised, so the
// caller has to set them all.
QImage NewImage(int64_t width, int64_t height) {
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull()) Fail(TBitmapErrorKind::NoMemory);
  return image;
}

// Maps a row's place in the file to its place in the image: with 3 rows stored bottom-up, file row
// 0 is image row 2.
int RowOf(const THeader &h, int64_t fileRow) {
  return static_cast<int>(h.TopDown ? fileRow : h.Height - 1 - fileRow);
}

QImage DecodeUncompressed(const TReader &in, const THeader &h, const TPixelFormat &format) {
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  const uint64_t stride = ((static_cast<uint64_t>(h.Width) * h.BitsPerPixel + 31) / 32) * 4;
  // This one check covers all the rows, which is what allows the unchecked row pointers below.
  in.Need(h.PixelOffset, stride * static_cast<uint64_t>(h.Height));
  const TChannelField red = TChannelField::FromMask(format.RedMask);
  const TChannelField green = TChannelField::FromMask(format.GreenMask);
  const TChannelField blue = TChannelField::FromMask(format.BlueMask);
  const QRgb beyondPalette =
      format.Palette.empty() ? Black : format.Palette[NearestPaletteIndex(format.Palette, Black)];
  QImage image = NewImage(h.Width, h.Height);
  for (int64_t fileRow = 0; fileRow < h.Height; ++fileRow) {
    const uint8_t *row = in.At(h.PixelOffset + static_cast<uint64_t>(fileRow) * stride);
    auto *out = reinterpret_cast<QRgb *>(image.scanLine(RowOf(h, fileRow)));
    for (int64_t x = 0; x < h.Width; ++x) {
      QRgb colour = Black;
      switch (h.BitsPerPixel) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = static_cast<uint64_t>(x) * h.BitsPerPixel;
          const uint32_t byte = row[bit / 8];
          // The leftmost pixel sits in the highest bits. At 4 bits per pixel, x = 3 gives bit 12,
          // so byte 1 with shift 0, its low half; x = 2 gets shift 4, the high half.
          const auto shift = static_cast<uint32_t>(8 - h.BitsPerPixel - bit % 8);
          const uint32_t index = (byte >> shift) & ((1u << h.BitsPerPixel) - 1);
          colour = PaletteColour(format.Palette, index, beyondPalette);
          break;
        }
        case 24: {
          const uint8_t *p = row + x * 3;
          colour = qRgb(p[2], p[1], p[0]);
          break;
        }
        case 16:
        case 32: {
          uint32_t pixel = 0;
          const uint8_t *p = row + x * (h.BitsPerPixel / 8);
          // Goes from the last byte to the first, because the pixel is stored low byte first.
          for (int i = h.BitsPerPixel / 8 - 1; i >= 0; --i) pixel = (pixel << 8) | p[i];
          colour = qRgb(red.Level(red.Extract(pixel)), green.Level(green.Extract(pixel)),
                        blue.Level(blue.Extract(pixel)));
          break;
        }
      }
      out[x] = colour;
    }
  }
  return image;
}

// Run-length data: pairs (count, value); count 0 escapes to end of line (0),
// end of bitmap (1), a move right and up (2, dx, dy) or a literal run of
// `value` pixels padded to 16 bits. Pixels no run reaches keep colour 0.
class TRunLengthDecoder {
 public:
  TRunLengthDecoder(const TReader &in, const THeader &h, const std::vector<QRgb> &palette, uint64_t end,
                    QImage &image)
      : In(in),
        H(h),
        Palette(palette),
        End(end),
        FourBit(h.Compression == BiRle4),
        Image(image),
        At(h.PixelOffset) {}

  // Decodes every run into the picture, up to the end marker or the last row.
  void Run() {
    for (;;) {
      if (At >= End) {
        // Data that stops without its end marker is accepted once the last
        // row has been reached.
        if (FileRow >= H.Height - 1) return;
        Fail(TBitmapErrorKind::Truncated);
      }
      const uint32_t count = Next();
      const uint32_t value = Next();
      if (count > 0) {
        PutRun(count, value);
        continue;
      }
      if (!Escape(value) || FileRow >= H.Height) return;
    }
  }

 private:
  // The next byte of the data.
  uint32_t Next() {
    if (At >= End) Fail(TBitmapErrorKind::Truncated);
    return In.U8(At++);
  }

  // One pixel of palette entry `index` at the place reached, if it lies in
  // the picture; the place moves on either way.
  void Put(uint32_t index) {
    if (X < H.Width && FileRow < H.Height)
      reinterpret_cast<QRgb *>(Image.scanLine(RowOf(H, FileRow)))[X] = PaletteColour(Palette, index, Black);
    ++X;
  }

  // `count` pixels of `value`: one index, or two taking turns in four bits.
  void PutRun(uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i) Put(FourBit ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
  }

  // The escape `value`; false at the end of the bitmap.
  bool Escape(uint32_t value) {
    if (value == 0) {  // end of line
      X = 0;
      ++FileRow;
    } else if (value == 1) {  // end of bitmap
      return false;
    } else if (value == 2) {  // move
      X += Next();
      FileRow += Next();
    } else {  // literal run
      PutLiteral(value);
    }
    return true;
  }

  // A literal run of `count` indices, its bytes padded to 16 bits.
  void PutLiteral(uint32_t count) {
    const uint32_t bytes = FourBit ? (count + 1) / 2 : count;
    if (At + bytes > End) Fail(TBitmapErrorKind::Truncated);
    for (uint32_t i = 0; i < count; ++i) {
      if (FourBit) {
        const uint32_t byte = In.U8(At + i / 2);
        Put(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
      } else {
        Put(In.U8(At + i));
      }
    }
    At += bytes + (bytes % 2);
  }

  const TReader &In;
  const THeader &H;
  const std::vector<QRgb> &Palette;
  uint64_t End;  // where the data ends: the file's end, or the image size's
  bool FourBit;
  QImage &Image;
  uint64_t At;  // the next byte
  int64_t X = 0, FileRow = 0;
};

// A run-length picture: every pixel first of palette entry 0, then the runs
// over it.
QImage DecodeRunLength(const TReader &in, const THeader &h, const std::vector<QRgb> &palette) {
  if (h.PixelOffset >= in.Length()) Fail(TBitmapErrorKind::Truncated);
  uint64_t end = in.Length();
  if (h.ImageSize != 0) end = std::min<uint64_t>(end, h.PixelOffset + uint64_t{h.ImageSize});
  QImage image = NewImage(h.Width, h.Height);
  image.fill(PaletteColour(palette, 0, Black));
  TRunLengthDecoder(in, h, palette, end, image).Run();
  return image;
}

}  // namespace

// A zero mask keeps shift 0, since counting its trailing zeros would give 32, too far to shift a
// 32-bit value. Mask 0x7C00 gives shift 10 and 5 bits.
TChannelField TChannelField::FromMask(uint32_t mask) {
  TChannelField field;
  field.Mask = mask;
  if (mask != 0) {
    field.Shift = std::countr_zero(mask);
    field.Bits = std::popcount(mask);
  }
  return field;
}

uint8_t TChannelField::Level(uint32_t value) const {
  if (Bits == 0) return 0;
  const uint64_t top = (uint64_t{1} << Bits) - 1;
  // Adding half the divisor rounds to nearest in whole numbers. For 5 bits, value 16 gives (16 *
  // 510 + 31) / 62 = 132. The 64-bit type leaves room for a 32-bit field.
  return static_cast<uint8_t>((uint64_t{value} * 510 + top) / (2 * top));
}

uint32_t TChannelField::Value(uint8_t level) const {
  if (Bits == 0) return 0;
  const uint64_t top = (uint64_t{1} << Bits) - 1;
  // Levels rise with the value: the nearest lies at the last value whose
  // exact level is at most `level`, or the one after it.
  const uint64_t below = uint64_t{level} * top / 255;
  if (below >= top) return static_cast<uint32_t>(top);
  const int distanceBelow = level - Level(static_cast<uint32_t>(below));
  const int distanceAbove = Level(static_cast<uint32_t>(below + 1)) - level;
  return static_cast<uint32_t>(distanceAbove < distanceBelow ? below + 1 : below);
}

bool IsContiguousMask(uint32_t mask) {
  if (mask == 0) return true;
  // With the trailing zeros gone, one unbroken run is 2^n - 1, which shares no bit with its
  // successor: 31 & 32 is 0, while 5 & 6 is 4. A full 32-bit mask wraps to 0 and passes too.
  const uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0;
}

bool IsValidFormat(const TPixelFormat &format) {
  if (format.Display) return true;
  switch (format.BitsPerPixel) {
    case 1:
    case 4:
    case 8:
      return !format.Palette.empty() && format.Palette.size() <= (size_t{1} << format.BitsPerPixel);
    case 24:
      return true;
    case 16:
    case 32: {
      const uint32_t r = format.RedMask, g = format.GreenMask, b = format.BlueMask;
      const uint32_t fits = format.BitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
      // The channels may not overlap or reach outside the pixel. One or two of them may be
      // missing, but not all three.
      return IsContiguousMask(r) && IsContiguousMask(g) && IsContiguousMask(b) &&
             ((r | g | b) & ~fits) == 0 && (r & g) == 0 && (r & b) == 0 && (g & b) == 0 && (r | g | b) != 0;
    }
    default:
      return false;
  }
}

TPixelFormat RgbFormat(int bitsPerPixel) {
  TPixelFormat format;
  format.BitsPerPixel = bitsPerPixel;
  format.Display = false;
  if (bitsPerPixel == 16) {
    format.RedMask = Rgb555Red;
    format.GreenMask = Rgb555Green;
    format.BlueMask = Rgb555Blue;
  } else if (bitsPerPixel == 32) {
    format.RedMask = Rgb888Red;
    format.GreenMask = Rgb888Green;
    format.BlueMask = Rgb888Blue;
  }
  return format;
}

// An empty palette gives 0, which is no usable index, so callers must have an entry to look up.
int NearestPaletteIndex(const std::vector<QRgb> &palette, QRgb colour) {
  int best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = qRed(palette[i]) - qRed(colour);
    const int dg = qGreen(palette[i]) - qGreen(colour);
    const int db = qBlue(palette[i]) - qBlue(colour);
    const int distance = dr * dr + dg * dg + db * db;
    // Strictly less, so the first of several equally near entries stays.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return best;
}

QImage Decode(const uint8_t *data, size_t size, TPixelFormat &format) {
  const TReader in(data, size);
  const THeader h = ReadHeader(in);
  CheckHeader(h);
  std::vector<QRgb> palette = ReadPalette(in, h);
  if (h.Compression == BiRle8 || h.Compression == BiRle4) {
    QImage image = DecodeRunLength(in, h, palette);
    // The caller's format is set only once decoding has succeeded, here and in the other path; an
    // error leaves it as it was.
    format = TPixelFormat{};
    return image;
  }
  TPixelFormat fileFormat = FileFormat(h, std::move(palette));
  QImage image = DecodeUncompressed(in, h, fileFormat);
  format = std::move(fileFormat);
  return image;
}

// Does everything that is the same for all rows, so that EncodeRow can be const. Palette is
// initialised from Depth and must therefore stay declared after it. The colour index is filled
// from the last entry down, so among duplicate colours the lowest index wins, as in
// NearestPaletteIndex.
TEncoder::TEncoder(int width, int height, const TPixelFormat &format)
    : Columns(width),
      Depth(format.Display ? 24 : format.BitsPerPixel),
      Palette(Depth <= 8 ? format.Palette : std::vector<QRgb>()),
      Red(TChannelField::FromMask(format.RedMask)),
      Green(TChannelField::FromMask(format.GreenMask)),
      Blue(TChannelField::FromMask(format.BlueMask)) {
  if (width <= 0 || height <= 0) throw TBitmapError(TBitmapErrorKind::Empty);
  const TPixelFormat standard = RgbFormat(Depth);
  // Masks are written only when they differ from those a reader assumes for uncompressed pixels.
  const bool bitfields = (Depth == 16 || Depth == 32) &&
                         (format.RedMask != standard.RedMask || format.GreenMask != standard.GreenMask ||
                          format.BlueMask != standard.BlueMask);
  const auto paletteEntries = static_cast<uint32_t>(Palette.size());
  const uint64_t stride = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(Depth) + 31) / 32) * 4;
  // The palette size is part of the offset: 256 colours give 14 + 40 + 1024 = 1078.
  const uint64_t pixelOffset =
      FileHeaderSize + InfoHeaderSize + (bitfields ? MaskBytes : 0) + uint64_t{paletteEntries} * 4;
  const uint64_t imageSize = stride * static_cast<uint64_t>(height);
  const uint64_t fileSize = pixelOffset + imageSize;
  // Must come before the header is written, where these sizes are narrowed to 32 bits.
  if (fileSize > std::numeric_limits<uint32_t>::max()) throw TBitmapError(TBitmapErrorKind::TooLargeToSave);
  Stride = static_cast<size_t>(stride);

  Head.reserve(static_cast<size_t>(pixelOffset));
  TWriter w(Head);
  // File header.
  w.U8(Signature[0]);
  w.U8(Signature[1]);
  w.U32(static_cast<uint32_t>(fileSize));
  w.U32(0);
  w.U32(static_cast<uint32_t>(pixelOffset));
  // Info header.
  w.U32(InfoHeaderSize);
  w.U32(static_cast<uint32_t>(width));
  // A positive height declares bottom-up rows, so callers have to supply the last row first.
  w.U32(static_cast<uint32_t>(height));
  w.U16(1);
  w.U16(static_cast<uint32_t>(Depth));
  w.U32(bitfields ? BiBitfields : BiRgb);
  w.U32(static_cast<uint32_t>(imageSize));
  w.U32(PixelsPerMetre);
  w.U32(PixelsPerMetre);
  w.U32(paletteEntries);
  w.U32(0);
  if (bitfields) {
    w.U32(format.RedMask);
    w.U32(format.GreenMask);
    w.U32(format.BlueMask);
  }
  for (const QRgb c : Palette) {
    w.U8(static_cast<uint32_t>(qBlue(c)));
    w.U8(static_cast<uint32_t>(qGreen(c)));
    w.U8(static_cast<uint32_t>(qRed(c)));
    w.U8(0);
  }
  // Stored colours are palette colours: found here, not searched for.
  for (uint32_t i = paletteEntries; i-- > 0;) IndexOf[Palette[i] | OpaqueBits] = i;
}

void TEncoder::EncodeRow(const QRgb *pixels, uint8_t *out) const {
  // Clears the padding, and also the bytes that palette pixels are later combined into with OR.
  std::fill(out, out + Stride, uint8_t{0});
  if (Depth == 24) {
    for (int x = 0; x < Columns; ++x, out += 3) {
      const QRgb c = pixels[x];
      out[0] = static_cast<uint8_t>(qBlue(c));
      out[1] = static_cast<uint8_t>(qGreen(c));
      out[2] = static_cast<uint8_t>(qRed(c));
    }
    return;
  }
  const auto bpp = static_cast<uint64_t>(Depth);
  for (int x = 0; x < Columns; ++x) {
    // The alpha byte is forced to the value used in the index's keys; otherwise equal colours
    // could miss each other.
    const QRgb c = pixels[x] | OpaqueBits;
    const auto ux = static_cast<uint64_t>(x);
    if (Depth <= 8) {
      // Colours already in the palette are found directly; only others cost a search through the
      // whole table.
      const auto found = IndexOf.find(c);
      const uint32_t index =
          found != IndexOf.end() ? found->second : static_cast<uint32_t>(NearestPaletteIndex(Palette, c));
      const uint64_t bit = ux * bpp;
      // The reverse of the decoder's unpacking: at 1 bit per pixel, x = 10 goes to byte 1, shifted
      // left by 5.
      out[bit / 8] |= static_cast<uint8_t>(index << (8 - bpp - bit % 8));
    } else {
      const uint32_t pixel = (Red.Value(static_cast<uint8_t>(qRed(c))) << Red.Shift) |
                             (Green.Value(static_cast<uint8_t>(qGreen(c))) << Green.Shift) |
                             (Blue.Value(static_cast<uint8_t>(qBlue(c))) << Blue.Shift);
      for (uint64_t i = 0; i < bpp / 8; ++i) out[ux * (bpp / 8) + i] = static_cast<uint8_t>(pixel >> (8 * i));
    }
  }
}

std::vector<uint8_t> Encode(const QImage &pixels, const TPixelFormat &format) {
  if (pixels.isNull()) throw TBitmapError(TBitmapErrorKind::Empty);
  const TEncoder encoder(pixels.width(), pixels.height(), format);
  std::vector<uint8_t> out(encoder.Header());
  out.reserve(encoder.Header().size() + encoder.RowBytes() * static_cast<size_t>(pixels.height()));
  std::vector<uint8_t> row(encoder.RowBytes());
  // Runs from the bottom row up, matching the positive height in the header. The cast needs an
  // image with 32 bits per pixel.
  for (int y = pixels.height() - 1; y >= 0; --y) {
    encoder.EncodeRow(reinterpret_cast<const QRgb *>(pixels.constScanLine(y)), row.data());
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace Bmp
