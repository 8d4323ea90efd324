// The inverse block kernels of the 48-bit NTT (c17_inv_block_kernels.h),
// written once over a lane policy O (c17_ops.h, c17_ops_avx2.h).
//
// Passes. A pass is one loop over the R/4 vectors of four rows; a radix-4
// step is one pass, a radix-8 step four. The butterfly forms, x0..x3 the
// pass's rows in the order given:
//   IR4, column 0 (iota = V_r[2^(r-2)]): A = red(x0 + x1), C = red(x0 - x1),
//     B = red(x2 + x3), D = (x2 - x3)*iota; x0..x3 <- A + B, C + D, A - B, C - D
//   IR4, column c (W3 = V_(r-1)[c], W1 = V_r[c], W2 = V_r[c + 2^(r-2)]):
//     M1 = x1*W3, M3 = x3*W3, A = red(x0) (reduced form) or x0,
//     B = (x2 + M3)*W1, D = (x2 - M3)*W2; x0 <- (A + M1) + B,
//     x2 <- (A + M1) - B, x1 <- (A - M1) + D, x3 <- (A - M1) - D
//   IR2 with t: M = x1*t; x0 <- x0 + M, x1 <- x0 - M (plain: t = 1, no product)
// Only the untwiddled sums and differences and the one unmultiplied row of
// a twiddled IR4 are reduced; everything else stays raw until a product or
// the pack pass. Bounds (inputs within 4p): IR4 forms leave 1.5p and 2.5p
// (reduced) or 6p (unreduced, the packing leaves only); the radix-8 steps
// 3.5p, 2.5p after the twiddle rows, 7p in the packing leaves.
//
// Twiddle rows: a row's lanes times the running twiddles m of its record,
// then m <- m*step; m stays in the lane policy's running form (O::T) and is
// made canonical once, when stored back. The pass that first touches a row
// multiplies it. The passes copy the prime's constants into a local first: a
// vector store may alias the caller's reference.
#pragma once
#include "multiply/c17/c17_block_kernels_impl.h"
#include "multiply/c17/c17_inv_block_kernels.h"
#include "multiply/c17/c17_running_impl.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_inv_block_impl {

template <class O>
struct InvBlockKernels {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  // ---- rows and entries ----
  static u64_t* srow(const C17_PrimeBlock* pb, u64_t* x, u64_t s, u64_t k) {
    return x + k * s * 4 * pb->padded_vectors;
  }
  static u64_t pwords(const C17_TableEntry* en, u64_t t) { return t * 4 * en->packed_stride; }
  // Entry k of the inverse root table of level r, broadcast.
  static F root(const C17_PrimeBlock* pb, u32_t r, u64_t k) {
    return c17_lanes::broadcast<O>(pb->inv_pow2_tables[r][k]);
  }

  // The running twiddles of one record (c17_running_impl.h).
  using Running = c17_lanes::Running<O>;
  // The twiddle of a butterfly pass at word i of its rows.
  template <class W>
  static decltype(auto) at(const W& w, u64_t i) {
    return c17_lanes::twiddle_at<O>(w, i);
  }

  // ---- packed rows (the forward block kernels' row forms) ----
  static void unpack_row(u64_t n, const u64_t* packed, u64_t* row, const u64_t* next) {
    c17_block_impl::ForwardBlocks<O>::unpack_row(n, packed, row, next);
  }
  // Rows 0 .. count - 1 of a call in order, each whole before the next; the
  // last one prefetches `after`.
  static void unpack_rows(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t count, u64_t* x, u64_t s,
                          const u64_t* y, u64_t t, const u64_t* after) {
    const u64_t pw = pwords(en, t);
    for (u64_t k = 0; k < count; k++)
      unpack_row(pb->vectors, y + k * pw, srow(pb, x, s, k), k + 1 < count ? y + (k + 1) * pw : after);
  }
  // The pack pass: rows 0 .. count - 1 in order, every lane reduced and made
  // canonical, written with streaming stores (not fenced here).
  static void pack_rows(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t count, u64_t* x, u64_t s, u64_t* y,
                        u64_t t, const K& k) {
    const u64_t pw = pwords(en, t);
    for (u64_t r = 0; r < count; r++)
      c17_block_impl::ForwardBlocks<O>::template pack_row<true>(pb->vectors, srow(pb, x, s, r), y + r * pw, k);
  }

