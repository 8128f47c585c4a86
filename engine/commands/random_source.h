// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <random>

namespace nimbrel {

// A 64-bit draw as a uniform number in [0, 1): its top 53 bits, so every
// double on the 2^-53 grid is equally likely.
inline double UniformFromBits(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// The random numbers and the clock the Random command draws with. Tests put
// in a source that returns the draws they want.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void SeedRandom(float seed) = 0;
  // Next uniform number in [0, 1).
  virtual double NextRandom() = 0;
  // Local time of day in seconds.
  virtual float SecondsSinceMidnight() = 0;
};

// mt19937_64 seeded from the given number; 53-bit uniform doubles.
class StandardRandom : public RandomSource {
 public:
  void SeedRandom(float seed) override;
  double NextRandom() override;
  float SecondsSinceMidnight() override;

 private:
  std::mt19937_64 engine_;
};

}  // namespace nimbrel
