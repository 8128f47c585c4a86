// SPDX-License-Identifier: GPL-3.0-or-later
// FindText and TextFinder against a naive folded search: both texts are
// decoded to code points (each byte that is not part of a valid UTF-8
// sequence a value of its own), folded with ICU's simple case folding, and
// the part is tried at every code-point boundary of the text in turn.
//
// Input: the first byte gives the part's length (taken modulo what is
// left); the part follows, then the text.

#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/text_finder.h"
#include "tests/fuzz/reference_utf8.h"

namespace {

struct CodePoint {
  char32_t value;
  std::size_t offset;  // byte offset in its text
};

std::vector<CodePoint> DecodeAndFold(std::string_view text) {
  std::vector<CodePoint> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length =
        nimbrel::fuzz::ValidSequenceLength(p + i, text.size() - i);
    char32_t value;
    if (length == 0) {
      value = 0x110000 + p[i];  // an invalid byte stands for itself
      length = 1;
    } else if (length == 1) {
      value = p[i];
    } else {
      value = p[i] & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) {
        value = (value << 6) | (p[i + k] & 0x3F);
      }
    }
    if (value < 0x110000) {
      value = static_cast<char32_t>(
          u_foldCase(static_cast<UChar32>(value), U_FOLD_CASE_DEFAULT));
    }
    out.push_back({value, i});
    i += length;
  }
  return out;
}

std::size_t NaiveFind(std::string_view text, std::string_view part) {
  const std::vector<CodePoint> t = DecodeAndFold(text);
  const std::vector<CodePoint> q = DecodeAndFold(part);
  // An empty part is found at the start of any text that has a start.
  if (q.empty()) return t.empty() ? 0 : 1;
  for (std::size_t start = 0; start + q.size() <= t.size(); ++start) {
    std::size_t k = 0;
    while (k < q.size() && t[start + k].value == q[k].value) ++k;
    if (k == q.size()) return t[start].offset + 1;
  }
  return 0;
}

// 0-based offset of the first match that begins at code point `from_index`
// or later, npos when there is none; the part must not be empty.
std::size_t NaiveFindFrom(const std::vector<CodePoint>& t,
                          const std::vector<CodePoint>& q,
                          std::size_t from_index) {
  for (std::size_t start = from_index; start + q.size() <= t.size(); ++start) {
    std::size_t k = 0;
    while (k < q.size() && t[start + k].value == q[k].value) ++k;
    if (k == q.size()) return t[start].offset;
  }
  return std::string_view::npos;
}

[[noreturn]] void Differ(const char* what, std::size_t got, std::size_t want) {
  std::fprintf(stderr, "%s gave %zu, the naive search %zu\n", what, got, want);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t part_length =
      rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string_view part = rest.substr(0, part_length);
  const std::string_view text = rest.substr(part_length);

  const std::size_t expected = NaiveFind(text, part);
  const std::size_t found = nimbrel::FindText(text, part);
  if (found != expected) Differ("FindText", found, expected);
  // A prepared finder gives the same answer on a second text as well.
  const nimbrel::TextFinder finder(part);
  if (finder.Find(part) != NaiveFind(part, part)) {
    Differ("TextFinder on the part itself", finder.Find(part),
           NaiveFind(part, part));
  }
  if (part.empty()) return 0;

  // The same text behind a long run of near misses (the part without its
  // last byte, over and over), so that the block-wise search loops run
  // over many places before the real text comes.
  std::string longer;
  for (int k = 0; k < 100; ++k) longer.append(part.substr(0, part.size() - 1));
  longer.append(text);
  if (finder.Find(longer) != NaiveFind(longer, part)) {
    Differ("TextFinder after near misses", finder.Find(longer),
           NaiveFind(longer, part));
  }

  // FindFrom, from a character boundary the input picks.
  const std::vector<CodePoint> t = DecodeAndFold(longer);
  const std::vector<CodePoint> q = DecodeAndFold(part);
  const std::size_t from_index = (data[0] * 37u) % (t.size() + 1);
  const std::size_t from =
      from_index == t.size() ? longer.size() : t[from_index].offset;
  const std::size_t want = NaiveFindFrom(t, q, from_index);
  const std::size_t got = finder.FindFrom(longer, from);
  if (got != want) Differ("FindFrom", got, want);

  // Planned for the bytes of the text it searches (repeated to the size a
  // sample needs), the search tests other bytes first but finds the same.
  std::string sample;
  while (sample.size() < nimbrel::ByteFrequencies::kLeast) {
    sample.append(longer.empty() ? std::string_view("x") : longer);
  }
  const nimbrel::TextFinder planned(part, nimbrel::ByteFrequencies::Of(sample));
  const std::size_t planned_got = planned.FindFrom(longer, from);
  if (planned_got != want) Differ("FindFrom, planned", planned_got, want);

  // A finder that searches whole lines at once must have a part that can
  // never match a line end.
  if (finder.SearchesLines() &&
      part.find_first_of("\r\n") != std::string_view::npos) {
    std::fprintf(stderr, "SearchesLines with a CR or LF in the part\n");
    std::abort();
  }
  return 0;
}
