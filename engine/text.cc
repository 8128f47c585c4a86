#include "engine/text.h"

#include <unicode/uchar.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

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

// How common a (small-letter) ASCII byte is in text, roughly: letters by
// their frequency in English, the space most common of all. The search
// tests the part's two rarest bytes first, so few places get further.
int Commonness(unsigned char c) {
  static constexpr std::string_view kLetters = "zqxjkvbpygfwmucldrhsnioate";
  if (c == ' ') return 40;
  std::size_t at = kLetters.find(static_cast<char>(c));
  if (at != std::string_view::npos) return 10 + static_cast<int>(at);
  if (c >= '0' && c <= '9') return 8;
  return c < 0x20 ? 0 : 4;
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
  searches_lines_ =
      !part_.empty() && part_.find_first_of("\r\n") == std::string::npos;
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
    return Commonness(static_cast<unsigned char>(lower_[x])) <
           Commonness(static_cast<unsigned char>(lower_[y]));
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
