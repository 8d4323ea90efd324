// The arithmetic of the stages: the residues of a work row from the field planes
// of its points (input), the scaling by 1/(m*2^k) and the CRT of a work row into
// limb arrays (output).
//
// CRT of one point with residues y_i = x_i*((M/p_i) mod p_i)^-1 (the factor
// rides on the scaling): Y = sum_i y_i*(M/p_i) as digit sums S_0 .. S_f (48 bits
// apart; the cofactors have f - 1 digits, so f(f-1) products; every digit
// product d*x split exactly into H*2^48 + L, H the nearest integer to
// d*x/2^48), |Y| <= f*M/2, a quotient estimate n = -round(c*t),
// t = S_f + S_(f-1)*2^-48 rounded to a double, c = 2^(48f)/M, then Z = Y + n*M
// the same way. Limbs S_0 .. S_(f-2) and S_(f-1) + S_f*2^48, all exact integers
// below 2^51. The overflow word ORs top ^ (top >> 63) of every point's top limb.
//
// Input fold of one point from its top field down: x = next + (x*2^48 + q*p),
// q the nearest integer to x*g, g = -2^48/p.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_common.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O>
struct StageKernels : Passes<O> {
  using B = Passes<O>;
  using V = typename O::V;
  using P = typename O::Prime;

  template <u32_t F>
  static void reduce(const VST_TableEntry* t, double* row, const s64_t* planes) {
    constexpr u32_t U = F / 2;  // fields of a point
    const u64_t R = t->row_points, nv = t->row_vectors;
    for (u32_t j = 0; j < F; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const typename O::Fold fold = O::fold_constants(b->p, b->g);
      double* out = row + j * t->row_stride * 4;
      for (u64_t i = 0; i < nv; i++) {
        V x = O::from_fields(planes + (U - 1) * R + 4 * i);
        for (int a = (int)U - 2; a >= 0; a--) x = O::fold48(x, O::from_fields(planes + a * R + 4 * i), fold);
        O::store(out + 4 * i, x);
      }
    }
  }

  static void scale(const VST_TableEntry* t, double* row, const double* factors) {
    for (u32_t j = 0; j < t->f; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const P pr = B::prime(b);
      const V c = O::set1(factors[j]);
      double* x = row + j * t->row_stride * 4;
      for (u64_t i = 0; i < t->row_vectors; i++)
        O::store(x + 4 * i, O::reduce(O::mulmod(O::load(x + 4 * i), c, pr), pr));
    }
  }

  // One digit product d*x of the CRT into the digit sums: L into S0, H into
  // S1. An Ops that fuses the adds into the split (the AVX2 one) gives its own
  // split48_add, with the same bits.
  [[gnu::always_inline]] static void split48_add(const V& d, const V& x, V& S0, V& S1) {
    if constexpr (requires { O::split48_add(d, x, S0, S1); }) {
      O::split48_add(d, x, S0, S1);
    } else {
      V H, L;
      O::split48(d, x, H, L);
      S0 = O::add(S0, L);
      S1 = O::add(S1, H);
    }
  }

  template <u32_t F>
  static u64_t crt(const VST_TableEntry* t, const double* row, s64_t* limbs) {
    const u64_t R = t->row_points, nv = t->row_vectors, w = t->row_stride * 4;
    const typename O::Quotient quot = O::quotient_constants(t->modulus_scale);
    u64_t overflow = 0;
    // The loops over the digits unrolled whole, so that the digit sums stay in
    // registers instead of going through memory at every product.
    for (u64_t i = 0; i < nv; i++) {
      V S[F + 1];
#pragma GCC unroll 16
      for (u32_t k = 0; k <= F; k++) S[k] = O::set1(0.0);
#pragma GCC unroll 16
      for (u32_t j = 0; j < F; j++) {
        const V x = O::load(row + j * w + 4 * i);
#pragma GCC unroll 16
        for (u32_t k = 0; k + 1 < F; k++) split48_add(O::set1(t->cofactor[j * F + k]), x, S[k], S[k + 1]);
      }
      const V n = O::quotient(S[F - 1], S[F], quot);
#pragma GCC unroll 16
      for (u32_t k = 0; k < F; k++) split48_add(O::set1(t->modulus[k]), n, S[k], S[k + 1]);
      S[F - 1] = O::top_limb(S[F], S[F - 1]);
#pragma GCC unroll 16
      for (u32_t k = 0; k < F; k++) O::to_int64(limbs + k * R + 4 * i, S[k]);
      const s64_t* top = limbs + (F - 1) * R + 4 * i;
      for (int l = 0; l < 4; l++) overflow |= (u64_t)(top[l] ^ (top[l] >> 63));
    }
    return overflow;
  }

  static void pack_row(const VST_PrimeBlock* b, const double* row, u8_t* packed) {
    B::pack(B::prime(b), row, packed, b->row_vectors);
  }
  static void unpack_row(const VST_PrimeBlock* b, const u8_t* packed, double* row) {
    B::unpack(packed, row, b->row_vectors);
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
