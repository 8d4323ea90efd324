// The stage kernels, root powers and cross-level step of the AVX2 table. The
// reduction of the input points and the CRT of the output points run eight
// points at a time and give the portable kernels' words bit for bit; the bit
// moves around them (unpack, carry, pack) are the portable ones.
#include <immintrin.h>
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_vector_ops_avx2.h"

namespace kzp {

namespace {

// Horner's rule over the planes with 2^32 mod p as the radix, as the portable
// kernel: the sums stay below 2^32, the last one is brought below p by two
// unsigned minimums.
template <u32_t F>
void to_residues_avx2(const N32_TableEntry* e, u32_t* destination, const u32_t* planes) {
  constexpr u32_t P = F / 2;
  const u64_t R = e->row_points, pitch = e->row_pitch * 8;
  for (u32_t i = 0; i < F; i++) {
    const N32_PrimeBlock* b = e->prime_block(i);
    const N32_Avx2Ops ops(b);
    const N32_Avx2Ops::Tw w = N32_Avx2Ops::vec(b->pow32, b->pow32_comp);
    const __m256i p2 = _mm256_add_epi32(ops.p, ops.p);
    u32_t* row = destination + i * pitch;
    for (u64_t j = 0; j < R; j += 8) {
      __m256i t = N32_Avx2Ops::load(planes + (P - 1) * R + j);
      for (u32_t q = P - 1; q-- > 0;)
        t = _mm256_add_epi32(ops.mul(t, w), ops.reduce(N32_Avx2Ops::load(planes + q * R + j)));
      t = _mm256_min_epu32(t, _mm256_sub_epi32(t, p2));
      N32_Avx2Ops::store(row + j, ops.reduce(t));
    }
  }
}

// Arithmetic shift right by 32 of the 64-bit lanes.
inline __m256i sra64_32(__m256i s) {
  return _mm256_blend_epi32(_mm256_srli_epi64(s, 32), _mm256_srai_epi32(s, 31), 0xAA);
}

// The CRT of four points (the even or the odd lanes of eight), the portable
// kernel's steps in 64-bit lanes: column sums, the quotient estimated in double
// precision with the same two fused multiply-adds (the sums, below 2^52,
// become doubles exactly through the exponent of 2^52), the signed columns of
// S - q*P and the carries. The words land in the low halves of W.
template <u32_t F>
void crt_half(const N32_CrtConstants* k, const __m256i* y, __m256i* W) {
  const u32_t* E = k->crt_basis.get();
  const u32_t* Pw = k->product.get();
  const __m256i low = _mm256_set1_epi64x(0xffffffff);
  __m256i A[F + 1];
  for (u32_t j = 0; j <= F; j++) A[j] = _mm256_setzero_si256();
  for (u32_t i = 0; i < F; i++)
    for (u32_t j = 0; j < F; j++) {
      const __m256i prod = _mm256_mul_epu32(y[i], _mm256_set1_epi32((int)E[i * F + j]));
      A[j] = _mm256_add_epi64(A[j], _mm256_and_si256(prod, low));
      A[j + 1] = _mm256_add_epi64(A[j + 1], _mm256_srli_epi64(prod, 32));
    }
  const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);  // the bits of 2^52
  const __m256d p52 = _mm256_castsi256_pd(magic);
  const __m256d a1 = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(A[F - 1], magic)), p52);
  const __m256d a0 = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(A[F], magic)), p52);
  const __m256d t = _mm256_fmadd_pd(a1, _mm256_set1_pd(1.0 / 4294967296.0), a0);
  const __m256i q =
      _mm256_sub_epi64(_mm256_castpd_si256(_mm256_fmadd_pd(_mm256_set1_pd(k->crt_scale[0]), t, p52)), magic);
  const __m256i q0 = q, q1 = _mm256_srli_epi64(q, 32);  // multiplies read the low halves
  for (u32_t j = 0; j < F; j++) {
    const __m256i Pj = _mm256_set1_epi32((int)Pw[j]);
    const __m256i a = _mm256_mul_epu32(q0, Pj), b = _mm256_mul_epu32(q1, Pj);
    A[j] = _mm256_sub_epi64(A[j], _mm256_and_si256(a, low));
    if (j + 1 < F)
      A[j + 1] = _mm256_sub_epi64(A[j + 1], _mm256_add_epi64(_mm256_srli_epi64(a, 32), _mm256_and_si256(b, low)));
    if (j + 2 < F) A[j + 2] = _mm256_sub_epi64(A[j + 2], _mm256_srli_epi64(b, 32));
  }
  __m256i carry = _mm256_setzero_si256();
  for (u32_t j = 0; j < F; j++) {
    const __m256i s = _mm256_add_epi64(A[j], carry);
    W[j] = s;
    carry = sra64_32(s);
  }
}

