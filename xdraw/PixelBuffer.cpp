/*
 * Holds pixels in an anonymous memory mapping of their own. Allocate maps more than it needs and
 * points Pixels at an aligned place inside, while Release unmaps from Mapping, the address mmap
 * returned, so both are kept. A move hands the mapping over and leaves the source empty, so that
 * one buffer owns it.
 */
#include "xdraw/PixelBuffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace {

// The pixels start at a multiple of this, so that huge pages can back them.
constexpr size_t HugePageBytes = size_t{2} << 20;

}  // namespace

TPixelBuffer::TPixelBuffer(TPixelBuffer &&other) noexcept
    : Mapping(std::exchange(other.Mapping, nullptr)),
      MappingBytes(std::exchange(other.MappingBytes, 0)),
      Pixels(std::exchange(other.Pixels, nullptr)),
      PixelCount(std::exchange(other.PixelCount, 0)) {}

TPixelBuffer &TPixelBuffer::operator=(TPixelBuffer &&other) noexcept {
  if (this != &other) {
    // The old mapping must go before its address is overwritten; the check above keeps a self-move
    // from freeing its own pixels.
    Release();
    Mapping = std::exchange(other.Mapping, nullptr);
    MappingBytes = std::exchange(other.MappingBytes, 0);
    Pixels = std::exchange(other.Pixels, nullptr);
    PixelCount = std::exchange(other.PixelCount, 0);
  }
  return *this;
}

void TPixelBuffer::Release() {
  if (Mapping != nullptr) munmap(Mapping, MappingBytes);
  Mapping = nullptr;
  MappingBytes = 0;
  Pixels = nullptr;
  PixelCount = 0;
}

void TPixelBuffer::Allocate(size_t count) {
  Release();
  const size_t bytes = count * sizeof(uint32_t);
  // The spare huge page leaves room to move the start up: a mapping at 0x301000 has its pixels at
  // 0x400000.
  const size_t length = bytes + HugePageBytes;
  void *mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  Mapping = mapping;
  MappingBytes = length;
  const auto start = reinterpret_cast<uintptr_t>(mapping);
  void *aligned = reinterpret_cast<void *>((start + HugePageBytes - 1) / HugePageBytes * HugePageBytes);
  // Hints only, a matter of speed: refusals are ignored.
#ifdef MADV_HUGEPAGE
  madvise(aligned, bytes, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(aligned, bytes, MADV_POPULATE_WRITE);
#endif
  Pixels = static_cast<uint32_t *>(aligned);
  PixelCount = count;
}
