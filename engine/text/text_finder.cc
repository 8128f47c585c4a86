// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text_finder.h"

#include "engine/text/line_ends.h"
#include "engine/text/text_scan.h"
#include "engine/text/vector_code.h"

namespace nimbrel {

int CompareBinary(std::string_view a, std::string_view b) {
  int order = a.compare(b);  // char_traits<char>::compare is memcmp order
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

namespace {

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

TextFinder::TextFinder(std::string_view part,
                       const ByteFrequencies& frequencies)
    : part_(part) {
  const auto* p = Bytes(part_);
  const auto* end = p + part_.size();
  while (p < end) {
    std::size_t length;
    char32_t folded = FoldCharacter(DecodeCharacter(p, end, &length));
    folded_.push_back(folded);
    if (folded >= 0x80 || HasSpellingBeyondAscii(folded)) ascii_fast_ = false;
    p += length;
  }
  searches_lines_ = !part_.empty() && !HoldsLineEnd(part_);
  if (folded_.empty()) return;
  if (ascii_fast_) {
    for (char32_t c : folded_) lower_ += static_cast<char>(c);
    ascii_ = PlanAscii(lower_, frequencies);
  } else {
    PrepareGeneral(frequencies);
  }
}

void TextFinder::PrepareGeneral(const ByteFrequencies& frequencies) {
  const char32_t first = folded_[0];
  // A stray byte of 80 to BF may sit inside a valid sequence, where it is
  // no character of its own: only reading character by character knows.
  if (first >= kStrayByte + 0x80 && first <= kStrayByte + 0xBF) return;
  first_spellings_ = Spellings(first);
  if (folded_.size() > 1) second_spellings_ = Spellings(folded_[1]);
  SpellingsOfEach spellings;
  for (char32_t c : folded_) spellings.push_back(Spellings(c));
  plan_ = PlanAnchors(spellings, frequencies);
}

std::size_t TextFinder::Find(std::string_view text) const {
  if (folded_.empty()) return text.empty() ? 0 : 1;
  std::size_t at = FindFrom(text, 0);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t TextFinder::FindFrom(std::string_view text,
                                 std::size_t from) const {
  return ascii_fast_ ? FindAscii(text, from) : FindGeneral(text, from);
}

// Every byte of the part is ASCII and no other character folds to one of
// its letters, so a byte-wise comparison is exact. The two rare bytes are
// tested at 16 places at once; the rest only where both agree.
std::size_t TextFinder::FindAscii(std::string_view text,
                                  std::size_t from) const {
  const std::size_t m = lower_.size();
  if (text.size() < m || from > text.size() - m) return std::string_view::npos;
  const unsigned char* begin = Bytes(text);
  const unsigned char* lower = Bytes(lower_);
  const std::size_t last = text.size() - m;  // the last place a match fits
  auto matches = [&](std::size_t at) {
    for (std::size_t k = 0; k < m; ++k) {
      if (LowerAscii(begin[at + k]) != lower[k]) return false;
    }
    return true;
  };
  std::size_t at = from;
#if defined(__SSE2__)
  const ByteTest first(lower[ascii_.rare_first]);
  const ByteTest second(lower[ascii_.rare_second]);
  // The places where both rare bytes agree, 16 from `at` on; they read up
  // to at + 15 + (m - 1).
  auto hits = [&](std::size_t place) {
    return _mm_and_si128(first.At(begin + place + ascii_.rare_first),
                         second.At(begin + place + ascii_.rare_second));
  };
  auto check = [&](std::size_t place, __m128i agree) {
    for (int bits = _mm_movemask_epi8(agree); bits != 0; bits &= bits - 1) {
      std::size_t candidate =
          place + static_cast<std::size_t>(__builtin_ctz(bits));
      if (matches(candidate)) return candidate;
    }
    return std::string_view::npos;
  };
  // Most stretches of 64 places hold no candidate at all.
  [[maybe_unused]] const bool avx2 = HasAvx2();
  for (; at + 63 <= last; at += 64) {
#if defined(NIMBREL_AVX2)
    if (avx2) {
      at = SkipQuietAvx2(begin, at, last, ascii_.rare_first,
                         lower[ascii_.rare_first], ascii_.rare_second,
                         lower[ascii_.rare_second]);
      if (at + 63 > last) break;
    }
#endif
    __m128i a = hits(at), b = hits(at + 16), c = hits(at + 32),
            d = hits(at + 48);
    if (_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
      continue;
    }
    for (std::size_t found : {check(at, a), check(at + 16, b),
                              check(at + 32, c), check(at + 48, d)}) {
      if (found != std::string_view::npos) return found;
    }
  }
  for (; at + 15 <= last; at += 16) {
    std::size_t found = check(at, hits(at));
    if (found != std::string_view::npos) return found;
  }
#endif
  for (; at <= last; ++at) {
    if (matches(at)) return at;
  }
  return std::string_view::npos;
}

// The folded characters of the part, compared one by one from `p` on.
bool TextFinder::MatchesAt(const unsigned char* p,
                           const unsigned char* end) const {
  for (char32_t want : folded_) {
    if (p >= end) return false;
    std::size_t length;
    if (FoldCharacter(DecodeCharacter(p, end, &length)) != want) return false;
    p += length;
  }
  return true;
}

// A match begins with a spelling of the part's first character, and such a
// spelling always begins a character (it starts with an ASCII byte or a
// lead byte, never one that continues a sequence), so only the places where
// one of them stands can begin a match. Places where each spelling's first
// and last bytes stand are found 32 at a time; a place whose bytes spell
// neither the first nor the second character is passed over without the
// folded comparison.
std::size_t TextFinder::FindGeneral(std::string_view text,
                                    std::size_t from) const {
  if (first_spellings_.empty()) return WalkGeneral(text, from);
  if (!plan_.anchors.empty() || !plan_.pairs.empty()) {
    return FindAnchored(text, from);
  }
  const unsigned char* begin = Bytes(text);
  const unsigned char* end = begin + text.size();
  auto matches = [&](std::size_t place) {
    const std::size_t first = SpelledAt(first_spellings_, begin + place, end);
    if (first == 0) return false;
    if (!second_spellings_.empty() &&
        SpelledAt(second_spellings_, begin + place + first, end) == 0) {
      return false;
    }
    return MatchesAt(begin + place, end);
  };
  std::size_t at = from;
#if defined(NIMBREL_AVX2)
  if (HasAvx2() && first_spellings_.size() <= kMaxVectorSpellings) {
    std::size_t found = ScanSpellingsAvx2(begin, at, text.size(),
                                          first_spellings_, matches, &at);
    if (found != std::string_view::npos) return found;
  }
#endif
  for (; at < text.size(); ++at) {
    if (matches(at)) return at;
  }
  return std::string_view::npos;
}

// True when each of the first bytes from `p` is one that can stand there
// in a match.
bool TextFinder::PossibleAt(const unsigned char* p,
                            const unsigned char* end) const {
  if (static_cast<std::size_t>(end - p) < plan_.possible_bytes.size())
    return false;
  for (std::size_t k = 0; k < plan_.possible_bytes.size(); ++k) {
    if (!Holds(plan_.possible_bytes[k], p[k])) return false;
  }
  return true;
}

// The places where the anchors' bytes pass their tests are found a vector
// at a time, in order: each is where the base character of a match may
// stand, and the match may begin at as many places before it as the
// characters before the base have lengths. Each of those is checked
// against the bytes every offset can hold, then compared character by
// character. A match begins with a spelling of the part's first character,
// which begins with an ASCII byte or a lead byte and so always begins a
// character.
std::size_t TextFinder::FindAnchored(std::string_view text,
                                     std::size_t from) const {
  const unsigned char* begin = Bytes(text);
  const unsigned char* end = begin + text.size();
  // The place where a match is found is where its base character begins,
  // and of two matches the one that begins first has its base character
  // first: tried in order, the places give the first match first. At one
  // place, the longest length is the earliest start.
  std::size_t found = std::string_view::npos;
  auto matches = [&](std::size_t place) {
    for (auto length = plan_.base_lengths.rbegin();
         length != plan_.base_lengths.rend(); ++length) {
      if (place < from + *length) continue;
      const std::size_t start = place - *length;
      if (PossibleAt(begin + start, end) && MatchesAt(begin + start, end)) {
        found = start;
        return true;
      }
    }
    return false;
  };
  std::size_t at = from;
  if (!plan_.pairs.empty()) {
    [[maybe_unused]] PairBytes pairs = PreparePairBytes(plan_.pairs);
#if defined(NIMBREL_AVX2)
    if (HasAvx2() &&
        WithSpellingCounts(pairs, [&]<int kSpellings0, int kSpellings1>() {
          return ScanPairsAvx2<kSpellings0, kSpellings1>(begin, at, text.size(),
                                                         pairs, matches, &at);
        }) != std::string_view::npos) {
      return found;
    }
#endif
#if defined(__SSE2__)
    if (WithSpellingCounts(pairs, [&]<int kSpellings0, int kSpellings1>() {
          return ScanPairsSse2<kSpellings0, kSpellings1>(begin, at, text.size(),
                                                         pairs, matches, &at);
        }) != std::string_view::npos) {
      return found;
    }
#endif
    for (; at < text.size(); ++at) {
      if (matches(at)) return found;
    }
    return std::string_view::npos;
  }
  [[maybe_unused]] AnchorBytes prepared = PrepareAnchorBytes(plan_.anchors);
#if defined(NIMBREL_AVX2)
  if (HasAvx2() &&
      WithTestCounts(prepared, [&]<int kTests0, int kTests1, int kTests2>() {
        return ScanAnchorsAvx2<kTests0, kTests1, kTests2>(
            begin, at, text.size(), prepared, matches, &at);
      }) != std::string_view::npos) {
    return found;
  }
#endif
#if defined(__SSE2__)
  if (WithTestCounts(prepared, [&]<int kTests0, int kTests1, int kTests2>() {
        return ScanAnchorsSse2<kTests0, kTests1, kTests2>(
            begin, at, text.size(), prepared, matches, &at);
      }) != std::string_view::npos) {
    return found;
  }
#endif
  for (; at < text.size(); ++at) {
    if (matches(at)) return found;
  }
  return std::string_view::npos;
}

// Character by character, for a part that begins with a stray byte.
std::size_t TextFinder::WalkGeneral(std::string_view text,
                                    std::size_t from) const {
  const unsigned char* begin = Bytes(text);
  const unsigned char* end = begin + text.size();
  for (const unsigned char* start = begin + from; start < end;) {
    if (MatchesAt(start, end)) return static_cast<std::size_t>(start - begin);
    std::size_t length;
    DecodeCharacter(start, end, &length);
    start += length;
  }
  return std::string_view::npos;
}

std::size_t FindText(std::string_view text, std::string_view part) {
  return TextFinder(part).Find(text);
}

}  // namespace nimbrel
