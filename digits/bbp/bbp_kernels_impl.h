// The BBP kernels written once over an operations type of four-lane vectors:
// BBPPortableOps (bbp_ops.h) for the portable table, BBPAvx2Ops
// (bbp_ops_avx2.h) for vesk's. Ops gives:
//
//   D, I, Bit            four doubles, four 64-bit integers, a bit selector
//   dset iset dset4 iset4 load/store  lanes in and out
//   add sub mul div      rounded double arithmetic
//   mul_add_round(a,b,c) a*b + c, used only with c = ROUND: the integer nearest
//                        a*b (the portable form may miss it by one)
//   product_error(a,b,p) a*b - p exactly, p being a*b rounded
//   mul_sub_exact(a,b,c) a*b - c, exact when the true value is a double
//   neg_mul_add_exact    c - a*b, the same
//   double_where_bit     r + r in the lanes whose exponent has the selected bit
//   digit_bits(v)        bits(v) - bits(ROUND): the integer v - ROUND
//   carry16 and48 iadd   limb normalisation: signed top 16 bits, low 48 bits
//   keep_lanes(v, n)     lanes n.. set to 0
//
// Residues are balanced (roughly in [-m, m]), never brought into [0, m); a
// negative residue gives negative digits, and the carries of the
// normalisation turn the lane into its complement modulo 1.
#pragma once
#include <algorithm>
#include "digits/bbp/bbp_kernels.h"
#include "platform/isa.h"

namespace kzp::bbp_impl {
TARNEX_ISA_BEGIN

constexpr double ROUND = 6755399441055744.0;  // 1.5 * 2^52
constexpr double SCALE = 281474976710656.0;   // 2^48, one limb
constexpr int BLOCK_VECTORS = 64;             // 256 terms share one bit walk
constexpr int WALK_GROUP = 8;                 // vectors whose walks are interleaved

inline u32_t top_bit(u64_t e) { return 63 - (u32_t)__builtin_clzll(e); }

template <class Ops>
struct BBPAlgorithms {
  using D = typename Ops::D;
  using I = typename Ops::I;

  // r^2 reduced modulo m: s + lo = r^2 exactly, q is an integer next to s/m,
  // and lo - (q*m - s) = r^2 - q*m is exact (its true value is a small integer).
  static inline D square_reduce(D r, D m, D minv) {
    const D round = Ops::dset(ROUND);
    D s = Ops::mul(r, r);
    D lo = Ops::product_error(r, r, s);
    D q = Ops::sub(Ops::mul_add_round(s, minv, round), round);
    D hi = Ops::mul_sub_exact(q, m, s);
    return Ops::sub(lo, hi);
  }

  // 2^e mod m in every lane, walking the exponent bits from `top` down. Lanes
  // whose exponent is shorter stay at 1 until their own top bit is reached.
  static inline D power(D m, D minv, I e, u32_t top) {
    D r = Ops::double_where_bit(Ops::dset(1.0), e, Ops::bit_selector(top));
    for (u32_t b = top; b-- > 0;) {
      r = square_reduce(r, m, minv);
      r = Ops::double_where_bit(r, e, Ops::bit_selector(b));
    }
    return r;
  }

  // Adds the digits of t/m to the limbs: L - 1 digits with their remainders,
  // the last digit alone.
  static inline void divide(s64_t* limbs, u64_t L, D t, D m, D minv) {
    const D round = Ops::dset(ROUND), scale = Ops::dset(SCALE);
    for (u64_t i = 0; i + 1 < L; i++) {
      D x = Ops::mul(t, scale);
      D v = Ops::mul_add_round(x, minv, round);
      Ops::istore(limbs + 4 * i, Ops::iadd(Ops::iload(limbs + 4 * i), Ops::digit_bits(v)));
      t = Ops::neg_mul_add_exact(Ops::sub(v, round), m, x);
    }
    D v = Ops::mul_add_round(Ops::mul(t, scale), minv, round);
    s64_t* last = limbs + 4 * (L - 1);
    Ops::istore(last, Ops::iadd(Ops::iload(last), Ops::digit_bits(v)));
  }

