// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "engine/collection/sampling.h"
#include "engine/commands/random_source.h"

namespace nimbrel {

// Draws one tagline uniformly from a stream of lines seen once, as they
// come from any number of files or a pipe: the engine's Reservoir, of one.
// After n taglines the kept one is each of them with chance 1/n, and the
// place of the next replacement is drawn at once, so a file of millions of
// taglines costs a few dozen draws. Empty lines hold no tagline and are
// never drawn.
class TaglineDraw {
 public:
  // `uniform` returns numbers in [0, 1).
  explicit TaglineDraw(std::function<double()> uniform);
  TaglineDraw(const TaglineDraw&) = delete;
  TaglineDraw& operator=(const TaglineDraw&) = delete;

  // One line of the input, without its terminator.
  void Add(std::string_view line) {
    if (line.empty()) return;
    if (reservoir_.Wants()) reservoir_.Keep(line, 0);
  }
  // A long line its reader can hand over: `take` gives it, and is called
  // only when the line is kept, so that it is held once.
  void AddLongLine(std::string_view line,
                   const std::function<std::string()>& take) {
    if (line.empty()) return;
    if (reservoir_.Wants()) reservoir_.Keep(take(), 0);
  }
  // A run of whole lines, as FileTable::ReadBlock gives them: counted as a
  // whole, and read line by line only where the next tagline to keep lies.
  void AddLines(std::string_view lines);

  std::int64_t count() const { return reservoir_.seen(); }
  // The tagline drawn so far; empty while count() is 0.
  const std::string& tagline() const;
  // The tagline drawn, moved out (once, after the last line): a long line
  // is then held once, not twice.
  std::string TakeTagline();

 private:
  // The uniform numbers as the reservoir's random source.
  class Uniform : public RandomSource {
   public:
    explicit Uniform(std::function<double()> uniform)
        : uniform_(std::move(uniform)) {}
    void SeedRandom(float) override {}
    double NextRandom() override { return uniform_(); }
    float SecondsSinceMidnight() override { return 0; }

   private:
    std::function<double()> uniform_;
  };

  Uniform source_;
  Reservoir reservoir_;
};

// 53-bit uniform numbers in [0, 1) from a generator seeded from the system's
// entropy source (getrandom), so that draws started within the same moment
// are independent.
class EntropyRandom {
 public:
  EntropyRandom();
  double Next();

 private:
  std::mt19937_64 engine_;
};

}  // namespace nimbrel
