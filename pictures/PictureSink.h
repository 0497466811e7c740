#pragma once
// Where a picture file's encoder puts its bytes: every picture file (BMP in
// PictureFiles.h, PNG in PngFiles.h) is written row by row into one.

#include <string_view>

// Where encoded bytes go, and where the encoder says how far it is. Either
// call may throw to stop the encoding; the exception reaches the caller of
// the writer.
class TPictureSink {
 public:
  virtual ~TPictureSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // After each row has been handed to the encoder.
  virtual void RowDone() {}
};
