#pragma once
// The off-screen picture frames are computed into, shown from and saved from.
//
// It starts in the display's format (32-bit RGB). Loading an uncompressed BMP
// start picture gives it that file's bit depth and colour table for good; from
// then on every pixel written is stored as the nearest colour that format
// holds. Image() always gives the stored colours as 32-bit RGB for display.

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/Files.h"

// The alpha byte of a stored colour: always opaque. Colours written have
// theirs ignored; colours read back carry these bits.
inline constexpr QRgb OpaqueBits = 0xFF000000u;

// What went wrong with a bitmap, for callers that word the failure themselves.
enum class TBitmapErrorKind {
  NotValid,                // the content is not a BMP picture
  Truncated,               // the file ends before the picture does
  UnsupportedDepth,        // a bit depth the reader does not take (BitsPerPixel())
  UnsupportedCompression,  // a compression the reader does not take
  TooLarge,                // larger than the reader accepts (Width() x Height())
  NoMemory,                // no memory for the picture
  Empty,                   // an empty bitmap cannot be saved
  TooLargeToSave,          // larger than a BMP file can hold
  FormatNotStorable,       // a pixel format no BMP file can carry
  File,                    // the file could not be read or written (FileFailure())
};

// A bitmap failure. Its what() is an English text for the command-line tools;
// the kind, the numbers and the file failure behind it let the window word it
// in its own language.
class TBitmapError : public std::runtime_error {
 public:
  explicit TBitmapError(TBitmapErrorKind kind);
  static TBitmapError UnsupportedDepth(int bitsPerPixel);
  static TBitmapError TooLarge(int64_t width, int64_t height);
  // A failure of the file itself; what() is the file layer's text.
  explicit TBitmapError(const TFileError &failure);

  TBitmapErrorKind Kind() const { return ErrorKind; }
  // The system's error number (errno) when the failure came from the system,
  // 0 when the file's content was at fault or the entry is no regular file.
  int ErrorCode() const;
  // The file layer's error, for kind File.
  const std::optional<TFileError> &FileFailure() const { return Failure; }
  // The file read or written; empty when the picture came from memory.
  const std::string &Path() const { return FilePath; }
  // The same failure, naming the file it came from.
  TBitmapError InFile(const std::string &path) const;

  int BitsPerPixel() const { return Depth; }  // UnsupportedDepth
  int64_t Width() const { return Columns; }   // TooLarge
  int64_t Height() const { return Rows; }     // TooLarge

 private:
  TBitmapError(TBitmapErrorKind kind, const std::string &what);

  TBitmapErrorKind ErrorKind;
  std::optional<TFileError> Failure;
  std::string FilePath;
  int Depth = 0;
  int64_t Columns = 0;
  int64_t Rows = 0;
};

class TFrameBitmap {
 public:
  struct TPixelFormat {
    int BitsPerPixel = 32;                              // 1, 4, 8, 16, 24 or 32
    bool Display = true;                                // the display's format (saved as 24 bits)
    std::vector<QRgb> Palette;                          // 1, 4 and 8 bits
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // 16 and 32 bits
  };

  TFrameBitmap();
  TFrameBitmap(const TFrameBitmap &other);
  TFrameBitmap &operator=(const TFrameBitmap &other);
  TFrameBitmap(TFrameBitmap &&other);             // leaves `other` empty
  TFrameBitmap &operator=(TFrameBitmap &&other);  // leaves `other` empty
  ~TFrameBitmap();

  int Width() const;
  int Height() const;
  const TPixelFormat &Format() const;

  // Size changes keep the shared area and fill new area with white.
  void SetWidth(int w);
  void SetHeight(int h);

  // Writes outside the bitmap are ignored; the alpha byte of a colour is.
  void SetPixel(int x, int y, QRgb colour);  // stored as the nearest colour
  void SetRow(int y, const QRgb *colours);   // Width() colours, same rule
  QRgb Pixel(int x, int y) const;            // the stored colour, alpha 0xFF

  // The colour a write of `colour` stores in the current format.
  QRgb NearestColour(QRgb colour) const;

  // Gives the bitmap a pixel format as a loaded file would (for tools and
  // tests); the content is stored anew in it. Throws TBitmapError when the
  // format is not one a BMP file can carry.
  void SetFormat(const TPixelFormat &format);

  // The stored colours as Format_RGB32, for drawing.
  const QImage &Image() const;

  // Loads a BMP file: size, content and (uncompressed files) pixel format.
  // Throws TBitmapError naming the file when it cannot be read or is not a
  // bitmap; the bitmap is then left as it was.
  void LoadFromFile(const std::string &path);
  // The same from bytes in memory.
  void LoadFromBytes(const std::vector<uint8_t> &bytes);

  // The BMP file SaveToFile writes, as bytes.
  std::vector<uint8_t> SaveToBytes() const;

  // Writes a BMP file; an existing file is replaced only by a complete new one.
  // A symbolic link is followed: the file it points to gets the picture. A
  // device or pipe is written in place. Throws TBitmapError naming the file:
  // kind File, with the file layer's error, when writing fails.
  void SaveToFile(const std::string &path) const;

 private:
  struct TImpl;  // nearest-colour tables and caches for the format

  QRgb StoredWhite() const;
  void Swap(TFrameBitmap &other) noexcept;

  int Columns = 0;
  int Rows = 0;
  TPixelFormat PixelFormat;
  QImage Pixels;  // the stored colours, Format_RGB32; null while empty
  std::unique_ptr<TImpl> Impl;
};
