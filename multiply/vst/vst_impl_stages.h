// The arithmetic of the stages: the residues of a work row from the field planes
// of its points (input), the scaling by 1/(m*2^k) and the CRT of a work row into
// limb arrays (output).
//
// CRT of one point with residues x_i: Y = sum_i x_i E_i as digit sums S_0 .. S_f
// (48 bits apart; every digit product split exactly into a multiple of 2^48 and a
// remainder by rounding on the grid of 1.5*2^100), a quotient estimate
// n = -round(c*t), t = S_f + S_(f-1)*2^-48, c = 2^(48f)/M, then Z = Y + n*M the
// same way. Limbs S_0 .. S_(f-2) and S_(f-1) + S_f*2^48, all exact integers below
// 2^51. The overflow word ORs top ^ (top >> 63) of every point's top limb.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_arith.h"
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
    const V two48 = O::set1(vst::TWO48);
    for (u32_t j = 0; j < F; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const V p = O::load(b->p), g = O::load(b->g);
      double* out = row + j * t->row_stride * 4;
      for (u64_t i = 0; i < nv; i++) {
        V x = O::from_fields(planes + (U - 1) * R + 4 * i);
        for (int a = (int)U - 2; a >= 0; a--) {
          const V q = O::sub(O::fma_grid(x, g, vst::ROUND, 1.0), O::set1(vst::ROUND));
          const V br = O::fma_exact(q, p, O::mul(x, two48));
          x = O::add(O::from_fields(planes + a * R + 4 * i), br);
        }
        O::store(out + 4 * i, x);
      }
    }
  }

  static void scale(const VST_TableEntry* t, double* row, u32_t k) {
    for (u32_t j = 0; j < t->f; j++) {
      const VST_PrimeBlock* b = t->prime_block(j);
      const P pr = B::prime(b);
      const V c = O::set1(b->scale[k]);
      double* x = row + j * t->row_stride * 4;
      for (u64_t i = 0; i < t->row_vectors; i++)
        O::store(x + 4 * i, O::reduce(O::mulmod(O::load(x + 4 * i), c, pr), pr));
    }
  }

  // d*x = H + L exactly, H a multiple of 2^48.
  static void split(const V& d, const V& x, V& H, V& L) {
    H = O::sub(O::fma_grid(d, x, vst::SPLIT100, vst::TWO48), O::set1(vst::SPLIT100));
    L = O::fma_exact(d, x, O::neg(H));
  }

  template <u32_t F>
  static u64_t crt(const VST_TableEntry* t, const double* row, s64_t* limbs) {
    const u64_t R = t->row_points, nv = t->row_vectors, w = t->row_stride * 4;
    const V m48 = O::set1(vst::TWO_M48), c = O::load(t->modulus_scale);
    u64_t overflow = 0;
    for (u64_t i = 0; i < nv; i++) {
      V S[F + 1];
      for (u32_t k = 0; k <= F; k++) S[k] = O::set1(0.0);
      for (u32_t j = 0; j < F; j++) {
        const V x = O::load(row + j * w + 4 * i);
        for (u32_t k = 0; k < F; k++) {
          V H, L;
          split(O::set1(t->basis[j * F + k]), x, H, L);
          S[k] = O::add(S[k], L);
          S[k + 1] = O::add(S[k + 1], O::mul(H, m48));
        }
      }
      const V tq = O::add(O::mul(S[F - 1], m48), S[F]);
      const V n = O::sub(O::fma_grid(O::neg(tq), c, vst::ROUND, 1.0), O::set1(vst::ROUND));
      for (u32_t k = 0; k < F; k++) {
        V H, L;
        split(O::set1(t->modulus[k]), n, H, L);
        S[k] = O::add(S[k], L);
        S[k + 1] = O::add(S[k + 1], O::mul(H, m48));
      }
      S[F - 1] = O::add(O::mul(S[F], O::set1(vst::TWO48)), S[F - 1]);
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
