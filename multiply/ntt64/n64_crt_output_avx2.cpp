// The AVX2 instance of the CRT output kernels: four points of a row per step, one
// in each 64-bit lane, the same columns and the same rounding as the portable form.
#include <immintrin.h>
#include "multiply/ntt64/n64_crt_output.h"
#include "multiply/ntt64/n64_kernels.h"

namespace kzp {

namespace {

inline __m256i bcast(u64_t x) { return _mm256_set1_epi64x((long long)x); }
// Arithmetic right shift of every 64-bit lane by 32.
inline __m256i sra32(__m256i x) { return _mm256_blend_epi32(_mm256_srli_epi64(x, 32), _mm256_srai_epi32(x, 31), 0xAA); }
inline __m256i as_int(__m256d d) { return _mm256_castpd_si256(d); }
inline __m256d as_double(__m256i i) { return _mm256_castsi256_pd(i); }

const double P20 = 1048576.0, P52 = 4503599627370496.0, P84 = 19342813113834066795298816.0;

inline __m256d unsigned_scaled(__m256i v, double e) {
  __m256d ev = _mm256_set1_pd(e);
  return _mm256_sub_pd(as_double(_mm256_or_si256(v, as_int(ev))), ev);
}
inline __m256d signed_scaled(__m256i v, double e) {
  __m256d ev = _mm256_set1_pd(e);
  __m256i off = _mm256_add_epi64(v, bcast((u64_t)1 << 51));
  return _mm256_sub_pd(as_double(_mm256_or_si256(off, as_int(ev))), _mm256_set1_pd(1.5 * e));
}

// Every loop below runs over compile-time bounds and is unrolled in full, so the
// columns live in registers (or fixed stack slots) rather than in an indexed array.
#define N64_UNROLL _Pragma("GCC unroll 64")

template <u32_t F>
u64_t crt_row(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out) {
  constexpr u32_t D = 2 * F, N = D + 2;
  const u64_t R = e->row_points, stride = e->row_stride * 4;
  const u32_t* basis = (const u32_t*)k->basis.get();
  const u32_t* P = (const u32_t*)k->product.get();
  const __m256i low = bcast(0xffffffffu), mask52 = bcast(((u64_t)1 << 52) - 1);
  const __m256d scale = _mm256_set1_pd(k->scale);
  // The 32-bit digits of the basis, of P and the signed digits of P, one
  // broadcast vector each, formed once a row; the products read them from memory.
  __m256i digit[F][D], pd[D], sd[D];
  N64_UNROLL for (u32_t r = 0; r < F; r++) N64_UNROLL for (u32_t v = 0; v < D; v++) digit[r][v] =
      _mm256_set1_epi32((int)basis[r * D + v]);
  N64_UNROLL for (u32_t v = 0; v < D; v++) {
    pd[v] = _mm256_set1_epi32((int)P[v]);
    sd[v] = _mm256_set1_epi32((int)(u32_t)k->digits[v]);
  }
  constexpr u32_t B = 4;  // columns a block: 2B sums and the operands fit the registers
  __m256i top = _mm256_setzero_si256();
  for (u64_t j = 0; j < R; j += 4) {
    // 1. X = sum x_r e_r, in blocks of B columns whose sums stay in registers while
    // the primes pass. Every product adds whole to its column's sum A (wrapping)
    // and its high half to H; the low halves then sum to A - H*2^32 exactly (that
    // sum is far below 2^64), and H goes on to the next column.
    __m256i col[N];
    __m256i carry = _mm256_setzero_si256();
    N64_UNROLL for (u32_t c0 = 0; c0 <= D; c0 += B) {
      __m256i A[B], H[B];
      N64_UNROLL for (u32_t i = 0; i < B; i++) A[i] = H[i] = _mm256_setzero_si256();
      N64_UNROLL for (u32_t r = 0; r < F; r++) {
        const __m256i x = _mm256_loadu_si256((const __m256i*)(residues + r * stride + j));
        const __m256i a[2] = {x, _mm256_srli_epi64(x, 32)};
        N64_UNROLL for (u32_t i = 0; i < B; i++) N64_UNROLL for (u32_t u = 0; u < 2; u++) {
          const u32_t c = c0 + i;
          if (c > D || c < u || c - u >= D) continue;
          const __m256i prod = _mm256_mul_epu32(a[u], digit[r][c - u]);
          A[i] = _mm256_add_epi64(A[i], prod);
          H[i] = _mm256_add_epi64(H[i], _mm256_srli_epi64(prod, 32));
        }
        // Keeps the compiler from computing products ahead of their sums.
        N64_UNROLL for (u32_t i = 0; i < B; i++) asm("" : "+x"(A[i]), "+x"(H[i]));
      }
      N64_UNROLL for (u32_t i = 0; i < B; i++) {
        if (c0 + i > D) break;
        col[c0 + i] = _mm256_add_epi64(_mm256_sub_epi64(A[i], _mm256_slli_epi64(H[i], 32)), carry);
        carry = H[i];
      }
    }
    col[D + 1] = carry;
    // 2. the high quotient digit
    __m256d t1 = _mm256_add_pd(_mm256_add_pd(unsigned_scaled(col[D - 1], P20), unsigned_scaled(col[D], P52)),
                               unsigned_scaled(col[D + 1], P84));
    __m256i q1 = _mm256_and_si256(as_int(_mm256_fmadd_pd(t1, scale, _mm256_set1_pd(P84))), mask52);
    // 3. subtract q1*2^32*P
    const __m256i q[2] = {q1, _mm256_srli_epi64(q1, 32)};
    N64_UNROLL for (u32_t v = 0; v < D; v++) N64_UNROLL for (u32_t u = 0; u < 2; u++) {
      const __m256i prod = _mm256_mul_epu32(q[u], pd[v]);
      if (u + v + 1 == D + 1) {
        col[D + 1] = _mm256_sub_epi64(col[D + 1], prod);
      } else {
        col[u + v + 1] = _mm256_sub_epi64(col[u + v + 1], _mm256_and_si256(prod, low));
        col[u + v + 2] = _mm256_sub_epi64(col[u + v + 2], _mm256_srli_epi64(prod, 32));
      }
    }
    // 4. the low quotient digit
    __m256d t2 = _mm256_add_pd(_mm256_add_pd(signed_scaled(col[D + 1], P84), signed_scaled(col[D], P52)),
                               signed_scaled(col[D - 1], P20));
    __m256i q0 = _mm256_sub_epi64(
        _mm256_and_si256(as_int(_mm256_fmadd_pd(t2, scale, _mm256_set1_pd(1.5 * P52))), mask52), bcast((u64_t)1 << 51));
    // 5. subtract q0*P with the signed digits; columns 0 .. 2f - 1 only
    const __m256i d0 = sra32(_mm256_slli_epi64(q0, 32));
    const __m256i delta[2] = {q0, sra32(_mm256_sub_epi64(q0, d0))};
    N64_UNROLL for (u32_t u = 0; u < 2; u++) N64_UNROLL for (u32_t v = 0; v < D; v++) {
      if (v + u >= D) continue;
      const __m256i prod = _mm256_mul_epi32(delta[u], sd[v]);
      col[u + v] = _mm256_sub_epi64(col[u + v], _mm256_and_si256(prod, low));
      if (u + v + 1 < D) col[u + v + 1] = _mm256_sub_epi64(col[u + v + 1], sra32(prod));
    }
    // 6. normalise, 7. store the limbs
    N64_UNROLL for (u32_t c = 0; c + 1 < D; c++) col[c + 1] = _mm256_add_epi64(col[c + 1], sra32(col[c]));
    __m256i limb = _mm256_setzero_si256();
    N64_UNROLL for (u32_t t = 0; t < F; t++) {
      limb = _mm256_or_si256(_mm256_and_si256(col[2 * t], low), _mm256_slli_epi64(col[2 * t + 1], 32));
      _mm256_storeu_si256((__m256i*)(out + t * R + j), limb);
    }
    // 8. the row top
    __m256i neg = _mm256_cmpgt_epi64(_mm256_setzero_si256(), limb);
    top = _mm256_or_si256(top, _mm256_xor_si256(limb, neg));
  }
  alignas(32) u64_t lanes[4];
  _mm256_store_si256((__m256i*)lanes, top);
  return lanes[0] | lanes[1] | lanes[2] | lanes[3];
}

#undef N64_UNROLL

}  // namespace

const N64_CrtKernel n64_crt_kernels_avx2[7] = {crt_row<3>, crt_row<4>, crt_row<5>, crt_row<6>,
                                               crt_row<7>, crt_row<8>, crt_row<9>};

}  // namespace kzp