template <u32_t F>
u32_t crt_avx2(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out) {
  const u64_t c = e->row_points, pitch = e->row_pitch * 8;
  __m256i top = _mm256_setzero_si256();
  for (u64_t n = 0; n < c; n += 8) {
    __m256i y[F], We[F], Wo[F];
    for (u32_t i = 0; i < F; i++) y[i] = N32_Avx2Ops::load(residues + i * pitch + n);
    crt_half<F>(k, y, We);
    for (u32_t i = 0; i < F; i++) y[i] = _mm256_srli_epi64(y[i], 32);
    crt_half<F>(k, y, Wo);
    __m256i w;
    for (u32_t j = 0; j < F; j++) {
      w = _mm256_blend_epi32(We[j], _mm256_slli_epi64(Wo[j], 32), 0xAA);
      N32_Avx2Ops::store(out + j * c + n, w);
    }
    top = _mm256_or_si256(top, _mm256_xor_si256(w, _mm256_srai_epi32(w, 31)));
  }
  alignas(32) u32_t lanes[8];
  _mm256_store_si256((__m256i*)lanes, top);
  u32_t r = 0;
  for (u32_t l = 0; l < 8; l++) r |= lanes[l];
  return r;
}

template <u32_t F>
void unpack(const N32_TableEntry* e, u32_t* planes, const u32_t* source) {
  n32_input_kernels_portable[F - 3].unpack(e, planes, source);
}
template <u32_t F>
void carry(const N32_TableEntry* e, u32_t* rows, u32_t* seam) {
  n32_output_kernels_portable[F - 3].carry(e, rows, seam);
}
template <u32_t F>
void pack(const N32_TableEntry* e, const u32_t* rows, u32_t* destination) {
  n32_output_kernels_portable[F - 3].pack(e, rows, destination);
}

}  // namespace

const N32_InputKernels n32_input_kernels_avx2[7] = {{unpack<3>, to_residues_avx2<3>}, {unpack<4>, to_residues_avx2<4>},
                                                    {unpack<5>, to_residues_avx2<5>}, {unpack<6>, to_residues_avx2<6>},
                                                    {unpack<7>, to_residues_avx2<7>}, {unpack<8>, to_residues_avx2<8>},
                                                    {unpack<9>, to_residues_avx2<9>}};
const N32_OutputKernels n32_output_kernels_avx2[7] = {{carry<3>, pack<3>}, {carry<4>, pack<4>}, {carry<5>, pack<5>},
                                                      {carry<6>, pack<6>}, {carry<7>, pack<7>}, {carry<8>, pack<8>},
                                                      {carry<9>, pack<9>}};
const N32_CrtKernel n32_crt_kernels_avx2[7] = {crt_avx2<3>, crt_avx2<4>, crt_avx2<5>, crt_avx2<6>,
                                               crt_avx2<7>, crt_avx2<8>, crt_avx2<9>};

void n32_root_pow_avx2(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out) {
  n32_root_pow_portable(table, groups, count, A, x, out);
}
void n32_twiddles_jump_avx2(const NTT32_TwiddleState* st, const N32_TableEntry* e) {
  n32_twiddles_jump_portable(st, e);
}

}  // namespace kzp
