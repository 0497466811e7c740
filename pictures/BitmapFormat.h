#pragma once
// The pixel format of a bitmap, as a BMP file carries it, and what goes wrong
// with a bitmap: what the frame bitmap and the BMP codec share.

#include <QRgb>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/Files.h"

// The alpha byte of a stored colour: always opaque. Colours written have
// theirs ignored; colours read back carry these bits.
inline constexpr QRgb OpaqueBits = 0xFF000000u;

// How the pixels of a bitmap are stored, as a BMP file holds them.
struct TPixelFormat {
  int BitsPerPixel = 32;                              // 1, 4, 8, 16, 24 or 32
  bool Display = true;                                // the display's format (saved as 24 bits)
  std::vector<QRgb> Palette;                          // 1, 4 and 8 bits
  uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0;  // 16 and 32 bits
};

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