  // ---- butterfly passes (n vectors a row) ----
  // IR4 at column 0 is the forward radix-4 pass at column 0 with its middle
  // rows swapped: both reduce the first level's sums and differences, take
  // the quarter root on one difference and leave the second level raw.
  static void ir4_0(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const F& iota, const K& k) {
    c17_block_impl::ForwardBlocks<O>::r4_zero(4 * n, r0, r2, r1, r3, iota, k);
  }
  // The twiddles are roots (F) or rows of level tables (the in-table
  // kernels), c17_running_impl.h.
  template <bool reduced, class W = F>
  static void ir4_t(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const W& w3, const W& w1, const W& w2,
                    const K& kk) {
    const K k = kk;
    for (u64_t i = 0; i < 4 * n; i += 4) {
      decltype(auto) t3 = at(w3, i);
      const V M1 = O::mulmod(O::load(r1 + i), t3, k), M3 = O::mulmod(O::load(r3 + i), t3, k);
      const V x0 = O::load(r0 + i), x2 = O::load(r2 + i);
      const V A = reduced ? O::reduce(x0, k) : x0;
      const V B = O::mulmod(O::add(x2, M3), at(w1, i), k), D = O::mulmod(O::sub(x2, M3), at(w2, i), k);
      const V P = O::add(A, M1), Q = O::sub(A, M1);
      O::store(r0 + i, O::add(P, B)), O::store(r2 + i, O::sub(P, B));
      O::store(r1 + i, O::add(Q, D)), O::store(r3 + i, O::sub(Q, D));
    }
  }
  // IR2 on (r0, r1) (plain, or with wa) and on (r2, r3) with wb; reduced:
  // r0 reduced first.
  template <bool plain, bool reduced = false, class W = F>
  static void ir2_two(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const W& wa, const W& wb, const K& kk) {
    const K k = kk;
    for (u64_t i = 0; i < 4 * n; i += 4) {
      const V x0 = O::load(r0 + i), x2 = O::load(r2 + i);
      const V M1 = plain ? O::load(r1 + i) : O::mulmod(O::load(r1 + i), at(wa, i), k);
      const V M3 = O::mulmod(O::load(r3 + i), at(wb, i), k);
      const V A = reduced ? O::reduce(x0, k) : x0;
      O::store(r0 + i, O::add(A, M1)), O::store(r1 + i, O::sub(A, M1));
      O::store(r2 + i, O::add(x2, M3)), O::store(r3 + i, O::sub(x2, M3));
    }
  }
  // IR2 on (r0, r1) and (r2, r3) with one twiddle; reduced: r0 first reduced.
  template <bool reduced, class W = F>
  static void ir2_pairs(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const W& w, const K& k) {
    ir2_two<false, reduced, W>(n, r0, r1, r2, r3, w, w, k);
  }
  // Two levels on four rows: IR2 on (r0, r1) and (r2, r3) with w1, then on
  // (r0, r2) with w2 and (r1, r3) with w3: the unreduced IR4 at a column.
  template <class W = F>
  static void ir2_levels(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, const W& w1, const W& w2, const W& w3,
                         const K& k) {
    ir4_t<false, W>(n, r0, r1, r2, r3, w1, w2, w3, k);
  }
  // The twiddle rows W .. W + 3 on rows r0 .. r3, fused with the first
  // level: the radix-4 column 0 form without reductions (radix4, the whole
  // L = 2 inverse), or IR2 plain on (r0, r1) and (r2, r3).
  template <bool radix4>
  static void twiddled(u64_t n, u64_t* r0, u64_t* r1, u64_t* r2, u64_t* r3, C17_TwiddleRecord* W, const F& iota,
                       const K& kk) {
    const K k = kk;
    Running t0(W), t1(W + 1), t2(W + 2), t3(W + 3);
    for (u64_t i = 0; i < 4 * n; i += 4) {
      const V z0 = t0.apply(O::load(r0 + i), k), z1 = t1.apply(O::load(r1 + i), k);
      const V z2 = t2.apply(O::load(r2 + i), k), z3 = t3.apply(O::load(r3 + i), k);
      const V a = O::add(z0, z1), c = O::sub(z0, z1);
      if (radix4) {
        const V e = O::add(z2, z3), D = O::mulmod(O::sub(z2, z3), iota, k);
        O::store(r0 + i, O::add(a, e)), O::store(r1 + i, O::add(c, D));
        O::store(r2 + i, O::sub(a, e)), O::store(r3 + i, O::sub(c, D));
      } else {
        O::store(r0 + i, a), O::store(r1 + i, c);
        O::store(r2 + i, O::add(z2, z3)), O::store(r3 + i, O::sub(z2, z3));
      }
    }
    t0.save(k), t1.save(k), t2.save(k), t3.save(k);
  }

