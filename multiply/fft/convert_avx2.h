// What the AVX2 conversion kernels share: the shape of each width, the
// field rules written once over lane types, and the 64-bit lane transposes.
//
// A sub-block is the shortest run of fields of one stream that fills whole
// 64-bit words: 64/g fields in b/g words, g the largest power of two dividing b.
// Every sub-block starts on a 64-bit boundary, so a field sits at the same bit
// offset in every sub-block and one set of constant shifts and masks serves four
// sub-blocks side by side in the lanes of a 256-bit vector (a block). The step
// is the smallest amount a kernel converts at a time: 64 fields of each stream
// (one sub-block for odd b, two for b = 10, 14, 18, the block for b = 12, 20),
// 16 fields for b = 16. N is a multiple of twice the step, so both streams start
// on step boundaries.
//
// Sub-block k of a block fills "run" k: F/4 consecutive slot vectors, the low
// halves for the low stream and the high halves for the high stream.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>
#include <cstring>
#include <type_traits>
#include <utility>
#include "platform/types.h"

namespace kzp::h32v2 {

typedef u64_t v4u __attribute__((vector_size(32)));
typedef u64_t v2u __attribute__((vector_size(16)));
typedef u8_t byte_t;

template <int B>
struct Shape {
  static_assert(B >= 9 && B <= 21);
  static constexpr int G = B & -B;       // largest power of two dividing B
  static constexpr int WORDS = B / G;    // 64-bit words of a sub-block (always odd)
  static constexpr int FIELDS = 64 / G;  // fields of a sub-block
  static constexpr int PAIRS = FIELDS / 2;
  static constexpr int VECTORS = FIELDS / 4;  // slot vectors of a run
  static constexpr u64_t RUN_BYTES = 8 * FIELDS;
  static constexpr u64_t BLOCK_BYTES = 32 * WORDS;
  static constexpr u64_t BLOCK_POINT_BYTES = 4 * RUN_BYTES;
  static constexpr int STEP_FIELDS = B == 16 ? 16 : 64;
  static constexpr int STEP_SUBS = STEP_FIELDS / FIELDS;  // 1, 2 or 4 (the block)
  static constexpr u64_t STEP_BYTES = STEP_FIELDS * B / 8;
  static constexpr u64_t STEP_POINT_BYTES = 8 * STEP_FIELDS;
  static constexpr u64_t M = (u64_t(1) << B) - 1;
  static constexpr u64_t M32 = M << 32;
  static_assert(WORDS % 2 == 1);
};

// Calls f(std::integral_constant<int, i>) for i = 0..COUNT-1, so every shift
// count and index derived from i is a compile-time constant.
template <class F, int... I>
inline __attribute__((always_inline)) void static_for_each(F& f, std::integer_sequence<int, I...>) {
  (f(std::integral_constant<int, I>{}), ...);
}
template <int COUNT, class F>
inline __attribute__((always_inline)) void static_for(F&& f) {
  static_for_each(f, std::make_integer_sequence<int, COUNT>{});
}

inline u64_t load64(const byte_t* p) {
  u64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(byte_t* p, u64_t v) { std::memcpy(p, &v, 8); }

inline __m256i load2x128(const byte_t* low, const byte_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
inline void store2x128(byte_t* low, byte_t* high, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// (a[X], c[Y], a[X + 2], c[Y + 2]): one in-lane shuffle of 64-bit elements.
template <int X, int Y>
inline __m256i select(__m256i a, __m256i c) {
  return _mm256_castpd_si256(
      _mm256_shuffle_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(c), X | (Y << 1) | (X << 2) | (Y << 3)));
}

// Unpack rule: the pair value of fields 2i and 2i+1 of a sub-block (the even
// field in bits 0-31, the odd one in bits 32-63) from the sub-block's words X.
// V is u64_t, v2u or v4u: the same rule on one, two or four sub-blocks.
template <int B, int I, class V>
inline V unpack_pair(const V* X) {
  using S = Shape<B>;
  constexpr int s0 = B * 2 * I, j0 = s0 / 64, t0 = s0 % 64;
  constexpr int s1 = s0 + B, j1 = s1 / 64, t1 = s1 % 64;
  V r = (X[j0] >> t0) & S::M;
  if constexpr (t0 + B > 64) r |= (X[j0 + 1] << (64 - t0)) & S::M;
  if constexpr (t1 <= 32) {
    r |= (X[j1] << (32 - t1)) & S::M32;
  } else {
    r |= (X[j1] >> (t1 - 32)) & S::M32;
  }
  if constexpr (t1 + B > 64) r |= (X[j1 + 1] << (96 - t1)) & S::M32;
  return r;
}

template <int B, class V>
inline __attribute__((always_inline)) void unpack_pairs(const V* X, V* pairs) {
  static_for<Shape<B>::PAIRS>([&](auto i) { pairs[i.value] = unpack_pair<B, i.value>(X); });
}

// Pack rule: the words of a sub-block from its pair values. Each field is
// masked to b bits and shifted to its place; a field that crosses a 64-bit
// boundary also sends its upper bits into the next word. Every word is built
// from zero.
template <int B, class V>
inline __attribute__((always_inline)) void pack_words(const V* pairs, V* out) {
  using S = Shape<B>;
  static_for<S::WORDS>([&](auto j) { out[j.value] = V{}; });
  static_for<S::FIELDS>([&](auto i) {
    constexpr int I = i.value;
    constexpr int s = B * I, j = s / 64, t = s % 64, p = (I % 2) * 32, d = t - p;
    const V v = pairs[I / 2] & ((I % 2) ? S::M32 : S::M);
    if constexpr (d > 0) {
      out[j] |= v << d;
    } else if constexpr (d < 0) {
      out[j] |= v >> -d;
    } else {
      out[j] |= v;
    }
    if constexpr (t + B > 64) out[j + 1] |= v >> (64 - t + p);
  });
}

// Lane type for a step of one or two sub-blocks.
template <int SUBS>
using LaneVec = std::conditional_t<SUBS == 1, u64_t, v2u>;

template <int SUBS>
inline u64_t lane(const LaneVec<SUBS>& v, int k) {
  if constexpr (SUBS == 1) {
    return v;
  } else {
    return v[k];
  }
}

}  // namespace kzp::h32v2