  // Carries from the last limb up; every limb ends in [0, 2^48), the carry out
  // of limb 0 (the integer part) is dropped.
  static inline void normalize(s64_t* limbs, u64_t L) {
    I c = Ops::iset(0);
    for (u64_t i = L; i-- > 0;) {
      I v = Ops::iadd(Ops::iload(limbs + 4 * i), c);
      c = Ops::carry16(v);
      Ops::istore(limbs + 4 * i, Ops::and48(v));
    }
  }

  static void term(s64_t* limbs, u64_t L, u64_t m, s64_t e) {
    const D one = Ops::dset(1.0);
    if (e <= 0) {
      // 1/m, which the caller shifts right by -e bits.
      const D mv = Ops::dset((double)m);
      divide(limbs, L, Ops::dset4(1, 0, 0, 0), mv, Ops::div(one, mv));
    } else {
      if (m >= BBP_MODULUS_LIMIT) warn_modulus_limit();
      const D mv = Ops::dset((double)m), minv = Ops::div(one, mv);
      D r = power(mv, minv, Ops::iset((u64_t)e), top_bit((u64_t)e));
      divide(limbs, L, Ops::keep_lanes(r, 1), mv, minv);
    }
    normalize(limbs, L);
  }

  // The running state of a sum: the four lanes of the next terms.
  struct Lanes {
    D moduli;     // add + mul*(first + j)
    I exponents;  // base + step*(first + j)
    D mod_step;   // 4*mul
    I exp_step;   // 4*step
  };

  // Blocks of 256 terms: 64 vectors whose bit walks all start at the top bit of
  // the first term's exponent (the largest: step is negative), capped so that
  // at least one step runs.
  static void sum_blocks(s64_t* limbs, u64_t L, Lanes& lanes, s64_t& first, s64_t end, s64_t mul, s64_t step) {
    if (end - first < 4 * BLOCK_VECTORS) return;
    D* M = (D*)zeroed_buffer(BLOCK_VECTORS * sizeof(D));
    D* R = (D*)zeroed_buffer(BLOCK_VECTORS * sizeof(D));
    I* E = (I*)zeroed_buffer(BLOCK_VECTORS * sizeof(I));
    D* T = (D*)zeroed_buffer(BLOCK_VECTORS * sizeof(D));
    M[0] = lanes.moduli;
    E[0] = lanes.exponents;
    for (int v = 1; v < BLOCK_VECTORS; v++) {
      M[v] = Ops::add(M[v - 1], lanes.mod_step);
      E[v] = Ops::iadd(E[v - 1], lanes.exp_step);
    }
    const D block_mod_step = Ops::dset((double)(4 * BLOCK_VECTORS) * (double)mul);
    const I block_exp_step = Ops::iset((u64_t)(4 * BLOCK_VECTORS * step));
    const D one = Ops::dset(1.0), round = Ops::dset(ROUND), scale = Ops::dset(SCALE);

    while (end - first >= 4 * BLOCK_VECTORS) {
      for (int v = 0; v < BLOCK_VECTORS; v++) R[v] = Ops::div(one, M[v]);
      const u32_t top = std::max<u32_t>(top_bit(Ops::lane0(E[0])), 1);

      for (int g = 0; g < BLOCK_VECTORS; g += WALK_GROUP) {
        D r[WALK_GROUP];
        const typename Ops::Bit first_bit = Ops::bit_selector(top);
#pragma GCC unroll 8
        for (int j = 0; j < WALK_GROUP; j++) r[j] = Ops::double_where_bit(one, E[g + j], first_bit);
        for (u32_t b = top; b-- > 0;) {
          const typename Ops::Bit bit = Ops::bit_selector(b);
#pragma GCC unroll 8
          for (int j = 0; j < WALK_GROUP; j++) {
            r[j] = square_reduce(r[j], M[g + j], R[g + j]);
            r[j] = Ops::double_where_bit(r[j], E[g + j], bit);
          }
        }
#pragma GCC unroll 8
        for (int j = 0; j < WALK_GROUP; j++) T[g + j] = r[j];
      }

      // The long division limb by limb: each limb takes the digits of all 64
      // vectors (64 per lane, far from the 2^63 a lane holds).
      for (u64_t i = 0; i + 1 < L; i++) {
        I acc = Ops::iload(limbs + 4 * i);
        for (int v = 0; v < BLOCK_VECTORS; v++) {
          D x = Ops::mul(T[v], scale);
          D q = Ops::mul_add_round(x, R[v], round);
          acc = Ops::iadd(acc, Ops::digit_bits(q));
          T[v] = Ops::neg_mul_add_exact(Ops::sub(q, round), M[v], x);
        }
        Ops::istore(limbs + 4 * i, acc);
      }
      I acc = Ops::iload(limbs + 4 * (L - 1));
      for (int v = 0; v < BLOCK_VECTORS; v++)
        acc = Ops::iadd(acc, Ops::digit_bits(Ops::mul_add_round(Ops::mul(T[v], scale), R[v], round)));
      Ops::istore(limbs + 4 * (L - 1), acc);
      normalize(limbs, L);

      for (int v = 0; v < BLOCK_VECTORS; v++) {
        M[v] = Ops::add(M[v], block_mod_step);
        E[v] = Ops::iadd(E[v], block_exp_step);
      }
      first += 4 * BLOCK_VECTORS;
    }
    lanes.moduli = M[0];
    lanes.exponents = E[0];
    free_buffer(M);
    free_buffer(R);
    free_buffer(E);
    free_buffer(T);
  }

