// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "engine/line_ends.h"
#include "engine/utf8.h"
#include "engine/vector_code.h"

namespace nimbrel {

int CompareBinary(std::string_view a, std::string_view b) {
  int order = a.compare(b);  // char_traits<char>::compare is memcmp order
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

namespace {

constexpr char32_t kInvalidBase = kStrayByte;

// Decodes one code point at `p`. An invalid byte is returned as
// kInvalidBase + byte and consumes one byte, so it matches only itself.
char32_t Decode(const unsigned char* p, const unsigned char* end,
                std::size_t* length) {
  const std::size_t n = Utf8SequenceLength(p, end);
  if (n == 0) {
    *length = 1;
    return kInvalidBase + p[0];
  }
  *length = n;
  if (n == 1) return p[0];
  char32_t cp = p[0] & (0xFFu >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

char32_t Fold(char32_t cp) {
  if (cp >= kInvalidBase) return cp;
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return static_cast<char32_t>(
      u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

// What the folding data says about the whole of Unicode, found once: the
// ASCII letters that some non-ASCII letter folds to (k for the Kelvin sign,
// s for the long s, ...), and for every folded character the others that
// fold to it.
struct FoldingFacts {
  std::array<bool, 128> ascii_targets{};
  std::unordered_map<char32_t, std::vector<char32_t>> folded_from;
};

// Calls `visit` for every code point that may fold to another. Only a
// case-sensitive character (ICU's set: the source or the target of a simple
// case mapping, a few thousand) can, so that set spares a pass over all of
// Unicode; without it, every code point is visited.
template <typename Visit>
void ForEachCaseSensitive(Visit visit) {
  UErrorCode status = U_ZERO_ERROR;
  USet* sensitive = uset_openEmpty();
  uset_applyIntPropertyValue(sensitive, UCHAR_CASE_SENSITIVE, 1, &status);
  if (U_SUCCESS(status)) {
    for (std::int32_t r = 0; r < uset_getRangeCount(sensitive); ++r) {
      UChar32 first = 0;
      UChar32 last = -1;
      uset_getItem(sensitive, r, &first, &last, nullptr, 0, &status);
      for (UChar32 cp = first; cp <= last; ++cp) visit(char32_t(cp));
    }
  } else {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) visit(cp);
  }
  uset_close(sensitive);
}

const FoldingFacts& Folding() {
  static const FoldingFacts facts = [] {
    FoldingFacts found;
    ForEachCaseSensitive([&](char32_t cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) return;
      char32_t folded = Fold(cp);
      if (folded == cp) return;
      if (cp >= 0x80 && folded < 0x80) found.ascii_targets[folded] = true;
      found.folded_from[folded].push_back(cp);
    });
    return found;
  }();
  return facts;
}

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

bool IsLetter(unsigned char lower) { return lower >= 'a' && lower <= 'z'; }

std::string EncodeUtf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// How often a byte stands in English text, roughly, per 10000 bytes: the
// space most of all, small letters by their frequency in English, capitals
// a tenth as often. The searches test a part's rarest bytes first, so few
// places get further.
int Frequency(unsigned char c) {
  static constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate";
  static constexpr int kLetterFrequency[26] = {
      6,   8,   12,  12,  62,  78,  119, 154, 159, 162, 178, 189, 193,
      221, 222, 322, 340, 479, 487, 506, 540, 558, 601, 654, 725, 1016};
  if (c == ' ') return 1700;
  if (c >= 'a' && c <= 'z') return kLetterFrequency[kLetters.find(char(c))];
  if (c >= 'A' && c <= 'Z') return Frequency(c + 32) / 10 + 1;
  if (c >= '0' && c <= '9') return 20;
  if (c >= 0x80) return 10;
  return c < 0x20 ? 1 : 30;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

#if defined(__SSE2__)
// One byte of the part at every place of 16: the text's bytes there, with
// letters folded to small ones when the part's byte is a letter (x | 0x20
// equals a small letter only for that letter and its capital), compared.
struct ByteTest {
  __m128i want;
  __m128i fold;

  ByteTest(unsigned char lower)
      : want(_mm_set1_epi8(static_cast<char>(lower))),
        fold(_mm_set1_epi8(IsLetter(lower) ? 0x20 : 0)) {}

  __m128i At(const unsigned char* p) const {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), want);
  }
};
#endif

using Spelling = TextFinder::Spelling;

// Up to four bytes from `p` as one number, the first byte lowest.
std::uint32_t FirstBytes(const unsigned char* p, std::size_t count) {
  std::uint32_t word = 0;
  for (std::size_t k = 0; k < count && k < 4; ++k) {
    word |= std::uint32_t{p[k]} << (8 * k);
  }
  return word;
}

Spelling SpellingOf(const std::string& bytes) {
  Spelling spelling;
  spelling.length = bytes.size();
  spelling.bytes = FirstBytes(Bytes(bytes), bytes.size());
  spelling.mask = bytes.size() == 4
                      ? ~std::uint32_t{0}
                      : (std::uint32_t{1} << (8 * bytes.size())) - 1;
  return spelling;
}

// The UTF-8 spellings of every character that folds to `folded`; for a
// stray byte, that byte alone.
std::vector<Spelling> Spellings(char32_t folded) {
  if (folded >= kInvalidBase) {
    return {
        SpellingOf(std::string(1, static_cast<char>(folded - kInvalidBase)))};
  }
  std::vector<Spelling> spellings;
  if (Fold(folded) == folded)
    spellings.push_back(SpellingOf(EncodeUtf8(folded)));
  const auto& from = Folding().folded_from;
  if (auto found = from.find(folded); found != from.end()) {
    for (char32_t cp : found->second) {
      spellings.push_back(SpellingOf(EncodeUtf8(cp)));
    }
  }
  return spellings;
}

// The length of the spelling the bytes from `p` begin with; 0 for none.
std::size_t SpelledAt(const std::vector<Spelling>& spellings,
                      const unsigned char* p, const unsigned char* end) {
  const std::uint32_t word = FirstBytes(p, static_cast<std::size_t>(end - p));
  for (const Spelling& spelling : spellings) {
    if (static_cast<std::size_t>(end - p) >= spelling.length &&
        (word & spelling.mask) == spelling.bytes) {
      return spelling.length;
    }
  }
  return 0;
}

#if defined(NIMBREL_AVX2)
constexpr std::size_t kMaxVectorSpellings = 8;

// The first place from `at` on where `check` holds, testing only the
// places where the first and the last byte of one of the spellings stand,
// 32 places a step; stops where fewer than 32 places (reading 3 bytes
// beyond) are left before `size`, and returns that place in `*stopped`.
// At most kMaxVectorSpellings spellings.
template <typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanSpellingsAvx2(
    const unsigned char* begin, std::size_t at, std::size_t size,
    const std::vector<Spelling>& spellings, Check check, std::size_t* stopped) {
  __m256i leads[kMaxVectorSpellings];
  __m256i tails[kMaxVectorSpellings];
  std::size_t tail_at[kMaxVectorSpellings];
  const std::size_t count = spellings.size();
  for (std::size_t k = 0; k < count; ++k) {
    leads[k] = _mm256_set1_epi8(static_cast<char>(spellings[k].lead()));
    tails[k] = _mm256_set1_epi8(static_cast<char>(spellings[k].tail()));
    tail_at[k] = spellings[k].length - 1;
  }
  for (; at + 35 <= size; at += 32) {
    const __m256i here =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + at));
    __m256i any = _mm256_setzero_si256();
    for (std::size_t k = 0; k < count; ++k) {
      const __m256i there = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(begin + at + tail_at[k]));
      any = _mm256_or_si256(
          any, _mm256_and_si256(_mm256_cmpeq_epi8(here, leads[k]),
                                _mm256_cmpeq_epi8(there, tails[k])));
    }
    for (auto agree = static_cast<std::uint32_t>(_mm256_movemask_epi8(any));
         agree != 0; agree &= agree - 1) {
      std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(agree));
      if (check(place)) return place;
    }
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

#if defined(NIMBREL_AVX2)
// From `at` on, in steps of 64 places, the first 64 places where both rare
// bytes agree somewhere (at offsets `first_at` and `second_at` from a place,
// folded as ByteTest folds them); stops where fewer than 64 places are left
// up to `last`.
NIMBREL_TARGET_AVX2 std::size_t SkipQuietAvx2(const unsigned char* begin,
                                              std::size_t at, std::size_t last,
                                              std::size_t first_at,
                                              unsigned char first,
                                              std::size_t second_at,
                                              unsigned char second) {
  const __m256i want1 = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i fold1 = _mm256_set1_epi8(IsLetter(first) ? 0x20 : 0);
  const __m256i want2 = _mm256_set1_epi8(static_cast<char>(second));
  const __m256i fold2 = _mm256_set1_epi8(IsLetter(second) ? 0x20 : 0);
#define NIMBREL_AGREE(place)                                                   \
  _mm256_and_si256(                                                            \
      _mm256_cmpeq_epi8(                                                       \
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>( \
                              begin + (place) + first_at)),                    \
                          fold1),                                              \
          want1),                                                              \
      _mm256_cmpeq_epi8(                                                       \
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>( \
                              begin + (place) + second_at)),                   \
                          fold2),                                              \
          want2))
  for (; at + 63 <= last; at += 64) {
    __m256i agree = _mm256_or_si256(NIMBREL_AGREE(at), NIMBREL_AGREE(at + 32));
    if (!_mm256_testz_si256(agree, agree)) return at;
  }
