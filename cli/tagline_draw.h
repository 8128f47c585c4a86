// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

namespace nimbrel::cli {

// Draws one tagline uniformly from a stream of lines seen once, as they
// come from any number of files or a pipe: a reservoir of one. After n
// taglines the kept one is each of them with chance 1/n. Rather than a
// random number per tagline, the place of the next replacement is drawn at
// once (after n taglines, the next one to be kept is beyond m with chance
// n/m), so a file of millions of taglines costs a few dozen draws. Empty
// lines hold no tagline and are never drawn.
class TaglineDraw {
 public:
  // `uniform` returns numbers in [0, 1).
  explicit TaglineDraw(std::function<double()> uniform);

  // One line of the input, without its terminator.
  void Add(std::string_view line) {
    if (line.empty()) return;
    if (++count_ == next_) Keep(line);
  }
  // A run of whole lines, as FileTable::ReadBlock gives them: counted as a
  // whole, and read line by line only where the next tagline to keep lies.
  void AddLines(std::string_view lines);

  std::int64_t count() const { return count_; }
  // The tagline drawn so far; empty while count() is 0.
  const std::string& tagline() const { return kept_; }

 private:
  void Keep(std::string_view line);

  std::function<double()> uniform_;
  std::int64_t count_ = 0;
  std::int64_t next_ = 1;
  std::string kept_;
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

}  // namespace nimbrel::cli
