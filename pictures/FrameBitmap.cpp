// The frame bitmap: stored colours on a QImage, the pixel format they follow,
// and loading and saving as BMP files.

#include "pictures/FrameBitmap.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "files/Files.h"
#include "pictures/Bmp.h"

namespace {

// Keeps every pixel as the 32-bit colour that the current pixel format can hold, so what is drawn
// is also what gets saved. New colours are mapped through a lookup object built for one format, so
// Pixels, PixelFormat and Impl have to change together. Resizing, loading and changing the format
// build the new state aside and assign the members last. Saving passes the stored pixels and their
// format to the BMP encoder and writes out the finished bytes.
constexpr QRgb White = 0xFFFFFFFFu;
constexpr size_t PaletteCacheSize = size_t{1} << 16;
constexpr uint32_t CacheEmpty = 0xFFFFFFFFu;  // never a key: keys have alpha 0
// More than the largest picture the reader accepts can need.
constexpr size_t MaxReadBytes = size_t{512} << 20;

}  // namespace

// Nearest-colour tables of one pixel format.
struct TFrameBitmap::TImpl {
  explicit TImpl(const TPixelFormat &format) : Format(format) {
    Bitfields = !format.Display && (format.BitsPerPixel == 16 || format.BitsPerPixel == 32);
    Paletted = !format.Display && format.BitsPerPixel <= 8;
    if (Bitfields) {
      const uint32_t masks[3] = {format.RedMask, format.GreenMask, format.BlueMask};
      for (int c = 0; c < 3; ++c) {
        const Bmp::TChannelField field = Bmp::TChannelField::FromMask(masks[c]);
        // Each level goes to the nearest field value and back, so a write is three table reads.
        // With a 5-bit channel, level 100 becomes value 12 (100 * 31 / 255 = 12.2), which expands
        // to 99. Level 99 gives 12 again, so storing a stored colour changes nothing.
        for (int level = 0; level < 256; ++level)
          Levels[c][level] = field.Level(field.Value(static_cast<uint8_t>(level)));
      }
    }
    if (Paletted) {
      CacheKeys.assign(PaletteCacheSize, CacheEmpty);
      CacheValues.assign(PaletteCacheSize, 0);
    }
  }

  bool HoldsEveryColour() const { return !Bitfields && !Paletted; }

  // Maps a colour to the one the format holds, with alpha 0xFF. In a palette format this writes
  // the cache even when reached through a const method such as NearestColour, so threads sharing
  // one bitmap must take turns.
  QRgb Store(QRgb colour) {
    const QRgb rgb = colour & ~OpaqueBits;
    if (Bitfields) return qRgb(Levels[0][qRed(rgb)], Levels[1][qGreen(rgb)], Levels[2][qBlue(rgb)]);
    if (Paletted) {
      // The 32-bit product wraps and its upper 16 bits pick one of 65536 slots. Colours that share
      // a slot overwrite each other, which costs a new palette search but never a wrong result,
      // because the full key is compared.
      const size_t slot = ((rgb * 0x9E3779B1u) >> 16) & (PaletteCacheSize - 1);
      if (CacheKeys[slot] != rgb) {
        CacheKeys[slot] = rgb;
        CacheValues[slot] =
            Format.Palette[static_cast<size_t>(Bmp::NearestPaletteIndex(Format.Palette, rgb))] | OpaqueBits;
      }
      return CacheValues[slot];
    }
    return rgb | OpaqueBits;  // display's format and 24 bits hold every colour
  }

  TPixelFormat Format;
  bool Bitfields = false;
  bool Paletted = false;
  std::array<std::array<uint8_t, 256>, 3> Levels{};
  std::vector<uint32_t> CacheKeys;
  std::vector<QRgb> CacheValues;
};

// PixelFormat is declared before Impl and so is already initialised here. Impl is never null
// afterwards, which the methods calling Store rely on.
TFrameBitmap::TFrameBitmap() : Impl(std::make_unique<TImpl>(PixelFormat)) {}

// The QImage data is shared until one side writes through scanLine, which detaches it. The tables
// are rebuilt, so a palette cache starts empty in the copy.
TFrameBitmap::TFrameBitmap(const TFrameBitmap &other)
    : Columns(other.Columns),
      Rows(other.Rows),
      PixelFormat(other.PixelFormat),
      Pixels(other.Pixels),
      Impl(std::make_unique<TImpl>(other.PixelFormat)) {}

TFrameBitmap &TFrameBitmap::operator=(const TFrameBitmap &other) {
  if (this != &other) {
    // All allocation happens in this copy; if it throws, the target is still untouched.
    TFrameBitmap copy(other);
    Swap(copy);
  }
  return *this;
}

TFrameBitmap::TFrameBitmap(TFrameBitmap &&other) : TFrameBitmap() { Swap(other); }

TFrameBitmap &TFrameBitmap::operator=(TFrameBitmap &&other) {
  if (this != &other) {
    // Going through a temporary leaves `other` empty; swapping with it directly would hand it this
    // bitmap's old content.
    TFrameBitmap taken(std::move(other));
    Swap(taken);
  }
  return *this;
}

void TFrameBitmap::Swap(TFrameBitmap &other) noexcept {
  std::swap(Columns, other.Columns);
  std::swap(Rows, other.Rows);
  std::swap(PixelFormat, other.PixelFormat);
  Pixels.swap(other.Pixels);
  std::swap(Impl, other.Impl);
}

TFrameBitmap::~TFrameBitmap() = default;

int TFrameBitmap::Width() const { return Columns; }
int TFrameBitmap::Height() const { return Rows; }
const TFrameBitmap::TPixelFormat &TFrameBitmap::Format() const { return PixelFormat; }
const QImage &TFrameBitmap::Image() const { return Pixels; }