#undef NIMBREL_AGREE
  return at;
}
#endif

// The general search's anchors, tested a vector at a time: the places
// from `at` on where the byte at each anchor's offset passes one of its
// tests; each in turn is handed to `check`, and the first it accepts is
// returned. Stops where the vectors would reach past `size`, and returns
// that place in `*stopped`.
//
// Every byte is folded as a letter (x | 0x20) before it is compared, so a
// test also lets its byte's partner through (0xE5 with 0xC5): the places
// are candidates, which `check` decides; and the long s (C5 BF) and the
// Kelvin sign (E2 84 AA) cost one test more, not two. Up to three anchors:
// the first two of one or two tests, the third of up to four. The loop is
// compiled for each number of tests, so that its values stay in registers.
struct AnchorBytes {
  std::size_t offset[3] = {};
  int count[3] = {};         // tests of each anchor; 0 for none
  unsigned char want[3][4];  // each test's byte, folded
  std::size_t reach = 0;     // the greatest offset
};

AnchorBytes PrepareAnchorBytes(const std::vector<TextFinder::Anchor>& anchors) {
  AnchorBytes out;
  for (std::size_t a = 0; a < anchors.size() && a < 3; ++a) {
    out.offset[a] = anchors[a].offset;
    out.reach = std::max(out.reach, anchors[a].offset);
    for (const TextFinder::ByteMatch& test : anchors[a].tests) {
      const unsigned char folded = test.value | 0x20;
      if (std::find(out.want[a], out.want[a] + out.count[a], folded) ==
          out.want[a] + out.count[a]) {
        out.want[a][out.count[a]++] = folded;
      }
    }
  }
  return out;
}

