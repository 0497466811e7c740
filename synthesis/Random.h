#pragma once
// Random(m): uniform integers in 0..m-1, Random(0) = 0.

#include <cstdint>
#include <functional>
#include <random>

class TRandom {
 public:
  TRandom();                      // seeded from the clock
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

// The program's generator, seeded once per run at start-up.
TRandom &ProgramRandom();
uint32_t Random(uint32_t m);
void Randomize();
