// Pseudo-random numbers: a 64-bit Mersenne Twister, reduced to 0..m-1 by
// rejection so that no value is favoured.

#include "synthesis/Random.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

uint64_t ClockSeed() {
  // Time of day in the clock's finest unit.
  return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

}  // namespace

TRandom::TRandom() { SeedFromClock(); }

TRandom::TRandom(uint64_t seed) { Seed(seed); }

void TRandom::Seed(uint64_t seed) { Engine.seed(seed); }

void TRandom::SeedFromClock() { Seed(ClockSeed()); }

void TRandom::Script(std::function<uint32_t(uint32_t)> draws) { Scripted = std::move(draws); }

uint32_t TRandom::operator()(uint32_t m) {
  if (Scripted) {
    const uint32_t draw = Scripted(m);
    if (draw >= m && !(m == 0 && draw == 0))
      throw std::out_of_range("scripted draw " + std::to_string(draw) + " is not below " + std::to_string(m));
    return draw;
  }
  if (m == 0) return 0;
  const uint64_t bound = m;
  for (;;) {
    if (const auto draw = AcceptUniformDraw<uint64_t>(Engine(), bound)) return static_cast<uint32_t>(*draw);
  }
}
