// SPDX-License-Identifier: GPL-3.0-or-later
// QuickSort against std::sort for the result, and against a plain
// recursive model of the partitioning for the BubbleSort calls (the
// progress steps), which must be the same ranges in the same order.
//
// Input: byte 0 picks the progress bar's Max (0 is a bar that never
// fills); byte 1 says whether the whole list is sorted or a range of it
// (bytes 2 and 3 then give the bounds) and whether the texts are the
// input's lines or a list of the length bytes 2 and 3 give, generated from
// the rest of the input over a small alphabet (long runs of equal texts).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/commands/sorter.h"
#include "engine/commands/status_window.h"

namespace {

using nimbrel::TagList;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "sorter: %s\n", what);
  std::abort();
}

// Unsigned byte order, written out.
bool Less(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const auto x = static_cast<unsigned char>(a[k]);
    const auto y = static_cast<unsigned char>(b[k]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

struct Bar {
  float max;
  float value = 0;
  void Step() {
    if (max >= value + 1.0f) value = value + 1.0f;
  }
};

struct Model {
  TagList& tags;
  Bar& bar;
  std::vector<std::pair<std::int32_t, std::int32_t>> bubbles;

  void Bubble(std::int32_t lowest, std::int32_t highest) {
    for (std::int32_t i = highest; i > lowest; --i) {
      std::int32_t m = lowest;
      for (std::int32_t k = lowest; k < i; ++k) {
        if (Less(tags[m], tags[k])) m = k;
      }
      if (Less(tags[i], tags[m])) std::swap(tags[i], tags[m]);
    }
    bubbles.emplace_back(lowest, highest);
    bar.Step();
  }

  void Quick(std::int32_t lowest, std::int32_t highest) {
    if (highest - lowest > 15) {
      // The middle, rounded half to even, as floating point does it.
      const double middle = lowest + (highest - lowest) / 2.0;
      const auto mid = static_cast<std::int32_t>(std::nearbyint(middle));
      std::swap(tags[mid], tags[lowest]);
      const std::int32_t p = lowest;
      std::int32_t i = lowest + 1;
      std::int32_t j = highest;
      while (i < j) {
        while (i < j && Less(tags[i], tags[p])) ++i;
        while (j >= i && !Less(tags[j], tags[p])) --j;
        if (i < j) std::swap(tags[i], tags[j]);
      }
      std::swap(tags[p], tags[j]);
      if (j != p && j != highest) {
        Quick(lowest, j - 1);
        Quick(i, highest);
      } else {
        if (j == p) Quick(lowest + 1, highest);
        if (j == highest) Quick(lowest, highest - 1);
      }
    }
    if (highest - lowest <= 15) Bubble(lowest, highest);
  }
};

// Records every progress step the sorter makes, with the bar's rules.
class StepCounter : public nimbrel::StatusWindow {
 public:
  explicit StepCounter(float max) : max_(max) {}
  int steps = 0;
  void SetCaption(const std::string&) override {}
  void SetMessage(const std::string&) override {}
  float Max() override { return max_; }
  void SetMax(float) override { Fail("the sorter set Max"); }
  float Value() override { return value_; }
  void SetValue(float value) override {
    if (value < 0 || value > max_) Fail("Value outside 0..Max");
    value_ = value;
    ++steps;
  }
  void Show() override {}
  void Refresh() override {}
  void Hide() override {}

 private:
  float max_;
  float value_ = 0;
};

TagList Lines(std::string_view bytes) {
  TagList tags{""};  // entry 0 is the empty text, as the Sort command has it
  std::size_t start = 0;
  while (start <= bytes.size() && tags.size() < 4000) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    tags.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return tags;
}

// Texts over a small alphabet that holds the NUL byte: with the second
// seed byte's low bit clear, one or two copies of one letter (long runs of
// equal texts); with it set, up to 19 letters, so that many texts share
// their first eight bytes, or differ from each other only by trailing NULs.
// With its second bit set, every generated text begins with the same run
// of up to 47 bytes (the third seed byte says how many).
TagList Generated(std::size_t count, std::string_view seed) {
  TagList tags{""};
  std::uint32_t state = 2463534242u;
  for (char c : seed) state = state * 31 + static_cast<unsigned char>(c);
  const std::uint32_t alphabet =
      seed.empty() ? 1 : 1 + static_cast<unsigned char>(seed[0]) % 4;
  const bool long_texts =
      seed.size() > 1 && (static_cast<unsigned char>(seed[1]) & 1);
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const std::string prefix(
      seed.size() > 2 && (static_cast<unsigned char>(seed[1]) & 2)
          ? static_cast<unsigned char>(seed[2]) % 48
          : 0,
      'p');
  const char letters[] = {'\0', 'a', 'b', 'c'};
  for (std::size_t k = 0; k < count; ++k) {
    if (!long_texts) {
      const std::uint32_t r = next();
      tags.push_back(prefix + std::string(1 + r % 2, static_cast<char>(
                                                         'a' + r % alphabet)));
      continue;
    }
    std::string text(1 + next() % 19, 'a');
    for (char& c : text) c = letters[next() % alphabet];
    tags.push_back(prefix + text);
  }
  return tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 4) return 0;
  const float max = data[0] == 0 ? 1e9f : static_cast<float>(data[0]);
  const bool subrange = data[1] & 1;
  const bool generated = data[1] & 2;
  const std::uint32_t a = data[2];
  const std::uint32_t b = data[3];
  const std::string_view rest(reinterpret_cast<const char*>(data + 4),
                              size - 4);

  TagList tags =
      generated ? Generated(((a << 8) | b) % 2000, rest) : Lines(rest);
  const auto n = static_cast<std::int32_t>(tags.size());
  std::int32_t lowest = 0;
  std::int32_t highest = n - 1;
  if (subrange) {
    lowest = static_cast<std::int32_t>(a) % n;
    highest = lowest + static_cast<std::int32_t>(b) % (n - lowest);
  }

  TagList expected = tags;
  std::sort(expected.begin() + lowest, expected.begin() + highest + 1, Less);
  TagList modelled = tags;
  Bar bar{max};
  Model model{modelled, bar, {}};
  model.Quick(lowest, highest);
  if (modelled != expected) Fail("the model itself does not sort");

  StepCounter status(max);
  nimbrel::QuickSort(tags, lowest, highest, status);
  if (tags != expected) Fail("QuickSort's result differs from std::sort");
  const auto steps = static_cast<int>(bar.value);
  if (status.steps != steps || status.Value() != bar.value) {
    std::fprintf(stderr, "steps %d, model %d (%zu BubbleSort calls)\n",
                 status.steps, steps, model.bubbles.size());
    Fail("the progress steps differ from the model");
  }
  return 0;
}
