// Input-stage kernels on AVX2 vectors: four points at a time, the same values as
// the portable kernels.
#include <immintrin.h>
#include <cstring>
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_lanes_avx2.h"

namespace kzp {

namespace {

// A point's planes are its words read as little-endian 64-bit values, the top one
// zero-extended: a masked load of its F - 1 words per point (nothing beyond them
// is read), then a transpose of four points into four plane vectors.
template <u32_t F>
void unpack_avx2(const N64_TableEntry* e, u64_t* work, const u32_t* source) {
  constexpr u32_t W = F - 1, P = (W + 1) / 2;
  const u64_t R = e->row_points;
  if constexpr (F == 3) {
    std::memcpy(work, source, R * 8);
  } else {
    const __m256i mask = n64v_first_lanes(W);
    for (u64_t k = 0; k < R; k += 4) {
      const u32_t* s = source + W * k;
      __m256i a = _mm256_maskload_epi32((const int*)s, mask);
      __m256i b = _mm256_maskload_epi32((const int*)(s + W), mask);
      __m256i c = _mm256_maskload_epi32((const int*)(s + 2 * W), mask);
      __m256i d = _mm256_maskload_epi32((const int*)(s + 3 * W), mask);
      n64v_transpose4(a, b, c, d);
      __m256i planes[4] = {a, b, c, d};
      for (u32_t q = 0; q < P; q++) _mm256_storeu_si256((__m256i*)(work + q * R + k), planes[q]);
    }
  }
}

struct ReduceLanes {
  N64_Lanes k;
  __m256i w, w_sw, c, c_sw, two_p, bias, two_p_less_one_biased;
  explicit ReduceLanes(const N64_PrimeBlock* b)
      : k(b->header),
        w(N64_Lanes::load(b->pow64)),
        w_sw(n64v_swap32(w)),
        c(N64_Lanes::load(b->pow64_companion)),
        c_sw(n64v_swap32(c)),
        two_p(N64_Lanes::load(b->header.two_p)),
        bias(_mm256_set1_epi64x((long long)(1ull << 63))),
        two_p_less_one_biased(_mm256_xor_si256(_mm256_sub_epi64(two_p, _mm256_set1_epi64x(1)), bias)) {}

  // acc*2^64 + x, below 2^64 and unreduced.
  __m256i step(__m256i acc, __m256i x) const {
    __m256i t = n64v_mul_shoup(acc, w, w_sw, c, c_sw, k);
    __m256i big = _mm256_cmpgt_epi64(_mm256_setzero_si256(), x);  // x >= 2^63
    return _mm256_add_epi64(t, _mm256_sub_epi64(x, _mm256_and_si256(big, k.p)));
  }
  // Any 64-bit value into [0, p).
  __m256i finish(__m256i acc) const {
    __m256i ge = _mm256_cmpgt_epi64(_mm256_xor_si256(acc, bias), two_p_less_one_biased);
    acc = _mm256_sub_epi64(acc, _mm256_and_si256(ge, two_p));
    return n64v_reduce_lazy(acc, k);
  }
};

// One pass over the row for every plane below the top, from the top down; the
// partial sums stay in the prime's row of the destination between passes.
template <u32_t F>
void reduce_avx2(const N64_TableEntry* e, u64_t* destination, const u64_t* work) {
  constexpr u32_t P = F / 2;
  const u64_t R = e->row_points, stride = e->row_stride * 4;
  for (u32_t j = 0; j < F; j++) {
    const ReduceLanes L(e->prime_block(j));
    u64_t* row = destination + j * stride;
    const u64_t* top = work + (P - 1) * R;
    if constexpr (P == 1) {
      for (u64_t n = 0; n < R; n += 8) {
        __m256i a0 = _mm256_loadu_si256((const __m256i*)(top + n));
        __m256i a1 = _mm256_loadu_si256((const __m256i*)(top + n + 4));
        _mm256_storeu_si256((__m256i*)(row + n), L.finish(a0));
        _mm256_storeu_si256((__m256i*)(row + n + 4), L.finish(a1));
      }
    } else {
      const u64_t* acc = top;
      for (u32_t q = P - 1; q-- > 0;) {
        const u64_t* x = work + q * R;
        for (u64_t n = 0; n < R; n += 8) {
          __m256i a0 =
              L.step(_mm256_loadu_si256((const __m256i*)(acc + n)), _mm256_loadu_si256((const __m256i*)(x + n)));
          __m256i a1 = L.step(_mm256_loadu_si256((const __m256i*)(acc + n + 4)),
                              _mm256_loadu_si256((const __m256i*)(x + n + 4)));
          if (q == 0) a0 = L.finish(a0), a1 = L.finish(a1);
          _mm256_storeu_si256((__m256i*)(row + n), a0);
          _mm256_storeu_si256((__m256i*)(row + n + 4), a1);
        }
        acc = row;
      }
    }
  }
}

}  // namespace

const N64_InputKernels n64_input_kernels_avx2[7] = {{unpack_avx2<3>, reduce_avx2<3>}, {unpack_avx2<4>, reduce_avx2<4>},
                                                    {unpack_avx2<5>, reduce_avx2<5>}, {unpack_avx2<6>, reduce_avx2<6>},
                                                    {unpack_avx2<7>, reduce_avx2<7>}, {unpack_avx2<8>, reduce_avx2<8>},
                                                    {unpack_avx2<9>, reduce_avx2<9>}};

}  // namespace kzp