#if defined(NIMBREL_AVX2)
template <int kTests0, int kTests1, int kTests2, typename Check>
NIMBREL_TARGET_AVX2 std::size_t ScanAnchorsAvx2(
    const unsigned char* begin, std::size_t at, std::size_t size,
    const AnchorBytes& prepared, Check check, std::size_t* stopped) {
  const __m256i fold = _mm256_set1_epi8(0x20);
  __m256i want[3][4];
  for (int a = 0; a < 3; ++a) {
    for (int t = 0; t < 4; ++t) {
      want[a][t] = _mm256_set1_epi8(static_cast<char>(prepared.want[a][t]));
    }
  }
  // The places of 32 from `place` on whose byte at anchor a's offset
  // passes one of its kTests tests.
  auto passes = [&](int a, int tests, std::size_t place) NIMBREL_TARGET_AVX2 {
    const __m256i bytes =
        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                            begin + place + prepared.offset[a])),
                        fold);
    __m256i any = _mm256_cmpeq_epi8(bytes, want[a][0]);
    for (int t = 1; t < tests; ++t) {
      any = _mm256_or_si256(any, _mm256_cmpeq_epi8(bytes, want[a][t]));
    }
    return any;
  };
  auto agree = [&](std::size_t place) NIMBREL_TARGET_AVX2 {
    __m256i agreed = passes(0, kTests0, place);
    if (kTests1 > 0) {
      agreed = _mm256_and_si256(agreed, passes(1, kTests1, place));
    }
    if (kTests2 > 0) {
      agreed = _mm256_and_si256(agreed, passes(2, kTests2, place));
    }
    return agreed;
  };
  auto first = [&](std::size_t place, __m256i agreed) NIMBREL_TARGET_AVX2 {
    for (auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(agreed));
         bits != 0; bits &= bits - 1) {
      const std::size_t candidate =
          place + static_cast<std::size_t>(__builtin_ctz(bits));
      if (check(candidate)) return candidate;
    }
    return std::string_view::npos;
  };
  const std::size_t reach = prepared.reach;
  for (; at + reach + 64 <= size; at += 64) {
    // All anchors everywhere: a branch on the first two alone would go
    // either way about as often, in text, as common letters meet.
    const __m256i low = agree(at);
    const __m256i high = agree(at + 32);
    const __m256i any = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(any, any)) continue;
    // One after the other: `check` may keep what it found.
    std::size_t found = first(at, low);
    if (found == std::string_view::npos) found = first(at + 32, high);
    if (found != std::string_view::npos) return found;
  }
  for (; at + reach + 32 <= size; at += 32) {
    const std::size_t found = first(at, agree(at));
    if (found != std::string_view::npos) return found;
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

#if defined(__SSE2__)
// ScanAnchorsAvx2, 16 places a step.
template <int kTests0, int kTests1, int kTests2, typename Check>
std::size_t ScanAnchorsSse2(const unsigned char* begin, std::size_t at,
                            std::size_t size, const AnchorBytes& prepared,
                            Check check, std::size_t* stopped) {
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i want[3][4];
  for (int a = 0; a < 3; ++a) {
    for (int t = 0; t < 4; ++t) {
      want[a][t] = _mm_set1_epi8(static_cast<char>(prepared.want[a][t]));
    }
  }
  auto passes = [&](int a, int tests, std::size_t place) {
    const __m128i bytes =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                         begin + place + prepared.offset[a])),
                     fold);
    __m128i any = _mm_cmpeq_epi8(bytes, want[a][0]);
    for (int t = 1; t < tests; ++t) {
      any = _mm_or_si128(any, _mm_cmpeq_epi8(bytes, want[a][t]));
    }
    return any;
  };
  const std::size_t reach = prepared.reach;
  for (; at + reach + 16 <= size; at += 16) {
    __m128i agreed = passes(0, kTests0, at);
    if (kTests1 > 0) agreed = _mm_and_si128(agreed, passes(1, kTests1, at));
    if (_mm_movemask_epi8(agreed) == 0) continue;
    if (kTests2 > 0) agreed = _mm_and_si128(agreed, passes(2, kTests2, at));
    for (int bits = _mm_movemask_epi8(agreed); bits != 0; bits &= bits - 1) {
      const std::size_t candidate =
          at + static_cast<std::size_t>(__builtin_ctz(bits));
      if (check(candidate)) return candidate;
    }
  }
  *stopped = at;
  return std::string_view::npos;
}
#endif

