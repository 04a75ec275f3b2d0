#include "platform/vector_text.h"

#include <cstdint>
#include <cstring>

#include "platform/compiler.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TWEENOID_HAVE_AVX2_KERNEL 1
#else
#define TWEENOID_HAVE_AVX2_KERNEL 0
#endif

namespace tweenoid {

#if TWEENOID_HAVE_AVX2_KERNEL

namespace {

constexpr int kFields = 9 * kVectorTriangles;
constexpr int kLineText = 25;  // three fields of seven, two blanks, CR LF

// The separator after field i of a triangle, in the top byte of its word:
// a blank inside a line, CR at its end (the LF follows the word).
constexpr uint32_t separator_of(int i) { return (i % 9) % 3 == 2 ? '\r' : ' '; }

struct Separators {
  alignas(32) uint32_t v[kFields];
};
constexpr Separators make_separators() {
  Separators s{};
  for (int i = 0; i < kFields; ++i) s.v[i] = separator_of(i) << 24;
  return s;
}
constexpr Separators kSeparators = make_separators();

__attribute__((target("avx2"))) char* narrow_kernel(const float* c, char* out) {
  // The words of the fields, each field and its separator, and one more
  // line's worth that the last 32-byte copy reads.
  alignas(32) uint64_t words[kFields + 4];
  const __m256 kAbs = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const __m256 kClamp = _mm256_set1_ps(16.0f);
  const __m256d kScale = _mm256_set1_pd(10000.0);
  const __m256i kNarrowMax = _mm256_set1_epi32(99999);
  const __m256 kHalf = _mm256_set1_ps(0.5f);
  const __m256 kTenThousandth = _mm256_set1_ps(1e-4f);
  const __m256i k10000 = _mm256_set1_epi32(10000);
  const __m256i k5243 = _mm256_set1_epi16(5243);
  const __m256i k100 = _mm256_set1_epi16(100);
  const __m256i k6554 = _mm256_set1_epi16(6554);
  const __m256i k10 = _mm256_set1_epi16(10);
  const __m256i kZeros = _mm256_set1_epi32(0x30303030);
  const __m256i kSignFlip = _mm256_set1_epi32('-' ^ ' ');
  const __m256i kHead = _mm256_set1_epi32(' ' | '0' << 8 | '.' << 16);
  __m256i wide = _mm256_setzero_si256();
  for (int g = 0; g < kFields / 8; ++g) {
    const __m256 f = _mm256_loadu_ps(c + 8 * g);
    // NaN and anything from 16 up become 16: not narrow.
    const __m256 mag = _mm256_min_ps(_mm256_and_ps(f, kAbs), kClamp);
    const __m128i n_lo =
        _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(mag)), kScale));
    const __m128i n_hi =
        _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(mag, 1)), kScale));
    const __m256i n = _mm256_set_m128i(n_hi, n_lo);
    wide = _mm256_or_si256(wide, _mm256_cmpgt_epi32(n, kNarrowMax));
    // n / 10^4, from (n + 0.5) × 10^-4 in single precision: n is exact
    // there, the product is off by less than 10^-6, and it lies at least
    // 5 × 10^-5 from a whole number. The rest is below 10^4.
    const __m256i whole = _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(n), kHalf), kTenThousandth));
    const __m256i rest = _mm256_sub_epi32(n, _mm256_mullo_epi32(whole, k10000));
    // In 16-bit lanes: r / 100 is (r × 5243 >> 16) >> 3 below 43,699, and
    // x / 10 is x × 6554 >> 16 below 100. The upper halves stay zero.
    const __m256i hi = _mm256_srli_epi16(_mm256_mulhi_epu16(rest, k5243), 3);
    const __m256i lo = _mm256_sub_epi16(rest, _mm256_mullo_epi16(hi, k100));
    const __m256i pairs = _mm256_or_si256(hi, _mm256_slli_epi32(lo, 16));
    const __m256i tens = _mm256_mulhi_epu16(pairs, k6554);
    const __m256i ones = _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, k10));
    // The four decimals as bytes, the first lowest.
    const __m256i digits =
        _mm256_add_epi32(_mm256_or_si256(tens, _mm256_slli_epi16(ones, 8)), kZeros);
    // Low half of a word: sign or blank, the whole digit, the point, the
    // first decimal; high half: three decimals and the separator.
    const __m256i sign = _mm256_and_si256(_mm256_srai_epi32(_mm256_castps_si256(f), 31), kSignFlip);
    const __m256i low = _mm256_or_si256(
        _mm256_xor_si256(kHead, sign),
        _mm256_or_si256(_mm256_slli_epi32(whole, 8), _mm256_slli_epi32(digits, 24)));
    const __m256i high =
        _mm256_or_si256(_mm256_srli_epi32(digits, 8),
                        _mm256_load_si256(reinterpret_cast<const __m256i*>(kSeparators.v + 8 * g)));
    const __m256i a = _mm256_unpacklo_epi32(low, high);  // words 0, 1 | 4, 5
    const __m256i b = _mm256_unpackhi_epi32(low, high);  // words 2, 3 | 6, 7
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 8 * g),
                       _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_store_si256(reinterpret_cast<__m256i*>(words + 8 * g + 4),
                       _mm256_permute2x128_si256(a, b, 0x31));
  }
  if (!_mm256_testz_si256(wide, wide)) return nullptr;
  std::memset(words + kFields, 0, sizeof(uint64_t) * 4);
  // Each line is its three words, copied 32 bytes at a time; what the copy
  // puts past them is written over by the line end and the next line.
  for (int t = 0; t < kVectorTriangles; ++t) {
    char* const p = out + kNarrowText * t;
    for (int line = 0; line < 3; ++line) {
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(p + kLineText * line),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 9 * t + 3 * line)));
      p[kLineText * line + 24] = '\n';
    }
    p[75] = '\r';
    p[76] = '\n';
  }
  return out + kNarrowText * kVectorTriangles;
}

}  // namespace

bool vector_text_available() { return processor_has_avx2(); }

char* write_narrow_triangles(const float* c, char* out) { return narrow_kernel(c, out); }

#else

bool vector_text_available() { return false; }

char* write_narrow_triangles(const float*, char*) { return nullptr; }

#endif

}  // namespace tweenoid
