#include "engine/vector_code.h"

#include <cstdint>

namespace nimbrel {

namespace {

// Equal bytes are counted in byte lanes for at most 255 steps, then the
// lanes are summed.
#if defined(NIMBREL_AVX2)
NIMBREL_TARGET_AVX2 std::size_t CountByteAvx2(const unsigned char* p,
                                              std::size_t n, char byte,
                                              std::size_t* done) {
  const __m256i want = _mm256_set1_epi8(byte);
  std::size_t count = 0;
  std::size_t k = 0;
  while (n - k >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int step = 0; step < 255 && n - k >= 32; ++step, k += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(v, want));
    }
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    count += static_cast<std::size_t>(
        _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
        _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  *done = k;
  return count;
}
#endif

#if defined(__SSE2__)
std::size_t CountByteSse2(const unsigned char* p, std::size_t n, char byte,
                          std::size_t* done) {
  const __m128i want = _mm_set1_epi8(byte);
  std::size_t count = 0;
  std::size_t k = 0;
  while (n - k >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int step = 0; step < 255 && n - k >= 16; ++step, k += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, want));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(
        _mm_cvtsi128_si32(sums) +
        _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  *done = k;
  return count;
}
#endif

}  // namespace

std::size_t CountByte(std::string_view bytes, char byte) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t count = 0;
  std::size_t k = 0;
#if defined(NIMBREL_AVX2)
  if (HasAvx2()) count = CountByteAvx2(p, n, byte, &k);
#endif
#if defined(__SSE2__)
  if (k == 0) count = CountByteSse2(p, n, byte, &k);
#endif
  for (; k < n; ++k) count += p[k] == static_cast<unsigned char>(byte);
  return count;
}

}  // namespace nimbrel