// Runs `scan` compiled for the anchors' numbers of tests: the first two
// anchors one or two (0 for the second: none), the third 0, 2 or 4 (a
// test is made again to fill them).
template <typename Scan>
std::size_t WithTestCounts(AnchorBytes& prepared, Scan scan) {
  for (int a = 0; a < 3; ++a) {
    const int wanted = a < 2                    ? std::min(prepared.count[a], 2)
                       : prepared.count[a] == 0 ? 0
                       : prepared.count[a] <= 2 ? 2
                                                : 4;
    for (int t = prepared.count[a]; t < wanted; ++t) {
      prepared.want[a][t] = prepared.want[a][0];
    }
    prepared.count[a] = wanted;
  }
  auto third = [&]<int kTests0, int kTests1>() {
    switch (prepared.count[2]) {
      case 0:
        return scan.template operator()<kTests0, kTests1, 0>();
      case 2:
        return scan.template operator()<kTests0, kTests1, 2>();
      default:
        return scan.template operator()<kTests0, kTests1, 4>();
    }
  };
  auto second = [&]<int kTests0>() {
    switch (prepared.count[1]) {
      case 0:
        return third.template operator()<kTests0, 0>();
      case 1:
        return third.template operator()<kTests0, 1>();
      default:
        return third.template operator()<kTests0, 2>();
    }
  };
  return prepared.count[0] == 1 ? second.template operator()<1>()
                                : second.template operator()<2>();
}

}  // namespace

