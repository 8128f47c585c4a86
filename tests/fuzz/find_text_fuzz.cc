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
#include <string_view>
#include <vector>

#include "engine/text.h"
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
  if (found != expected) {
    std::fprintf(stderr, "FindText gave %zu, the naive search %zu\n", found,
                 expected);
    std::abort();
  }
  // A prepared finder gives the same answer on a second text as well.
  const nimbrel::TextFinder finder(part);
  if (finder.Find(part) != NaiveFind(part, part)) {
    std::fprintf(stderr, "TextFinder differs on the part itself\n");
    std::abort();
  }
  return 0;
}