  // ---- leaves ----
  // Two levels, column j of a 2^b-row transform; reduced: the twiddled
  // form reduces row 0 (radix), or not (packing leaves).
  template <bool reduced>
  static void r4(const C17_PrimeBlock* pb, u64_t s, u64_t* x, u32_t b, u64_t j, const K& k) {
    u64_t *z0 = srow(pb, x, s, 0), *z1 = srow(pb, x, s, 1), *z2 = srow(pb, x, s, 2), *z3 = srow(pb, x, s, 3);
    if (j == 0) return ir4_0(pb->vectors, z0, z1, z2, z3, root(pb, b, (u64_t)1 << (b - 2)), k);
    ir4_t<reduced>(pb->vectors, z0, z1, z2, z3, root(pb, b - 1, j), root(pb, b, j),
                   root(pb, b, j + ((u64_t)1 << (b - 2))), k);
  }
  // Three levels in four passes; reduced: the first pass of a column j != 0
  // reduces row 0 (radix), or not (packing leaves).
  template <bool reduced>
  static void r8(const C17_PrimeBlock* pb, u64_t s, u64_t* x, u32_t b, u64_t j, const K& k) {
    u64_t* z[8];
    for (u64_t r = 0; r < 8; r++) z[r] = srow(pb, x, s, r);
    const u64_t n = pb->vectors, q = (u64_t)1 << (b - 3);
    if (j != 0) {
      const F w = root(pb, b - 2, j);
      ir2_pairs<reduced>(n, z[0], z[1], z[2], z[3], w, k);
      ir2_pairs<false>(n, z[4], z[5], z[6], z[7], w, k);
      ir2_levels(n, z[0], z[2], z[4], z[6], root(pb, b - 1, j), root(pb, b, j), root(pb, b, j + 2 * q), k);
      ir2_levels(n, z[1], z[3], z[5], z[7], root(pb, b - 1, j + q), root(pb, b, j + q), root(pb, b, j + 3 * q), k);
      return;
    }
    const F iota = root(pb, b - 1, q);
    ir4_0(n, z[0], z[1], z[2], z[3], iota, k);
    ir4_0(n, z[4], z[5], z[6], z[7], iota, k);
    ir2_two<true>(n, z[0], z[4], z[2], z[6], iota, root(pb, b, 2 * q), k);
    ir2_two<false>(n, z[1], z[5], z[3], z[7], root(pb, b, q), root(pb, b, 3 * q), k);
  }
  // The twiddle rows and all levels of a whole block of 4 or 8 unpacked rows.
  static void twiddled_r4(const C17_PrimeBlock* pb, u64_t s, u64_t* x, C17_TwiddleRecord* W, const K& k) {
    twiddled<true>(pb->vectors, srow(pb, x, s, 0), srow(pb, x, s, 1), srow(pb, x, s, 2), srow(pb, x, s, 3), W,
                   root(pb, 2, 1), k);
  }
  static void twiddled_r8(const C17_PrimeBlock* pb, u64_t s, u64_t* x, C17_TwiddleRecord* W, const K& k) {
    u64_t* z[8];
    for (u64_t r = 0; r < 8; r++) z[r] = srow(pb, x, s, r);
    const u64_t n = pb->vectors;
    const F i2 = root(pb, 2, 1);  // unused by the two IR2 passes
    twiddled<false>(n, z[0], z[1], z[2], z[3], W, i2, k);
    twiddled<false>(n, z[4], z[5], z[6], z[7], W + 4, i2, k);
    ir4_0(n, z[0], z[2], z[4], z[6], root(pb, 3, 2), k);
    ir4_t<true>(n, z[1], z[3], z[5], z[7], i2, root(pb, 3, 1), root(pb, 3, 3), k);
  }

