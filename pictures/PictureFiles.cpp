// BMP pictures written row by row through the one BMP encoder.

#include "pictures/PictureFiles.h"

#include <algorithm>
#include <string>

#include "pictures/Bmp.h"

namespace {

constexpr size_t BmpFlushBytes = size_t{1} << 20;

}  // namespace

void WriteBmp(const uint32_t *pixels, int width, int height, TPictureSink &sink) {
  const Bmp::TEncoder encoder(width, height, TPixelFormat{});
  // Rows go bottom-up, gathered into writes of about BmpFlushBytes.
  std::string out(encoder.Header().begin(), encoder.Header().end());
  out.reserve(std::max(out.size(), BmpFlushBytes) + encoder.RowBytes());
  for (int y = height - 1; y >= 0; --y) {
    const size_t at = out.size();
    out.resize(at + encoder.RowBytes());
    encoder.EncodeRow(pixels + static_cast<size_t>(y) * static_cast<size_t>(width),
                      reinterpret_cast<uint8_t *>(out.data() + at));
    sink.RowDone();
    if (out.size() >= BmpFlushBytes || y == 0) {
      sink.Write(out);
      out.clear();
    }
  }
}