QRgb TFrameBitmap::StoredWhite() const { return Impl->Store(White); }

QRgb TFrameBitmap::NearestColour(QRgb colour) const { return Impl->Store(colour); }

namespace {

// A new picture of the given size holding `old`'s shared area, white elsewhere.
QImage Resized(const QImage &old, int oldColumns, int oldRows, int columns, int rows, QRgb white) {
  // One side may be set while the other is still 0. On an empty bitmap, SetWidth(4) leaves Pixels
  // null with Columns 4, and SetHeight(3) then creates a white 4 x 3 picture.
  if (columns <= 0 || rows <= 0) return QImage();
  QImage image(columns, rows, QImage::Format_RGB32);
  if (image.isNull()) throw TBitmapError(TBitmapErrorKind::NoMemory);
  image.fill(white);
  const int sharedColumns = std::min(columns, oldColumns);
  const int sharedRows = std::min(rows, oldRows);
  if (!old.isNull() && sharedColumns > 0)
    for (int y = 0; y < sharedRows; ++y)
      std::memcpy(image.scanLine(y), old.constScanLine(y), static_cast<size_t>(sharedColumns) * sizeof(QRgb));
  return image;
}

}  // namespace

void TFrameBitmap::SetWidth(int w) {
  w = std::max(w, 0);
  if (w == Columns) return;
  // Runs before Columns changes, since it needs the old width and may throw.
  Pixels = Resized(Pixels, Columns, Rows, w, Rows, StoredWhite());
  Columns = w;
}

void TFrameBitmap::SetHeight(int h) {
  h = std::max(h, 0);
  if (h == Rows) return;
  Pixels = Resized(Pixels, Columns, Rows, Columns, h, StoredWhite());
  Rows = h;
}

void TFrameBitmap::SetPixel(int x, int y, QRgb colour) {
  // This also keeps a null Pixels from being touched, as one side is then 0.
  if (x < 0 || y < 0 || x >= Columns || y >= Rows) return;
  reinterpret_cast<QRgb *>(Pixels.scanLine(y))[x] = Impl->Store(colour);
}

void TFrameBitmap::SetRow(int y, const QRgb *colours) {
  // Rows can be positive while Columns is 0 and there is no image, so both are checked.
  if (y < 0 || y >= Rows || Columns <= 0) return;
  auto *row = reinterpret_cast<QRgb *>(Pixels.scanLine(y));
  if (Impl->HoldsEveryColour()) {
    for (int x = 0; x < Columns; ++x) row[x] = colours[x] | OpaqueBits;
  } else {
    for (int x = 0; x < Columns; ++x) row[x] = Impl->Store(colours[x]);
  }
}

QRgb TFrameBitmap::Pixel(int x, int y) const {
  // Stored pixels have alpha 0xFF, so 0 can only mean a position outside the bitmap.
  if (x < 0 || y < 0 || x >= Columns || y >= Rows) return 0;
  return reinterpret_cast<const QRgb *>(Pixels.constScanLine(y))[x] | OpaqueBits;
}

void TFrameBitmap::SetFormat(const TPixelFormat &format) {
  if (!Bmp::IsValidFormat(format)) throw TBitmapError(TBitmapErrorKind::FormatNotStorable);
  TPixelFormat normal = format;
  if (normal.Display) normal = TPixelFormat{};
  auto impl = std::make_unique<TImpl>(normal);
  QImage pixels = Pixels.copy();
  for (int y = 0; y < Rows && !pixels.isNull(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(pixels.scanLine(y));
    // The input is the already stored colour, so lost precision does not return: a 100 reduced to
    // 99 by a 5-bit channel stays 99 after a change to 24 bits.
    for (int x = 0; x < Columns; ++x) row[x] = impl->Store(row[x]);
  }
  PixelFormat = normal;
  Pixels = std::move(pixels);
  Impl = std::move(impl);
}

void TFrameBitmap::LoadFromBytes(const std::vector<uint8_t> &bytes) {
  TPixelFormat format;
  QImage image = Bmp::Decode(bytes.data(), bytes.size(), format);
  // Nothing below can fail but allocation: the bitmap changes all at once.
  auto impl = std::make_unique<TImpl>(format);
  // The size has to be read before the image is moved from.
  Columns = image.width();
  Rows = image.height();
  Pixels = std::move(image);
  PixelFormat = std::move(format);
  Impl = std::move(impl);
}

void TFrameBitmap::LoadFromFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadRegularFile(path, MaxReadBytes);
  } catch (const TFileError &e) {
    throw TBitmapError(e);
  }
  try {
    LoadFromBytes(bytes);
  } catch (const TBitmapError &e) {
    // Decoding from memory knows no path, so the file name is added here.
    throw e.InFile(path);
  }
}

std::vector<uint8_t> TFrameBitmap::SaveToBytes() const {
  if (Columns <= 0 || Rows <= 0) throw TBitmapError(TBitmapErrorKind::Empty);
  return Bmp::Encode(Pixels, PixelFormat);
}

void TFrameBitmap::SaveToFile(const std::string &path) const {
  std::vector<uint8_t> bytes;
  try {
    // Encoding finishes before the target is touched, so a picture that cannot be encoded leaves
    // an existing file alone.
    bytes = SaveToBytes();
  } catch (const TBitmapError &e) {
    throw e.InFile(path);
  }
  // A picture is only ever replaced whole: a file in a locked folder is not
  // rewritten in place.
  try {
    // The view only borrows `bytes`, which must live until the call returns.
    ReplaceFileContents(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                        TLockedFolder::Refuse);
  } catch (const TFileError &e) {
    throw TBitmapError(e);
  }
}
