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
#include <string>
#include <vector>

#include "pictures/BitmapFormat.h"

class TFrameBitmap {
 public:
  using TPixelFormat = ::TPixelFormat;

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