TextFinder::TextFinder(std::string_view part) : part_(part) {
  const auto* p = Bytes(part_);
  const auto* end = p + part_.size();
  const auto& targets = Folding().ascii_targets;
  while (p < end) {
    std::size_t length;
    char32_t folded = Fold(Decode(p, end, &length));
    folded_.push_back(folded);
    if (folded >= 0x80 || targets[folded]) ascii_fast_ = false;
    p += length;
  }
  searches_lines_ = !part_.empty() && !HoldsLineEnd(part_);
  if (folded_.empty()) return;
  if (ascii_fast_) {
    PrepareAscii();
  } else {
    PrepareGeneral();
  }
}

void TextFinder::PrepareAscii() {
  for (char32_t c : folded_) lower_ += static_cast<char>(c);
  auto rarer = [&](std::size_t x, std::size_t y) {
    return Frequency(static_cast<unsigned char>(lower_[x])) <
           Frequency(static_cast<unsigned char>(lower_[y]));
  };
  rare_first_ = 0;
  for (std::size_t k = 1; k < lower_.size(); ++k) {
    if (rarer(k, rare_first_)) rare_first_ = k;
  }
  rare_second_ = rare_first_ == 0 ? lower_.size() - 1 : 0;
  for (std::size_t k = 0; k < lower_.size(); ++k) {
    if (k != rare_first_ && rarer(k, rare_second_)) rare_second_ = k;
  }
}

void TextFinder::PrepareGeneral() {
  const char32_t first = folded_[0];
  // A stray byte of 80 to BF may sit inside a valid sequence, where it is
  // no character of its own: only reading character by character knows.
  if (first >= kInvalidBase + 0x80 && first <= kInvalidBase + 0xBF) return;
  first_spellings_ = Spellings(first);
  if (folded_.size() > 1) second_spellings_ = Spellings(folded_[1]);
  PrepareAnchors();
}

