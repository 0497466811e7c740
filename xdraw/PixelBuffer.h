#pragma once
// A picture's pixels, 0x00RRGGBB row by row, in fresh memory of its own.
//
// Touching fresh memory page by page is slow, on some virtual machines very
// slow, and a picture of a large screen is tens of megabytes: the buffer
// asks for huge pages and has its pages made in one call.

#include <cstddef>
#include <cstdint>

class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  ~TPixelBuffer() { Release(); }
  TPixelBuffer(TPixelBuffer &&other) noexcept;
  TPixelBuffer &operator=(TPixelBuffer &&other) noexcept;
  TPixelBuffer(const TPixelBuffer &) = delete;
  TPixelBuffer &operator=(const TPixelBuffer &) = delete;

  // Room for `count` pixels, their values undefined. The old pixels go first,
  // so that there are never two. Throws std::bad_alloc.
  void Allocate(size_t count);
  // Gives the memory back; Data() is null until the next Allocate.
  void Release();

  uint32_t *Data() const { return Pixels; }
  size_t Count() const { return PixelCount; }

 private:
  void *Mapping = nullptr;
  size_t MappingBytes = 0;
  uint32_t *Pixels = nullptr;
  size_t PixelCount = 0;
};
