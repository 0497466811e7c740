#pragma once
// The off-screen picture frames are computed into, shown from and saved from.
//
// It starts in the display's format (32-bit RGB). Loading an uncompressed BMP
// start picture gives it that file's bit depth and colour table for good; from
// then on every pixel written is stored as the nearest colour that format
// holds. Image() always gives the stored colours as 32-bit RGB for display.

#include <QImage>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFrameBitmap {
 public:
  struct TPixelFormat {
    int BitsPerPixel = 32;          // 1, 4, 8, 16, 24 or 32
    bool Display = true;            // the display's format (saved as 24 bits)
    std::vector<QRgb> Palette;      // 1, 4 and 8 bits
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // 16 and 32 bits
  };

  TFrameBitmap();

  int Width() const;
  int Height() const;
  const TPixelFormat &Format() const;

  // Size changes keep the shared area and fill new area with white.
  void SetWidth(int w);
  void SetHeight(int h);

  void SetPixel(int x, int y, QRgb colour);     // stored as the nearest colour
  void SetRow(int y, const QRgb *colours);      // Width() colours, same rule
  QRgb Pixel(int x, int y) const;               // the stored colour

  // The stored colours as Format_RGB32, for drawing.
  const QImage &Image() const;

  // Loads a BMP file: size, content and (uncompressed files) pixel format.
  // Throws TBitmapError with a readable text when the file is not a bitmap.
  void LoadFromFile(const std::string &path);

  // Writes a BMP file; an existing file is replaced only by a complete new one.
  // Throws TBitmapError carrying the system's text on failure.
  void SaveToFile(const std::string &path) const;

 private:
  struct TImpl;
  TPixelFormat PixelFormat;
  QImage Pixels;
  // Caches for nearest-colour look-ups live in the implementation file.
};
