// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/text_scan.h"

#include <algorithm>

namespace nimbrel {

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
  const __m256i fold1 = _mm256_set1_epi8(IsAsciiLetter(first) ? 0x20 : 0);
  const __m256i want2 = _mm256_set1_epi8(static_cast<char>(second));
  const __m256i fold2 = _mm256_set1_epi8(IsAsciiLetter(second) ? 0x20 : 0);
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
    // A view of a file is read where the page cache holds it, not from a
    // buffer just copied: asked for ahead, its lines come while the scan
    // is busy (some 9% less time on a file of 1 GiB).
    _mm_prefetch(reinterpret_cast<const char*>(begin + at + 1024), _MM_HINT_T0);
    __m256i agree = _mm256_or_si256(NIMBREL_AGREE(at), NIMBREL_AGREE(at + 32));
    if (!_mm256_testz_si256(agree, agree)) return at;
  }
#undef NIMBREL_AGREE
  return at;
}
#endif

// Anchors after the third are left out, which only lets more candidates through to the check. A
// byte left out would hide matches, so an anchor must not bring more than four.
AnchorBytes PrepareAnchorBytes(const std::vector<Anchor>& anchors) {
  AnchorBytes out;
  for (std::size_t a = 0; a < anchors.size() && a < 3; ++a) {
    out.offset[a] = anchors[a].offset;
    // The scans stop by `reach`, so that the load at the farthest anchor stays within the text.
    out.reach = std::max(out.reach, anchors[a].offset);
    for (unsigned char folded : anchors[a].folded) {
      // The scans set 0x20 in every text byte, letter or not, so the wanted byte needs it too:
      // 0xC5 is kept as 0xE5.
      if (out.count[a] < 4) out.want[a][out.count[a]++] = folded | 0x20;
    }
  }
  return out;
}

PairBytes PreparePairBytes(const std::vector<PairAnchor>& pairs) {
  PairBytes out;
  for (std::size_t c = 0; c < pairs.size() && c < 2; ++c) {
    out.lead_at[c] = pairs[c].offset;
    for (const Spelling& spelling : pairs[c].spellings) {
      if (out.count[c] == static_cast<int>(kPairSpellings)) break;
      const int s = out.count[c]++;
      out.lead[c][s] = spelling.lead();
      out.tail[c][s] = spelling.tail();
      out.tail_at[c][s] = pairs[c].offset + spelling.length - 1;
      out.reach = std::max(out.reach, out.tail_at[c][s]);
    }
  }
  return out;
}

}  // namespace nimbrel