namespace {

// The bytes that each byte offset can hold, from where character `from`
// of `folded` begins, following every way of spelling the characters from
// there on: a letter that has only ASCII spellings stands as one byte in
// either case; one with more (s, k) brings the bytes of its other
// spellings (the long s, the Kelvin sign), and moves what follows by their
// lengths, which the offsets after it take in too. Only the offsets that
// every match reaches, at most kOffsets of them.
constexpr std::size_t kOffsets = 32;
using ByteSet = std::array<std::uint64_t, 4>;

bool Holds(const ByteSet& set, unsigned byte) {
  return (set[byte / 64] >> (byte % 64)) & 1;
}

using SpellingsOfEach = std::vector<std::vector<Spelling>>;

std::vector<ByteSet> PossibleBytes(const SpellingsOfEach& folded,
                                   std::size_t from) {
  std::vector<ByteSet> bytes(kOffsets);
  std::vector<std::size_t> starts{0};  // where the next character may begin
  std::size_t shortest = 0;            // the fewest bytes of any match
  for (std::size_t c = from; c < folded.size(); ++c) {
    std::size_t fewest = 4;
    std::vector<std::size_t> next;
    for (const Spelling& spelling : folded[c]) {
      fewest = std::min(fewest, spelling.length);
      for (std::size_t start : starts) {
        for (std::size_t k = 0; k < spelling.length; ++k) {
          if (start + k >= kOffsets) break;
          const unsigned byte = (spelling.bytes >> (8 * k)) & 0xFF;
          bytes[start + k][byte / 64] |= std::uint64_t{1} << (byte % 64);
        }
        if (start + spelling.length < kOffsets) {
          next.push_back(start + spelling.length);
        }
      }
    }
    shortest += fewest;
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    starts = std::move(next);
    if (starts.empty() || shortest >= kOffsets) break;
  }
  bytes.resize(std::min(shortest, kOffsets));
  return bytes;
}

// The byte lengths the first `count` characters of `folded` can take
// together, fewest first.
std::vector<std::size_t> PossibleLengths(const SpellingsOfEach& folded,
                                         std::size_t count) {
  std::vector<std::size_t> lengths{0};
  for (std::size_t c = 0; c < count; ++c) {
    std::vector<std::size_t> next;
    for (const Spelling& spelling : folded[c]) {
      for (std::size_t length : lengths) {
        next.push_back(length + spelling.length);
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    lengths = std::move(next);
  }
  return lengths;
}

// An offset's bytes as tests (a letter in both cases is one), and how
// often they stand in text; false when there are more than four.
struct OffsetTests {
  TextFinder::Anchor anchor;
  double rate = 0;  // of places whose byte passes, roughly
};

bool TestsOf(const ByteSet& set, std::size_t offset, OffsetTests* out) {
  out->anchor.offset = offset;
  out->anchor.tests.clear();
  int frequency = 0;
  for (unsigned word = 0; word < 4; ++word) {
    for (std::uint64_t bits = set[word]; bits != 0; bits &= bits - 1) {
      const unsigned b =
          word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
      frequency += Frequency(static_cast<unsigned char>(b));
      const bool letter = IsLetter(LowerAscii(static_cast<unsigned char>(b)));
      if (letter && Holds(set, b ^ 0x20)) {
        if (b >= 'a') {
          out->anchor.tests.push_back({static_cast<unsigned char>(b), 0x20});
        }
      } else {
        out->anchor.tests.push_back({static_cast<unsigned char>(b), 0});
      }
    }
  }
  out->rate = frequency / 10000.0;
  return !out->anchor.tests.empty() && out->anchor.tests.size() <= 4;
}

}  // namespace

// Picks where the scan tests bytes first. For each character that may
// serve as the base (one whose distance from the start of a match takes at
// most four values), up to three offsets from it whose bytes are rarest,
// apart from each other where the part allows it (neighbouring letters go
// together in text: "ion", "st"); of these, the base and the number of
// anchors whose scan costs least, counting its tests and the places that
// pass them, win.
void TextFinder::PrepareAnchors() {
  static constexpr std::size_t kTests[3] = {2, 2, 4};
  SpellingsOfEach spellings;
  for (char32_t c : folded_) spellings.push_back(Spellings(c));
  possible_bytes_ = PossibleBytes(spellings, 0);
  double best_cost = 1e9;
  for (std::size_t base = 0; base < folded_.size() && base < 8; ++base) {
    std::vector<std::size_t> lengths = PossibleLengths(spellings, base);
    if (lengths.size() > 4 || lengths.back() >= kOffsets) break;
    std::vector<OffsetTests> offsets;
    const std::vector<ByteSet> bytes = PossibleBytes(spellings, base);
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
      OffsetTests tests;
      if (TestsOf(bytes[offset], offset, &tests)) offsets.push_back(tests);
    }
    std::stable_sort(offsets.begin(), offsets.end(),
                     [](const OffsetTests& x, const OffsetTests& y) {
                       return x.rate < y.rate;
                     });
    std::vector<Anchor> chosen;
    double rate = static_cast<double>(lengths.size());
    // Letters near each other go together in text ("ion", "st", "ation"):
    // how many times more often two anchors at such a distance agree than
    // their rates alone would have it.
    auto together = [&](const OffsetTests& t) {
      double factor = 1;
      for (const Anchor& a : chosen) {
        const std::size_t apart = a.offset > t.anchor.offset
                                      ? a.offset - t.anchor.offset
                                      : t.anchor.offset - a.offset;
        factor *= apart == 1 ? 4 : apart == 2 ? 2 : 1;
      }
      return factor;
    };
    auto near = [&](const OffsetTests& t) { return together(t) >= 4; };
    std::vector<bool> taken(offsets.size(), false);
    int tests = 0;
    for (std::size_t round = 0; round < 3; ++round) {
      // The first two anchors take two tests, the third up to four.
      auto usable = [&](std::size_t k) {
        return !taken[k] && offsets[k].anchor.tests.size() <= kTests[round];
      };
      std::size_t pick = offsets.size();
      for (std::size_t k = 0; k < offsets.size() && pick == offsets.size(); ++k)
        if (usable(k) && !near(offsets[k])) pick = k;
      for (std::size_t k = 0; k < offsets.size() && pick == offsets.size(); ++k)
        if (usable(k)) pick = k;
      if (pick == offsets.size()) break;
      rate *= std::min(1.0, offsets[pick].rate * together(offsets[pick]));
      taken[pick] = true;
      chosen.push_back(offsets[pick].anchor);
      // What the scan costs for 32 places, roughly: a load and two steps
      // for each test (as the scan makes them), and some 40 for each place
      // that passes and is checked.
      const int made = static_cast<int>(chosen.back().tests.size());
      tests += round < 2 ? std::min(made, 2) : made <= 2 ? 2 : 4;
      const double cost =
          static_cast<double>(chosen.size() + 2 * tests) + rate * 32 * 40;
      if (cost < best_cost) {
        best_cost = cost;
        anchors_ = chosen;
        base_lengths_ = lengths;
      }
    }
  }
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
  const ByteTest first(lower[rare_first_]);
  const ByteTest second(lower[rare_second_]);
  // The places where both rare bytes agree, 16 from `at` on; they read up
  // to at + 15 + (m - 1).
  auto hits = [&](std::size_t place) {
    return _mm_and_si128(first.At(begin + place + rare_first_),
                         second.At(begin + place + rare_second_));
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
      at = SkipQuietAvx2(begin, at, last, rare_first_, lower[rare_first_],
                         rare_second_, lower[rare_second_]);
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
    if (Fold(Decode(p, end, &length)) != want) return false;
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
  if (!anchors_.empty()) return FindAnchored(text, from);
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
  if (static_cast<std::size_t>(end - p) < possible_bytes_.size()) return false;
  for (std::size_t k = 0; k < possible_bytes_.size(); ++k) {
    if (((possible_bytes_[k][p[k] / 64] >> (p[k] % 64)) & 1) == 0) return false;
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
    for (auto length = base_lengths_.rbegin(); length != base_lengths_.rend();
         ++length) {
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
  [[maybe_unused]] AnchorBytes prepared = PrepareAnchorBytes(anchors_);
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
    Decode(start, end, &length);
    start += length;
  }
  return std::string_view::npos;
}

std::size_t FindText(std::string_view text, std::string_view part) {
  return TextFinder(part).Find(text);
}

char32_t DecodeCharacter(const unsigned char* p, const unsigned char* end,
                         std::size_t* length) {
  return Decode(p, end, length);
}

// Folding is idempotent and UTF-8 is prefix-free, and a stray byte stays
// stray in the result (the continuation bytes after it are kept as they
// were, and a folded character begins with a byte that cannot continue a
// sequence), so equal results mean equal folded texts.
void FoldCase(std::string_view text, std::string& folded) {
  folded.clear();
  folded.reserve(text.size());
  const unsigned char* p = Bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      folded += static_cast<char>(LowerAscii(*p++));
      continue;
    }
    std::size_t length;
    const char32_t cp = Fold(Decode(p, end, &length));
    if (cp >= kInvalidBase) {
      folded += static_cast<char>(*p);
    } else {
      folded += EncodeUtf8(cp);
    }
    p += length;
  }
}

}  // namespace nimbrel
