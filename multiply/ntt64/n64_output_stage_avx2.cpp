// Output-stage kernels on AVX2 vectors, the same words as the portable kernels.
#include <immintrin.h>
#include <cstring>
#include "multiply/ntt64/n64_lanes_avx2.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_kernels.h"

namespace kzp {

namespace {

// Every residue times (m*2^k)^-1 mod p, two vectors a step; the spare vector of
// each prime row is left alone.
template <u32_t F>
void normalise_avx2(const N64_TableEntry* e, u64_t* rows, u32_t k) {
  const u64_t R = e->row_points, stride = e->row_stride * 4;
  for (u32_t j = 0; j < F; j++) {
    const N64_PrimeBlock* block = e->prime_block(j);
    const N64_Lanes L(block->header);
    const __m256i w = _mm256_set1_epi64x((long long)block->scale[k].w),
                  c = _mm256_set1_epi64x((long long)block->scale[k].c);
    const __m256i w_sw = n64v_swap32(w), c_sw = n64v_swap32(c);
    u64_t* row = rows + j * stride;
    for (u64_t n = 0; n < R; n += 8) {
      __m256i a = _mm256_loadu_si256((const __m256i*)(row + n));
      __m256i b = _mm256_loadu_si256((const __m256i*)(row + n + 4));
      _mm256_storeu_si256((__m256i*)(row + n), n64v_mul_shoup(a, w, w_sw, c, c_sw, L));
      _mm256_storeu_si256((__m256i*)(row + n + 4), n64v_mul_shoup(b, w, w_sw, c, c_sw, L));
    }
  }
}

// A point's F - 1 words are the low bytes of its limbs 0 to 3 in order: four
// points' limbs transposed into one vector a point, stored through a mask of
// F - 1 lanes so that nothing past the row's words is written.
template <u32_t F>
void pack_avx2(const N64_TableEntry* e, const u64_t* limbs, u32_t* destination) {
  constexpr u32_t W = F - 1, P = (W + 1) / 2;
  const u64_t R = e->row_points;
  if constexpr (F == 3) {
    std::memcpy(destination, limbs, R * 8);
  } else {
    const __m256i mask = n64v_first_lanes(W);
    for (u64_t k = 0; k < R; k += 4) {
      __m256i v[4];
      for (u32_t q = 0; q < 4; q++)
        v[q] = q < P ? _mm256_loadu_si256((const __m256i*)(limbs + q * R + k)) : _mm256_setzero_si256();
      n64v_transpose4(v[0], v[1], v[2], v[3]);
      u32_t* d = destination + W * k;
      for (u32_t q = 0; q < 4; q++) _mm256_maskstore_epi32((int*)(d + q * W), mask, v[q]);
    }
  }
}

}  // namespace

const N64_OutputKernels n64_output_kernels_avx2[7] = {
    {normalise_avx2<3>, pack_avx2<3>}, {normalise_avx2<4>, pack_avx2<4>}, {normalise_avx2<5>, pack_avx2<5>},
    {normalise_avx2<6>, pack_avx2<6>}, {normalise_avx2<7>, pack_avx2<7>}, {normalise_avx2<8>, pack_avx2<8>},
    {normalise_avx2<9>, pack_avx2<9>}};

}  // namespace kzp