  // ---- the kernels ----
  static void radix(const C17_PrimeBlock* pb, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j) {
    if (a == 2) return r4<true>(pb, s, x, b, j, O::constants(pb->constants));
    if (a == 3) return r8<true>(pb, s, x, b, j, O::constants(pb->constants));
    // The d inner levels on the 2^h contiguous parts, then the h outer ones
    // on the 2^d interleaved parts.
    const u32_t h = a / 2, d = a - h;
    for (u64_t k = 0; k < ((u64_t)1 << h); k++) radix(pb, d, s, srow(pb, x, s, k << d), b - h, j);
    for (u64_t k = 0; k < ((u64_t)1 << d); k++) radix(pb, h, s << d, srow(pb, x, s, k), b, j + (k << (b - a)));
  }
  static void unpack_r8(const C17_TableEntry* en, const C17_PrimeBlock* pb, u64_t* x, u64_t s, const u64_t* y, u64_t t,
                        C17_TwiddleRecord* W) {
    O::prefetch_all(y);
    unpack_rows(en, pb, 8, x, s, y, t, nullptr);
    twiddled_r8(pb, s, x, W, O::constants(pb->constants));
  }
  static void unpack_levels(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t L, u64_t* x, u64_t s,
                            const u64_t* y, u64_t t, C17_TwiddleRecord* W) {
    if (L == 3) return unpack_r8(en, pb, x, s, y, t, W);
    if (L == 2) {
      O::prefetch_all(y);
      unpack_rows(en, pb, 4, x, s, y, t, nullptr);
      return twiddled_r4(pb, s, x, W, O::constants(pb->constants));
    }
    // Whole u-level inverses of the 2^h contiguous parts, their twiddle rows
    // included, then the h outer levels on the 2^u interleaved parts.
    const u32_t h = L / 2, u = L - h;
    for (u64_t k = 0; k < ((u64_t)1 << h); k++)
      unpack_levels(en, pb, u, srow(pb, x, s, k << u), s, y + (k << u) * pwords(en, t), t, W + (k << u));
    for (u64_t k = 0; k < ((u64_t)1 << u); k++) radix(pb, h, s << u, srow(pb, x, s, k), L, k);
  }
  // Unfenced: the callers fence once.
  static void pack_levels_nt(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t a, u64_t* x, u64_t s, u64_t* y,
                             u64_t t, u32_t b, u64_t j) {
    if (a <= 3) {
      const K k = O::constants(pb->constants);
      if (a == 2)
        r4<false>(pb, s, x, b, j, k);
      else
        r8<false>(pb, s, x, b, j, k);
      return pack_rows(en, pb, (u64_t)1 << a, x, s, y, t, k);
    }
    const u32_t h = a / 2, d = a - h;
    for (u64_t k = 0; k < ((u64_t)1 << h); k++) radix(pb, d, s, srow(pb, x, s, k << d), b - h, j);
    for (u64_t k = 0; k < ((u64_t)1 << d); k++)
      pack_levels_nt(en, pb, h, srow(pb, x, s, k), s << d, y + k * pwords(en, t), t << d, b, j + (k << (b - a)));
  }
  static void pack_levels(const C17_TableEntry* en, const C17_PrimeBlock* pb, u32_t a, u64_t* x, u64_t s, u64_t* y,
                          u64_t t, u32_t b, u64_t j) {
    pack_levels_nt(en, pb, a, x, s, y, t, b, j);
    O::fence();
  }
  // Every prime in turn through the same 2^L scratch rows; the first packed
  // row of the next prime is prefetched while the last row of one unpacks.
  template <u32_t L>
  static void whole_block(const C17_TableEntry* en, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    constexpr u64_t n = (u64_t)1 << L;
    O::prefetch_all(y);
    for (u32_t i = 0; i < en->prime_count; i++) {
      const C17_PrimeBlock* pb = en->prime_blocks + i;
      const K k = O::constants(pb->constants);
      u64_t* yi = y + 4 * i * en->packed_vectors;
      const u64_t* next = i + 1 < en->prime_count ? yi + 4 * en->packed_vectors : nullptr;
      unpack_rows(en, pb, n, x, 1, yi, c, next);
      C17_TwiddleRecord* W = S->records + ((u64_t)i << S->levels);
      if (L == 2)
        twiddled_r4(pb, 1, x, W, k);
      else
        twiddled_r8(pb, 1, x, W, k);
      pack_rows(en, pb, n, x, 1, yi, c, k);
    }
    O::fence();
  }
  static void block_r4(const C17_TableEntry* en, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    whole_block<2>(en, x, y, c, S);
  }
  static void block_r8(const C17_TableEntry* en, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    whole_block<3>(en, x, y, c, S);
  }