  // Groups of 4 terms, one vector at a time.
  static void sum_groups(s64_t* limbs, u64_t L, Lanes& lanes, s64_t& first, s64_t end) {
    const D one = Ops::dset(1.0);
    while (end - first >= 4) {
      const D minv = Ops::div(one, lanes.moduli);
      const u32_t top = std::max<u32_t>(top_bit(Ops::lane0(lanes.exponents)), 1);
      D r = power(lanes.moduli, minv, lanes.exponents, top);
      divide(limbs, L, r, lanes.moduli, minv);
      normalize(limbs, L);
      lanes.moduli = Ops::add(lanes.moduli, lanes.mod_step);
      lanes.exponents = Ops::iadd(lanes.exponents, lanes.exp_step);
      first += 4;
    }
  }

  static void sum(s64_t* limbs, u64_t L, u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) {
    if (end - first < 1) return;
    if (mul * (u64_t)(end - 1) + add >= BBP_MODULUS_LIMIT) warn_modulus_limit();
    Lanes lanes;
    auto modulus = [&](s64_t i) { return (double)(mul * (u64_t)i + add); };
    auto exponent = [&](s64_t i) { return (u64_t)(step * i + base); };
    lanes.moduli = Ops::dset4(modulus(first), modulus(first + 1), modulus(first + 2), modulus(first + 3));
    lanes.exponents = Ops::iset4(exponent(first), exponent(first + 1), exponent(first + 2), exponent(first + 3));
    lanes.mod_step = Ops::dset(4.0 * (double)mul);
    lanes.exp_step = Ops::iset((u64_t)(4 * step));

    sum_blocks(limbs, L, lanes, first, end, (s64_t)mul, step);
    sum_groups(limbs, L, lanes, first, end);
    if (end - first > 0) {
      // 1 to 3 terms left: the lanes past them are computed and dropped.
      const D minv = Ops::div(Ops::dset(1.0), lanes.moduli);
      D r = power(lanes.moduli, minv, lanes.exponents, top_bit(Ops::lane0(lanes.exponents)));
      divide(limbs, L, Ops::keep_lanes(r, (int)(end - first)), lanes.moduli, minv);
    }
    normalize(limbs, L);
  }

  static constexpr BBP_Kernels table(const char* name) { return BBP_Kernels{name, &term, &sum}; }
};

TARNEX_ISA_END
}  // namespace kzp::bbp_impl
