// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/utf8.h"

#include <algorithm>
#include <cstring>

#include "engine/text/vector_code.h"

namespace nimbrel {

std::size_t Utf8SequenceLength(const unsigned char* p,
                               const unsigned char* end) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The second byte's range excludes overlong forms (E0, F0), surrogates
  // (ED) and code points above U+10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < length) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return length;
}

char32_t DecodeCharacter(const unsigned char* p, const unsigned char* end,
                         std::size_t* length) {
  const std::size_t n = Utf8SequenceLength(p, end);
  if (n == 0) {
    *length = 1;
    return kStrayByte + p[0];
  }
  *length = n;
  if (n == 1) return p[0];
  char32_t cp = p[0] & (0xFFu >> (n + 1));
  for (std::size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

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

namespace {

#if defined(NIMBREL_AVX2)
// Strict UTF-8 tested 32 bytes at a time by looking up each pair of bytes
// (the lead's high and low half, the next byte's high half) in three tables
// of the errors they can show, and the lengths of longer sequences by the
// bytes two and three places back: the method of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte", 2021).
namespace utf8_check {

constexpr std::uint8_t kTooShort = 1 << 0;      // lead, then no continuation
constexpr std::uint8_t kTooLong = 1 << 1;       // ASCII, then a continuation
constexpr std::uint8_t kOverlong3 = 1 << 2;     // E0 80..9F
constexpr std::uint8_t kTooLarge = 1 << 3;      // F4 90.. and above
constexpr std::uint8_t kSurrogate = 1 << 4;     // ED A0..BF
constexpr std::uint8_t kOverlong2 = 1 << 5;     // C0, C1
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // F5.. 80..8F
constexpr std::uint8_t kOverlong4 = 1 << 6;     // F0 80..8F
constexpr std::uint8_t kTwoConts = 1 << 7;      // continuation, continuation
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

NIMBREL_TARGET_AVX2 inline __m256i Table(const std::uint8_t (&t)[16]) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
}

NIMBREL_TARGET_AVX2 inline __m256i HighHalf(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

// The bytes of `input` moved up by n places, the last n of `previous`
// coming in below.
template <int n>
NIMBREL_TARGET_AVX2 inline __m256i Back(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(
      input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - n);
}

// The errors of one 32-byte step; 0 where the bytes so far are valid.
NIMBREL_TARGET_AVX2 inline __m256i StepErrors(__m256i input, __m256i previous,
                                              __m256i prev1) {
  static constexpr std::uint8_t kByte1High[16] = {
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTooLong,
      kTwoConts,
      kTwoConts,
      kTwoConts,
      kTwoConts,
      kTooShort | kOverlong2,
      kTooShort,
      kTooShort | kOverlong3 | kSurrogate,
      kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
  static constexpr std::uint8_t kByte1Low[16] = {
      kCarry | kOverlong3 | kOverlong2 | kOverlong4,
      kCarry | kOverlong2,
      kCarry,
      kCarry,
      kCarry | kTooLarge,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
      kCarry | kTooLarge | kTooLarge1000,
      kCarry | kTooLarge | kTooLarge1000};
  static constexpr std::uint8_t kByte2High[16] = {
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 |
          kOverlong4,
      kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
      kTooShort,
      kTooShort,
      kTooShort,
      kTooShort};
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_shuffle_epi8(Table(kByte1High), HighHalf(prev1)),
          _mm256_shuffle_epi8(Table(kByte1Low),
                              _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(Table(kByte2High), HighHalf(input)));
  // A third or fourth byte of a sequence must be a continuation, and only
  // those may follow a continuation.
  const __m256i third = _mm256_subs_epu8(Back<2>(input, previous),
                                         _mm256_set1_epi8(char(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(Back<3>(input, previous),
                                          _mm256_set1_epi8(char(0xF0 - 0x80)));
  const __m256i must_continue = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                                 _mm256_set1_epi8(char(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

}  // namespace utf8_check

// When `text` is strict UTF-8 throughout, its characters are its bytes
// that do not continue a sequence: `characters` gets their number, less the
// bytes equal to `a` or `b` when `besides` is set, and the result is true.
// False when some byte is invalid (each such byte counts on its own: the
// caller then counts one by one).
NIMBREL_TARGET_AVX2 bool CountValidUtf8Avx2(std::string_view text, bool besides,
                                            char a, char b,
                                            std::int64_t* characters) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  __m256i previous = _mm256_setzero_si256();
  __m256i errors = _mm256_setzero_si256();
  std::int64_t taken = 0;  // continuation bytes and those set aside
  // Continuation bytes are those below -64 as signed bytes (80..BF).
  const __m256i below = _mm256_set1_epi8(-64);
  const __m256i first = _mm256_set1_epi8(a);
  const __m256i second = _mm256_set1_epi8(b);
  // Each byte lane takes at most 1 a step (a byte is a continuation, one
  // set aside, or neither; `a` and `b` are ASCII): 255 steps fit in it.
  auto step = [&](__m256i input, __m256i* lanes) NIMBREL_TARGET_AVX2 {
    const __m256i prev1 = utf8_check::Back<1>(input, previous);
    errors =
        _mm256_or_si256(errors, utf8_check::StepErrors(input, previous, prev1));
    *lanes = _mm256_sub_epi8(*lanes, _mm256_cmpgt_epi8(below, input));
    if (besides) {
      *lanes = _mm256_sub_epi8(
          *lanes, _mm256_or_si256(_mm256_cmpeq_epi8(input, first),
                                  _mm256_cmpeq_epi8(input, second)));
    }
    previous = input;
  };
  auto sum = [](__m256i lanes) NIMBREL_TARGET_AVX2 {
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    return _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
           _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
  };
  std::size_t k = 0;
  while (n - k >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int count = 0; count < 255 && n - k >= 32; ++count, k += 32) {
      step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k)), &lanes);
    }
    if (!_mm256_testz_si256(errors, errors)) return false;
    taken += sum(lanes);
  }
  // The rest, fewer than 32 bytes, padded with zero bytes: a sequence cut
  // short by the end shows as one cut short by ASCII.
  alignas(32) unsigned char tail[32] = {};
  std::memcpy(tail, p + k, n - k);
  __m256i lanes = _mm256_setzero_si256();
  step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)), &lanes);
  if (!_mm256_testz_si256(errors, errors)) return false;
  taken += sum(lanes);
  *characters = static_cast<std::int64_t>(n) - taken;
  return true;
}
#endif

}  // namespace

std::int64_t CharacterCount(std::string_view line) {
#if defined(NIMBREL_AVX2)
  // Long texts beyond ASCII are mostly valid UTF-8: tested and counted at
  // once, 32 bytes a step.
  std::int64_t valid_count;
  if (line.size() >= 256 && HasAvx2() &&
      CountValidUtf8Avx2(line, false, 0, 0, &valid_count)) {
    return valid_count;
  }
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const auto* end = p + line.size();
  std::int64_t count = 0;
  while (p != end) {
#if defined(__SSE2__)
    // Plain ASCII, 64 bytes at a time.
    if (end - p >= 64) {
      auto load = [p](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      };
      __m128i any = _mm_or_si128(_mm_or_si128(load(0), load(16)),
                                 _mm_or_si128(load(32), load(48)));
      if (_mm_movemask_epi8(any) == 0) {
        p += 64;
        count += 64;
        continue;
      }
    }
#endif
    // Plain ASCII, eight bytes at a time.
    std::uint64_t word;
    if (end - p >= 8 &&
        (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) {
      p += 8;
      count += 8;
      continue;
    }
    if (*p < 0x80) {
      ++p;
    } else {
      std::size_t length = Utf8SequenceLength(p, end);
      p += length == 0 ? 1 : length;
    }
    ++count;
  }
  return count;
}

namespace {

// Stretches of 256 bytes: short, so that the few characters beyond ASCII of
// a text in English leave most stretches plain.
constexpr std::size_t kStretch = 256;

// True when the kStretch bytes at `p` are all ASCII; `either` then gets how
// many of them equal `a` or `b`. (A byte lane counts at most one a step.)
#if defined(NIMBREL_AVX2)
NIMBREL_TARGET_AVX2 bool AsciiStretchAvx2(const unsigned char* p, char a,
                                          char b, std::int64_t* either) {
  const __m256i first = _mm256_set1_epi8(a);
  const __m256i second = _mm256_set1_epi8(b);
  __m256i any = _mm256_setzero_si256();
  __m256i lanes = _mm256_setzero_si256();
  for (std::size_t k = 0; k < kStretch; k += 32) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    any = _mm256_or_si256(any, v);
    lanes =
        _mm256_sub_epi8(lanes, _mm256_or_si256(_mm256_cmpeq_epi8(v, first),
                                               _mm256_cmpeq_epi8(v, second)));
  }
  if (_mm256_movemask_epi8(any) != 0) return false;
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  *either = _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
            _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
  return true;
}
#endif

bool AsciiStretch(const unsigned char* p, char a, char b,
                  std::int64_t* either) {
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) return AsciiStretchAvx2(p, a, b, either);
#endif
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  __m128i any = _mm_setzero_si128();
  __m128i lanes = _mm_setzero_si128();
  for (std::size_t k = 0; k < kStretch; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    any = _mm_or_si128(any, v);
    lanes = _mm_sub_epi8(lanes, _mm_or_si128(_mm_cmpeq_epi8(v, first),
                                             _mm_cmpeq_epi8(v, second)));
  }
  if (_mm_movemask_epi8(any) != 0) return false;
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  *either = _mm_cvtsi128_si32(sums) +
            _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
  return true;
#else
  std::int64_t count = 0;
  for (std::size_t k = 0; k < kStretch; ++k) {
    if (p[k] >= 0x80) return false;
    count += p[k] == static_cast<unsigned char>(a) ||
             p[k] == static_cast<unsigned char>(b);
  }
  *either = count;
  return true;
#endif
}

// CharactersBesides of a piece that begins and ends where characters do.
std::int64_t PieceBesides(std::string_view piece, char a, char b) {
#if defined(NIMBREL_AVX2)
  std::int64_t valid_count;
  if (piece.size() >= 256 && HasAvx2() &&
      CountValidUtf8Avx2(piece, true, a, b, &valid_count)) {
    return valid_count;
  }
#endif
  return CharacterCount(piece) -
         static_cast<std::int64_t>(CountEither(piece, a, b));
}

}  // namespace

std::int64_t CharactersBesides(std::string_view text, char a, char b) {
  // A stretch of plain ASCII is as many characters, less the ones set
  // aside: one pass tests it and counts those. One that holds a byte beyond
  // ASCII is counted character by character, on to where ASCII goes on
  // again. An ASCII byte never stands inside a UTF-8 sequence, so the
  // pieces' counts add up to the text's, and the few accented words of a
  // text in English cost their stretches only.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::int64_t characters = 0;
  for (std::size_t at = 0; at < n;) {
    std::int64_t besides = 0;
    if (n - at >= kStretch && AsciiStretch(p + at, a, b, &besides)) {
      characters += static_cast<std::int64_t>(kStretch) - besides;
      at += kStretch;
      continue;
    }
    std::size_t end = std::min(n, at + kStretch);
    while (end < n && p[end] >= 0x80) ++end;
    characters += PieceBesides(text.substr(at, end - at), a, b);
    at = end;
  }
  return characters;
}

}  // namespace nimbrel