  // The block of the level drivers: L levels on the rows y + k*c transform
  // rows, every prime, with the twiddles of S (whose running twiddles move on
  // to the next block). L = 2 and 3 whole; deeper blocks prime by prime, the
  // row pass (whole l-level inverses of the 2^h groups of consecutive rows,
  // twiddle rows included) into the scratch rows, then the column pass (the
  // h outer levels down the 2^l columns, packed back).
  static void block(const C17_TableEntry* en, u32_t L, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S) {
    if (L == 2) return block_r4(en, x, y, c, S);
    if (L == 3) return block_r8(en, x, y, c, S);
    const u32_t h = L / 2, l = L - h;
    const u64_t pw = pwords(en, c);
    for (u32_t i = 0; i < en->prime_count; i++) {
      const C17_PrimeBlock* pb = en->prime_blocks + i;
      u64_t* yi = y + 4 * i * en->packed_vectors;
      C17_TwiddleRecord* W = S->records + ((u64_t)i << S->levels);
      for (u64_t k = 0; k < ((u64_t)1 << h); k++)
        unpack_levels(en, pb, l, srow(pb, x, 1, k << l), 1, yi + (k << l) * pw, c, W + (k << l));
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        pack_levels_nt(en, pb, h, srow(pb, x, 1, k), (u64_t)1 << l, yi + k * pw, c << l, L, k);
    }
    O::fence();
  }
};

template <class O>
constexpr C17_InvBlockKernels inv_block_kernel_table(const char* name) {
  using I = InvBlockKernels<O>;
  return {name, &I::radix, &I::unpack_levels, &I::unpack_r8, &I::pack_levels, &I::block_r4, &I::block_r8};
}

}  // namespace c17_inv_block_impl
TARNEX_ISA_END
}  // namespace kzp
