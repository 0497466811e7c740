#pragma once
// The check of a history line, CRC-32 as zlib computes it, bit by bit: made
// for the history's tests and its fuzz harness apart from the program's own
// table.

#include <cstdint>
#include <string_view>

namespace historycheck {

inline uint32_t ReferenceCrc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace historycheck
