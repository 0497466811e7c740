// The bitmap errors and their English texts.

#include "pictures/BitmapFormat.h"

#include <string>

namespace {

// The English texts of the kinds that carry no numbers.
const char *KindText(TBitmapErrorKind kind) {
  switch (kind) {
    case TBitmapErrorKind::NotValid:
      return "Bitmap image is not valid";
    case TBitmapErrorKind::Truncated:
      return "Bitmap file is truncated";
    case TBitmapErrorKind::UnsupportedDepth:
      return "Unsupported bitmap bit depth";
    case TBitmapErrorKind::UnsupportedCompression:
      return "Unsupported bitmap compression";
    case TBitmapErrorKind::TooLarge:
      return "Bitmap is too large";
    case TBitmapErrorKind::NoMemory:
      return "Not enough memory for the bitmap";
    case TBitmapErrorKind::Empty:
      return "An empty bitmap cannot be saved";
    case TBitmapErrorKind::TooLargeToSave:
      return "Bitmap is too large to be saved";
    case TBitmapErrorKind::FormatNotStorable:
      return "Pixel format cannot be stored in a bitmap file";
    case TBitmapErrorKind::File:
      return "Bitmap file cannot be used";
  }
  return "Bitmap error";
}

}  // namespace

TBitmapError::TBitmapError(TBitmapErrorKind kind, const std::string &what)
    : std::runtime_error(what), ErrorKind(kind) {}

TBitmapError::TBitmapError(TBitmapErrorKind kind) : TBitmapError(kind, KindText(kind)) {}

TBitmapError TBitmapError::UnsupportedDepth(int bitsPerPixel) {
  TBitmapError error(TBitmapErrorKind::UnsupportedDepth,
                     std::string(KindText(TBitmapErrorKind::UnsupportedDepth)) + " (" +
                         std::to_string(bitsPerPixel) + " bits per pixel)");
  error.Depth = bitsPerPixel;
  return error;
}

TBitmapError TBitmapError::TooLarge(int64_t width, int64_t height) {
  TBitmapError error(TBitmapErrorKind::TooLarge, std::string(KindText(TBitmapErrorKind::TooLarge)) + " (" +
                                                     std::to_string(width) + " x " + std::to_string(height) +
                                                     " pixels)");
  error.Columns = width;
  error.Rows = height;
  return error;
}

TBitmapError::TBitmapError(const TFileError &failure)
    : std::runtime_error(failure.what()),
      ErrorKind(TBitmapErrorKind::File),
      Failure(failure),
      FilePath(failure.Path()) {}

int TBitmapError::ErrorCode() const {
  return Failure && Failure->Error() != NotRegularFileError ? Failure->Error() : 0;
}

TBitmapError TBitmapError::InFile(const std::string &path) const {
  TBitmapError named(*this);
  named.FilePath = path;
  return named;
}
