#pragma once
// A generator of uniform integers: random(m) gives 0..m-1, random(0) gives 0.

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

class TRandom {
 public:
  TRandom();  // seeded from the clock
  explicit TRandom(uint64_t seed);

  void Seed(uint64_t seed);
  void SeedFromClock();

  // Replaces the generator by a scripted sequence of draws (for tests);
  // each call receives m and returns the draw. Pass {} to go back.
  void Script(std::function<uint32_t(uint32_t)> draws);

  uint32_t operator()(uint32_t m);

 private:
  std::mt19937_64 Engine;
  std::function<uint32_t(uint32_t)> Scripted;
};

// One step of drawing uniformly below m (m > 0) from raw words of any
// unsigned width: the raw word is accepted only when it lies in the top
// whole multiple of m below 2^bits, so every result is equally likely.
// Rejected words (fewer than m of the 2^bits) give nullopt: draw again.
template <class TUInt>
std::optional<TUInt> AcceptUniformDraw(TUInt raw, TUInt m) {
  // 2^bits mod m, computed without a wider type.
  const TUInt rejectBelow = static_cast<TUInt>(static_cast<TUInt>(TUInt(0) - m) % m);
  if (raw < rejectBelow) return std::nullopt;
  return static_cast<TUInt>(raw % m);
}
