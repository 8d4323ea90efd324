// Radix leaves, their splits and the block transforms.
//
// Leaves: 2 or 3 levels of a column transform of length 2^L at column c over the
// rows x_k = data + k*b rows of one prime (k < 2^a): stage t pairs k and
// k + 2^(a-1-t) with twiddle T[L-t][c + (k mod 2^(a-1-t))*2^(L-a)] from the scalar
// level tables; forward (x, y) -> (x + y, (x - y)w) for t = 0, 1, ..; inverse
// (x, y) -> (x + wy, x - wy) for t = a-1 down to 0. Twiddle 1 forms no product.
//
// Block transforms: 2^row packed rows (stride c) for all primes through one
// prime's work rows: forward, the first floor(row/2) levels over strided rows
// (unpacking), then the rest over contiguous groups, the last level fused with
// the twiddle pass of the state's records (packing); inverse, the mirror.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_common.h"
#include "platform/errors.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O>
struct Blocks : Passes<O> {
  using B = Passes<O>;
  using V = typename O::V;
  using P = typename O::Prime;

  // Broadcasts entry j of the level-L forward scalar table to every lane; iw reads the inverse
  // table the same way. For fwd_r4 with L = 5, j = 1 << 3 = 8.
  static V fw(const VST_PrimeBlock* b, u32_t L, u64_t j) { return O::set1(b->fwd_scalar(L)[j]); }
  static V iw(const VST_PrimeBlock* b, u32_t L, u64_t j) { return O::set1(b->inv_scalar(L)[j]); }

  // Holds pointers to up to 8 rows of one prime's work area. Only the first n are set, and fused
  // reads the first N of them.
  struct Rows {
    double* x[8];
    Rows(const VST_PrimeBlock* b, double* data, u64_t stride, int n) {
      // Row k starts k*stride whole rows in. With stride 4 and row_doubles 40, row 2 begins at
      // data + 320.
      for (int k = 0; k < n; k++) x[k] = data + k * stride * row_doubles(b);
    }
  };

  // The butterflies of the row passes (fwd_sc, fwd_one, inv_sc, inv_one) on
  // one vector of each row, in registers.
  template <bool RS>
  static void fs(const P& pr, V& a, V& b, const V& w) {
    V s = O::add(a, b);
    if (RS) s = O::reduce(s, pr);
    // b is computed from the old a and b before a takes the sum, so the order of the two
    // assignments matters. Only the sum can be reduced, because the difference comes out of
    // mulmod.
    b = O::mulmod(O::sub(a, b), w, pr), a = s;
  }
  template <bool RS, bool RD>
  static void fo(const P& pr, V& a, V& b) {
    // This is the twiddle-1 butterfly: it forms no product, so both outputs stay plain sums or
    // differences unless RS or RD reduce them.
    V s = O::add(a, b), d = O::sub(a, b);
    if (RS) s = O::reduce(s, pr);
    if (RD) d = O::reduce(d, pr);
    a = s, b = d;
  }
  template <bool RX>
  static void is(const P& pr, V& a, V& b, const V& w) {
    // RX reduces only x. The product r comes from mulmod, and the same a feeds both outputs.
    if (RX) a = O::reduce(a, pr);
    const V r = O::mulmod(b, w, pr);
    b = O::sub(a, r), a = O::add(a, r);
  }
  template <bool RX, bool RY>
  static void io(const P& pr, V& a, V& b) {
    if (RX) a = O::reduce(a, pr);
    if (RY) b = O::reduce(b, pr);
    const V s = O::add(a, b);
    b = O::sub(a, b), a = s;
  }
  // N rows vector by vector: the butterflies of body(v) on vector i of every
  // row, where the passes above make a trip through the rows a butterfly. Each
  // value takes the same operations in the same order, hence the same bits.
  template <int N, class Body>
  [[gnu::flatten]] static void fused(const Rows& r, u64_t nv, Body body) {
    double* x[N];
#pragma GCC unroll 8
    for (int k = 0; k < N; k++) x[k] = r.x[k];
    // Each trip loads vector i (4 doubles) of all N rows, runs every butterfly of body in
    // registers, and stores the vectors back. Each row is therefore read and written once, not
    // once per level.
    for (u64_t i = 0; i < nv; i++) {
      V v[N];
#pragma GCC unroll 8
      for (int k = 0; k < N; k++) v[k] = O::load(x[k] + 4 * i);
      body(v);
#pragma GCC unroll 8
      for (int k = 0; k < N; k++) O::store(x[k] + 4 * i, v[k]);
    }
  }

  // ---- radix leaves ----
  static void fwd_r4(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors;
    Rows r(b, data, s, 4);
    // With a = 2 and c = 0, stage 0 pairs (0,2) with T[L][0], which takes fo, and (1,3) with
    // T[L][2^(L-2)], which takes this w. With L = 4, w is entry 4.
    const V w = fw(b, L, (u64_t)1 << (L - 2));
    fused<4>(r, nv, [=](V* v) {
      fo<false, false>(pr, v[0], v[2]), fs<false>(pr, v[1], v[3], w);
      // Stage 1 pairs (0,1) and (2,3) with T[L-1][0] and so has no product. Both of its outputs
      // are reduced, while the stage-0 sums stay plain.
      fo<true, true>(pr, v[0], v[1]), fo<true, true>(pr, v[2], v[3]);
    });
  }
  static void fwd_r4_tw(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L, u64_t c) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors;
    Rows r(b, data, s, 4);
    // With c > 0, stage 0 uses T[L][c] for (0,2) and T[L][c + 2^(L-2)] for (1,3). Stage 1 uses
    // T[L-1][c] for both pairs, since k mod 1 is 0. For L = 4 and c = 1, these are entries 1 and 5
    // of level 4 and entry 1 of level 3.
    const V w0 = fw(b, L, c), w1 = fw(b, L, c + ((u64_t)1 << (L - 2))), w2 = fw(b, L - 1, c);
    fused<4>(r, nv, [=](V* v) {
      fs<false>(pr, v[0], v[2], w0), fs<false>(pr, v[1], v[3], w1);
      // Only the (0,1) sum is reduced. Every other output comes from mulmod or stays a plain sum.
      fs<true>(pr, v[0], v[1], w2), fs<false>(pr, v[2], v[3], w2);
    });
  }
  static void fwd_r8(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, S = (u64_t)1 << (L - 3);
    Rows r(b, data, s, 8);
    // S = 2^(L-3) is the stage-0 column step: pair (k, k+4) takes T[L][k*S]. Stage 1 pairs (k,
    // k+2) take T[L-1][(k mod 2)*S], which gives u for the odd pairs. For L = 5, S = 4, so w1, w2
    // and w3 are entries 4, 8 and 12.
    const V w1 = fw(b, L, S), w2 = fw(b, L, 2 * S), w3 = fw(b, L, 3 * S), u = fw(b, L - 1, S);
    fused<8>(r, nv, [=](V* v) {
      fo<false, false>(pr, v[0], v[4]);
      fs<false>(pr, v[1], v[5], w1), fs<false>(pr, v[2], v[6], w2), fs<false>(pr, v[3], v[7], w3);
      // Stage 1 reduces both outputs of its index-0 pairs and the sums of its u pairs. Stage 2
      // pairs (k, k+1) at index 0 of level L-2 and adds no reduction.
      fo<true, true>(pr, v[0], v[2]), fo<true, true>(pr, v[4], v[6]);
      fs<true>(pr, v[1], v[3], u), fs<true>(pr, v[5], v[7], u);
      fo<false, false>(pr, v[0], v[1]), fo<false, false>(pr, v[2], v[3]);
      fo<false, false>(pr, v[4], v[5]), fo<false, false>(pr, v[6], v[7]);
    });
  }
  static void fwd_r8_tw(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L, u64_t c) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors;
    Rows r(b, data, s, 8);
    fwd_r8_tw_rows(b, pr, r, L, c, nv);
  }
  // fwd_r8_tw on rows r, RS: the reduced sums of the second and third levels.
  template <bool RS0 = true, bool RS1 = false, bool RS2 = true>
  static void fwd_r8_tw_rows(const VST_PrimeBlock* b, const P& pr, const Rows& r, u32_t L, u64_t c, u64_t nv) {
    const u64_t S = (u64_t)1 << (L - 3);
    // With c > 0, pair k of stage 0 takes T[L][c + k*S]. Stage 1 uses u0 = T[L-1][c] for the even
    // pairs and u1 = T[L-1][c+S] for the odd ones. Stage 2 uses w = T[L-2][c] for all four pairs.
    const V a0 = fw(b, L, c), a1 = fw(b, L, c + S), a2 = fw(b, L, c + 2 * S), a3 = fw(b, L, c + 3 * S);
    const V u0 = fw(b, L - 1, c), u1 = fw(b, L - 1, c + S), w = fw(b, L - 2, c);
    fused<8>(r, nv, [=](V* v) {
      fs<false>(pr, v[0], v[4], a0), fs<false>(pr, v[1], v[5], a1);
      fs<false>(pr, v[2], v[6], a2), fs<false>(pr, v[3], v[7], a3);
      // RS0 reduces the stage-1 sums landing in rows 0 and 1; the sums of (4,6) and (5,7) stay
      // plain.
      fs<RS0>(pr, v[0], v[2], u0), fs<RS0>(pr, v[1], v[3], u1);
      fs<false>(pr, v[4], v[6], u0), fs<false>(pr, v[5], v[7], u1);
      // RS1 and RS2 choose whether the stage-2 sums in rows 0 and 4 are reduced. The defaults
      // reduce row 4's sum and leave row 0's.
      fs<RS1>(pr, v[0], v[1], w), fs<false>(pr, v[2], v[3], w);
      fs<RS2>(pr, v[4], v[5], w), fs<false>(pr, v[6], v[7], w);
    });
  }
  static void inv_r4(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors;
    Rows r(b, data, s, 4);
    const V w = iw(b, L, (u64_t)1 << (L - 2));
    fused<4>(r, nv, [=](V* v) {
      // Every input is reduced first. The inverse then runs stage 1, pairs (0,1) and (2,3) at
      // index 0, before stage 0.
      v[0] = O::reduce(v[0], pr), v[1] = O::reduce(v[1], pr);
      v[2] = O::reduce(v[2], pr), v[3] = O::reduce(v[3], pr);
      io<false, false>(pr, v[0], v[1]), io<false, false>(pr, v[2], v[3]);
      io<false, false>(pr, v[0], v[2]), is<false>(pr, v[1], v[3], w);
    });
  }
  static void inv_r4_tw(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L, u64_t c) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors;
    Rows r(b, data, s, 4);
    // The inverse runs stage 1 first, with w = T[L-1][c] for (0,1) and (2,3). Stage 0 follows with
    // w0 = T[L][c] and w1 = T[L][c + 2^(L-2)] for (0,2) and (1,3).
    const V w = iw(b, L - 1, c), w0 = iw(b, L, c), w1 = iw(b, L, c + ((u64_t)1 << (L - 2)));
    fused<4>(r, nv, [=](V* v) {
      is<true>(pr, v[0], v[1], w), is<false>(pr, v[2], v[3], w);
      is<false>(pr, v[0], v[2], w0), is<false>(pr, v[1], v[3], w1);
    });
  }
  // Col 0, without the reduction of the first stage's inputs (the leaf's own
  // schedule, shared with the outer inverse part).
  static void inv_r8_body(const P& pr, const VST_PrimeBlock* b, const Rows& r, u32_t L, u64_t nv, bool reduce) {
    // Choosing the template instance at run time keeps the flag fixed inside the fused loop.
    // inv_r8 and the col-0 leaf of inv_block_outer both pass true.
    if (reduce)
      inv_r8_rows<true>(pr, b, r, L, nv);
    else
      inv_r8_rows<false>(pr, b, r, L, nv);
  }
  // R reduces both inputs of stage 1's index-0 pairs and the x input of its u pairs. Stage 2 and
  // stage 0 take their inputs unreduced.
  template <bool R>
  static void inv_r8_rows(const P& pr, const VST_PrimeBlock* b, const Rows& r, u32_t L, u64_t nv) {
    // These are the same twiddle indices as fwd_r8, read from the inverse tables; for L = 6, S =
    // 8.
    const u64_t S = (u64_t)1 << (L - 3);
    const V u = iw(b, L - 1, S), w1 = iw(b, L, S), w2 = iw(b, L, 2 * S), w3 = iw(b, L, 3 * S);
    fused<8>(r, nv, [=](V* v) {
      io<false, false>(pr, v[0], v[1]), io<false, false>(pr, v[2], v[3]);
      io<false, false>(pr, v[4], v[5]), io<false, false>(pr, v[6], v[7]);
      io<R, R>(pr, v[0], v[2]), io<R, R>(pr, v[4], v[6]);
      is<R>(pr, v[1], v[3], u), is<R>(pr, v[5], v[7], u);
      io<false, false>(pr, v[0], v[4]);
      is<false>(pr, v[1], v[5], w1), is<false>(pr, v[2], v[6], w2), is<false>(pr, v[3], v[7], w3);
    });
  }
  static void inv_r8(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L) {
    Rows r(b, data, s, 8);
    inv_r8_body(B::prime(b), b, r, L, b->row_vectors, true);
  }
  static void inv_r8_tw_body(const P& pr, const VST_PrimeBlock* b, const Rows& r, u32_t L, u64_t c, u64_t nv,
                             bool reduce0) {
    if (reduce0)
      inv_r8_tw_rows<true>(pr, b, r, L, c, nv);
    else
      inv_r8_tw_rows<false>(pr, b, r, L, c, nv);
  }
  template <bool R0>
  static void inv_r8_tw_rows(const P& pr, const VST_PrimeBlock* b, const Rows& r, u32_t L, u64_t c, u64_t nv) {
    // Here w2 is the level L-2 twiddle at column c and serves all four stage-2 pairs. u0 and u1
    // serve the even and odd stage-1 pairs, and a0..a3 = T[L][c + k*S] serve stage 0.
    const u64_t S = (u64_t)1 << (L - 3);
    const V w2 = iw(b, L - 2, c), u0 = iw(b, L - 1, c), u1 = iw(b, L - 1, c + S);
    const V a0 = iw(b, L, c), a1 = iw(b, L, c + S), a2 = iw(b, L, c + 2 * S), a3 = iw(b, L, c + 3 * S);
    fused<8>(r, nv, [=](V* v) {
      // R0 reduces only row 0's input. inv_r8_tw passes true and inv_block_outer passes false.
      is<R0>(pr, v[0], v[1], w2);
      is<false>(pr, v[2], v[3], w2), is<false>(pr, v[4], v[5], w2), is<false>(pr, v[6], v[7], w2);
      is<false>(pr, v[0], v[2], u0), is<false>(pr, v[4], v[6], u0);
      is<false>(pr, v[1], v[3], u1), is<false>(pr, v[5], v[7], u1);
      is<false>(pr, v[0], v[4], a0), is<false>(pr, v[1], v[5], a1);
      is<false>(pr, v[2], v[6], a2), is<false>(pr, v[3], v[7], a3);
    });
  }
  static void inv_r8_tw(const VST_PrimeBlock* b, double* data, u64_t s, u32_t L, u64_t c) {
    Rows r(b, data, s, 8);
    inv_r8_tw_body(B::prime(b), b, r, L, c, b->row_vectors, true);
  }

  static void fwd_radix_split(const VST_PrimeBlock* b, u32_t a, u64_t s, double* rows, u32_t L, u64_t c) {
    // Leaves handle a = 2 and a = 3. Column 0 takes the variants without twiddle-1 products; any c
    // > 0 takes the fully twiddled ones.
    if (a == 2) return c > 0 ? fwd_r4_tw(b, rows, s, L, c) : fwd_r4(b, rows, s, L);
    if (a == 3) return c > 0 ? fwd_r8_tw(b, rows, s, L, c) : fwd_r8(b, rows, s, L);
    // Longer columns split a into e = floor(a/2) outer levels and h = a - e inner levels. For a =
    // 5, e = 2 and h = 3: 8 strided leaves of 4 rows, then 4 contiguous leaves of 8 rows.
    const u32_t e = a / 2, h = a - e;
    const u64_t rd = row_doubles(b);
    // Group i holds rows i, i + 2^h, ... at stride s << h and runs the first e levels at table
    // level L. Its column c + i*2^(L-a) is the row's k mod 2^(a-1-t) twiddle term. For a = 4, L =
    // 6 and i = 3, the column is c + 12.
    for (u64_t i = 0; i < ((u64_t)1 << h); i++) fwd_radix_split(b, e, s << h, rows + i * s * rd, L, c + (i << (L - a)));
    // Group j holds the 2^h contiguous rows starting at j*2^h. Its levels start at table level L -
    // e with the same column c.
    for (u64_t j = 0; j < ((u64_t)1 << e); j++) fwd_radix_split(b, h, s, rows + (j << h) * s * rd, L - e, c);
  }
  static void inv_radix_split(const VST_PrimeBlock* b, u32_t a, u64_t s, double* rows, u32_t L, u64_t c) {
    if (a == 2) return c > 0 ? inv_r4_tw(b, rows, s, L, c) : inv_r4(b, rows, s, L);
    if (a == 3) return c > 0 ? inv_r8_tw(b, rows, s, L, c) : inv_r8(b, rows, s, L);
    const u32_t e = a / 2, h = a - e;
    const u64_t rd = row_doubles(b);
    // The inverse runs the contiguous groups first and the strided groups second, the reverse of
    // the forward order.
    for (u64_t j = 0; j < ((u64_t)1 << e); j++) inv_radix_split(b, h, s, rows + (j << h) * s * rd, L - e, c);
    for (u64_t i = 0; i < ((u64_t)1 << h); i++) inv_radix_split(b, e, s << h, rows + i * s * rd, L, c + (i << (L - a)));
  }

  // ---- twiddle passes ----
  static VST_TwiddleRecord* records(const VST_TwiddleState* st, u32_t prime) {
    // Each prime owns 2^st->L consecutive records. With L = 10, prime 2 starts at record 2048.
    return (VST_TwiddleRecord*)st->area + ((u64_t)prime << st->L);
  }
  // The last forward level of rows x, y fused with the twiddle pass: x <- (x + y)
  // times record a's running twiddles, y <- (x - y) times record b's; both records
  // advanced by their steps every 8 points and written back.
  static void butterfly2_tw(const P& pr, double* x, double* y, VST_TwiddleRecord* a, VST_TwiddleRecord* b, u64_t nv) {
    // v[0] is the per-trip step, and v[2] and v[3] are the running twiddles of the trip's two
    // vectors; only v[2] and v[3] change.
    const V sa = O::load(a->v[0]), sb = O::load(b->v[0]);
    V a2 = O::load(a->v[2]), a3 = O::load(a->v[3]), b2 = O::load(b->v[2]), b3 = O::load(b->v[3]);
    // Each trip covers two vectors (8 points), reading vectors i and i+1.
    for (u64_t i = 0; i < nv; i += 2) {
      const V x0 = O::load(x + 4 * i), x1 = O::load(x + 4 * i + 4);
      const V y0 = O::load(y + 4 * i), y1 = O::load(y + 4 * i + 4);
      O::store(x + 4 * i, O::mulmod(O::add(x0, y0), a2, pr));
      O::store(x + 4 * i + 4, O::mulmod(O::add(x1, y1), a3, pr));
      O::store(y + 4 * i, O::mulmod(O::sub(x0, y0), b2, pr));
      O::store(y + 4 * i + 4, O::mulmod(O::sub(x1, y1), b3, pr));
      // Each running twiddle is multiplied by its step after use, so trip n uses the start value
      // times step^n.
      a2 = O::mulmod(a2, sa, pr), a3 = O::mulmod(a3, sa, pr);
      b2 = O::mulmod(b2, sb, pr), b3 = O::mulmod(b3, sb, pr);
    }
    // The twiddles are written back so that the next call on the same records continues from where
    // this one ended.
    O::store(a->v[2], a2), O::store(a->v[3], a3), O::store(b->v[2], b2), O::store(b->v[3], b3);
  }
  // butterfly2_tw of the row pairs (x[0], x[1]) and (x[2], x[3]) with records
  // rec[0..3], the two pairs interleaved: each record's twiddles advance
  // through a chain of products, and two chains side by side keep the
  // multipliers busy where one waits for its last product. FIRST: the level
  // before, fwd_one (x[0], x[2]) and fwd_sc (x[1], x[3]) with twiddle w, in the
  // same trip.
  template <bool FIRST = false>
  static void butterfly2_tw_x2(const P& prime, double* const* x, VST_TwiddleRecord* rec, u64_t nv, V w = V()) {
    const P pr = prime;
    // Pair (x[0], x[1]) takes rec[0] for its sum and rec[1] for its difference. Pair (x[2], x[3])
    // takes rec[2] and rec[3].
    double *x0 = x[0], *y0 = x[1], *x1 = x[2], *y1 = x[3];
    const V sa = O::load(rec[0].v[0]), sb = O::load(rec[1].v[0]);
    const V sc = O::load(rec[2].v[0]), sd = O::load(rec[3].v[0]);
    V a2 = O::load(rec[0].v[2]), a3 = O::load(rec[0].v[3]), b2 = O::load(rec[1].v[2]), b3 = O::load(rec[1].v[3]);
    V c2 = O::load(rec[2].v[2]), c3 = O::load(rec[2].v[3]), d2 = O::load(rec[3].v[2]), d3 = O::load(rec[3].v[3]);
    for (u64_t i = 0; i < nv; i += 2) {
      V p0 = O::load(x0 + 4 * i), p1 = O::load(x0 + 4 * i + 4), q0 = O::load(y0 + 4 * i), q1 = O::load(y0 + 4 * i + 4);
      V r0 = O::load(x1 + 4 * i), r1 = O::load(x1 + 4 * i + 4), s0 = O::load(y1 + 4 * i), s1 = O::load(y1 + 4 * i + 4);
      if (FIRST) {
        // When FIRST is set, the level before runs here: (x[0], x[2]) without a twiddle and (x[1],
        // x[3]) with w, all sums left plain.
        fo<false, false>(pr, p0, r0), fs<false>(pr, q0, s0, w);
        fo<false, false>(pr, p1, r1), fs<false>(pr, q1, s1, w);
      }
      O::store(x0 + 4 * i, O::mulmod(O::add(p0, q0), a2, pr));
      O::store(x0 + 4 * i + 4, O::mulmod(O::add(p1, q1), a3, pr));
      O::store(y0 + 4 * i, O::mulmod(O::sub(p0, q0), b2, pr));
      O::store(y0 + 4 * i + 4, O::mulmod(O::sub(p1, q1), b3, pr));
      O::store(x1 + 4 * i, O::mulmod(O::add(r0, s0), c2, pr));
      O::store(x1 + 4 * i + 4, O::mulmod(O::add(r1, s1), c3, pr));
      O::store(y1 + 4 * i, O::mulmod(O::sub(r0, s0), d2, pr));
      O::store(y1 + 4 * i + 4, O::mulmod(O::sub(r1, s1), d3, pr));
      a2 = O::mulmod(a2, sa, pr), a3 = O::mulmod(a3, sa, pr);
      b2 = O::mulmod(b2, sb, pr), b3 = O::mulmod(b3, sb, pr);
      c2 = O::mulmod(c2, sc, pr), c3 = O::mulmod(c3, sc, pr);
      d2 = O::mulmod(d2, sd, pr), d3 = O::mulmod(d3, sd, pr);
    }
    O::store(rec[0].v[2], a2), O::store(rec[0].v[3], a3), O::store(rec[1].v[2], b2), O::store(rec[1].v[3], b3);
    O::store(rec[2].v[2], c2), O::store(rec[2].v[3], c3), O::store(rec[3].v[2], d2), O::store(rec[3].v[3], d3);
  }
  // pair_tw of (x[0], x[1]) and (x[2], x[3]) with records rec[0..3], interleaved
  // as butterfly2_tw_x2. LAST: the level after, inv_one (x[0], x[2]) and inv_sc
  // (x[1], x[3]) with twiddle w, in the same trip.
  template <bool LAST = false>
  static void pair_tw_x2(const P& prime, double* const* x, VST_TwiddleRecord* rec, u64_t nv, V w = V()) {
    const P pr = prime;
    double *x0 = x[0], *y0 = x[1], *x1 = x[2], *y1 = x[3];
    const V sa = O::load(rec[0].v[0]), sb = O::load(rec[1].v[0]);
    const V sc = O::load(rec[2].v[0]), sd = O::load(rec[3].v[0]);
    V a2 = O::load(rec[0].v[2]), a3 = O::load(rec[0].v[3]), b2 = O::load(rec[1].v[2]), b3 = O::load(rec[1].v[3]);
    V c2 = O::load(rec[2].v[2]), c3 = O::load(rec[2].v[3]), d2 = O::load(rec[3].v[2]), d3 = O::load(rec[3].v[3]);
    for (u64_t i = 0; i < nv; i += 2) {
      // In inverse order, every row is first multiplied by its record's twiddle. The pairs are
      // then added and subtracted without reduction.
      const V u0 = O::mulmod(O::load(x0 + 4 * i), a2, pr), u1 = O::mulmod(O::load(x0 + 4 * i + 4), a3, pr);
      const V v0 = O::mulmod(O::load(y0 + 4 * i), b2, pr), v1 = O::mulmod(O::load(y0 + 4 * i + 4), b3, pr);
      const V m0 = O::mulmod(O::load(x1 + 4 * i), c2, pr), m1 = O::mulmod(O::load(x1 + 4 * i + 4), c3, pr);
      const V n0 = O::mulmod(O::load(y1 + 4 * i), d2, pr), n1 = O::mulmod(O::load(y1 + 4 * i + 4), d3, pr);
      V e0 = O::add(u0, v0), e1 = O::add(u1, v1), f0 = O::sub(u0, v0), f1 = O::sub(u1, v1);
      V g0 = O::add(m0, n0), g1 = O::add(m1, n1), h0 = O::sub(m0, n0), h1 = O::sub(m1, n1);
      if (LAST) {
        // When LAST is set, the next inverse level runs in registers on unreduced inputs: (x[0],
        // x[2]) without a twiddle and (x[1], x[3]) with w.
        io<false, false>(pr, e0, g0), is<false>(pr, f0, h0, w);
        io<false, false>(pr, e1, g1), is<false>(pr, f1, h1, w);
      }
      O::store(x0 + 4 * i, e0), O::store(x0 + 4 * i + 4, e1), O::store(y0 + 4 * i, f0), O::store(y0 + 4 * i + 4, f1);
      O::store(x1 + 4 * i, g0), O::store(x1 + 4 * i + 4, g1), O::store(y1 + 4 * i, h0), O::store(y1 + 4 * i + 4, h1);
      a2 = O::mulmod(a2, sa, pr), a3 = O::mulmod(a3, sa, pr);
      b2 = O::mulmod(b2, sb, pr), b3 = O::mulmod(b3, sb, pr);
      c2 = O::mulmod(c2, sc, pr), c3 = O::mulmod(c3, sc, pr);
      d2 = O::mulmod(d2, sd, pr), d3 = O::mulmod(d3, sd, pr);
    }
    O::store(rec[0].v[2], a2), O::store(rec[0].v[3], a3), O::store(rec[1].v[2], b2), O::store(rec[1].v[3], b3);
    O::store(rec[2].v[2], c2), O::store(rec[2].v[3], c3), O::store(rec[3].v[2], d2), O::store(rec[3].v[3], d3);
  }
  // The first inverse level of rows x, y fused with the inverse twiddle pass.
  static void pair_tw(const P& pr, double* x, double* y, VST_TwiddleRecord* a, VST_TwiddleRecord* b, u64_t nv) {
    const V sa = O::load(a->v[0]), sb = O::load(b->v[0]);
    V a2 = O::load(a->v[2]), a3 = O::load(a->v[3]), b2 = O::load(b->v[2]), b3 = O::load(b->v[3]);
    for (u64_t i = 0; i < nv; i += 2) {
      const V u0 = O::mulmod(O::load(x + 4 * i), a2, pr), u1 = O::mulmod(O::load(x + 4 * i + 4), a3, pr);
      const V v0 = O::mulmod(O::load(y + 4 * i), b2, pr), v1 = O::mulmod(O::load(y + 4 * i + 4), b3, pr);
      O::store(x + 4 * i, O::add(u0, v0)), O::store(x + 4 * i + 4, O::add(u1, v1));
      O::store(y + 4 * i, O::sub(u0, v0)), O::store(y + 4 * i + 4, O::sub(u1, v1));
      a2 = O::mulmod(a2, sa, pr), a3 = O::mulmod(a3, sa, pr);
      b2 = O::mulmod(b2, sb, pr), b3 = O::mulmod(b3, sb, pr);
    }
    O::store(a->v[2], a2), O::store(a->v[3], a3), O::store(b->v[2], b2), O::store(b->v[3], b3);
  }

  // ---- forward block parts ----
  static void fwd_block_outer(const VST_TableEntry* t, const VST_PrimeBlock* b, u32_t g, double* work, u64_t s,
                              const u8_t* packed, u64_t ps, u32_t L, u64_t col) {
    // pb spans one packed row of all primes, so row k of this group sits at packed + k*ps*pb.
    const u64_t nv = b->row_vectors, rd = row_doubles(b), pb = packed_bytes(t);
    if (g <= 3) {
      const int n = 1 << g;
      Rows r(b, work, s, n);
      // The outer leaves unpack their own rows, each unpack prefetching the next one; the last row
      // passes null.
      for (int k = 0; k < n; k++)
        B::unpack(packed + k * ps * pb, r.x[k], nv, k + 1 < n ? packed + (k + 1) * ps * pb : nullptr);
      const P pr = B::prime(b);
      if (g == 2) {
        // These follow the fwd_r4 and fwd_r4_tw schedules, but no output is reduced; fwd_block
        // runs the inner levels afterwards.
        if (col == 0) {
          const V w = fw(b, L, (u64_t)1 << (L - 2));
          fused<4>(r, nv, [=](V* v) {
            fo<false, false>(pr, v[0], v[2]), fs<false>(pr, v[1], v[3], w);
            fo<false, false>(pr, v[0], v[1]), fo<false, false>(pr, v[2], v[3]);
          });
        } else {
          const V w0 = fw(b, L, col), w1 = fw(b, L, col + ((u64_t)1 << (L - 2))), w2 = fw(b, L - 1, col);
          fused<4>(r, nv, [=](V* v) {
            fs<false>(pr, v[0], v[2], w0), fs<false>(pr, v[1], v[3], w1);
            fs<false>(pr, v[0], v[1], w2), fs<false>(pr, v[2], v[3], w2);
          });
        }
      } else if (col == 0) {
        // fwd_r8 rebuilds the same rows from work and s, which r was built from.
        fwd_r8(b, work, s, L);
      } else {
        // RS0 false leaves the stage-1 sums plain, while RS1 and RS2 reduce the stage-2 sums in
        // rows 0 and 4.
        fwd_r8_tw_rows<false, true, true>(b, pr, r, L, col, nv);
      }
      return;
    }
    // Larger groups split g into w = floor(g/2) strided levels, whose leaves unpack, and u = g - w
    // contiguous levels. For g = 5: 8 strided calls on 4 rows each, then 4 splits on 8 rows each.
    const u32_t w = g / 2, u = g - w;
    // Call i steps both the work rows and the packed rows by 2^u, and its column grows by
    // i*2^(L-g).
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      fwd_block_outer(t, b, w, work + i * s * rd, s << u, packed + i * ps * pb, ps << u, L, col + (i << (L - g)));
    for (u64_t n = 0; n < ((u64_t)1 << w); n++) fwd_radix_split(b, u, s, work + (n << u) * s * rd, L - w, col);
  }

  static void fwd_block_inner(const VST_TableEntry* t, const VST_PrimeBlock* b, u32_t g, double* work, u64_t s,
                              u8_t* packed, u64_t ps, VST_TwiddleRecord* rec) {
    const u64_t nv = b->row_vectors, rd = row_doubles(b), pb = packed_bytes(t);
    const P pr = B::prime(b);
    if (g == 2) {
      Rows r(b, work, s, 4);
      // The inner part indexes its own tables: level 2, entry 1 serves (x[1], x[3]). Every row is
      // then packed, and pack reduces each value.
      butterfly2_tw_x2<true>(pr, r.x, rec, nv, fw(b, 2, 1));
      for (int k = 0; k < 4; k++) B::pack(pr, r.x[k], packed + k * ps * pb, nv);
      return;
    }
    if (g == 3) {
      Rows r(b, work, s, 8);
      // w1, w4 and w3 are entries 1, 2 and 3 of level 3; w4 also serves the odd pairs of stage 1.
      const V w1 = fw(b, 3, 1), w4 = fw(b, 3, 2), w3 = fw(b, 3, 3);
      fused<8>(r, nv, [=](V* v) {
        fo<false, false>(pr, v[0], v[4]);
        fs<false>(pr, v[1], v[5], w1), fs<false>(pr, v[2], v[6], w4), fs<false>(pr, v[3], v[7], w3);
        // Stage 1 reduces both outputs of (0,2) and the sum of (1,3), while rows 4 to 7 stay
        // plain. butterfly2_tw_x2 runs stage 2.
        fo<true, true>(pr, v[0], v[2]), fs<true>(pr, v[1], v[3], w4);
        fo<false, false>(pr, v[4], v[6]), fs<false>(pr, v[5], v[7], w4);
      });
      // Rows 0..3 get their last level with records rec + 0..3 and are packed before rows 4..7 are
      // touched.
      for (int k = 0; k < 8; k += 4) {
        butterfly2_tw_x2(pr, r.x + k, rec + k, nv);
        for (int j = k; j < k + 4; j++) B::pack(pr, r.x[j], packed + j * ps * pb, nv);
      }
      return;
    }
    const u32_t tt = g / 2, v = g - tt;
    // The row offset i also serves as the column, because L = g makes the column step 2^(L-g)
    // equal to 1.
    for (u64_t i = 0; i < ((u64_t)1 << v); i++) fwd_radix_split(b, tt, s << v, work + i * s * rd, g, i);
    // Group n holds the contiguous rows from n*2^v and the matching records rec + n*2^v.
    for (u64_t n = 0; n < ((u64_t)1 << tt); n++)
      fwd_block_inner(t, b, v, work + (n << v) * s * rd, s, packed + (n << v) * ps * pb, ps, rec + (n << v));
  }

  static void fwd_block(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c,
                        const VST_TwiddleState* st) {
    // A block deeper than max_depth stops in assertion_failure before any row is touched.
    if (row > t->max_depth) assertion_failure("Invalid Function Parameters:", "", "");
    const u64_t pb = packed_bytes(t);
    // Each of the t->f primes runs the whole block through the same work rows, overwriting them in
    // turn. pk is the prime's run inside each packed row.
    for (u32_t i = 0; i < t->f; i++) {
      const VST_PrimeBlock* b = t->prime_block(i);
      const u64_t rd = row_doubles(b);
      u8_t* pk = packed + i * run_bytes(t);
      VST_TwiddleRecord* rec = records(st, i);
      // Up to 8 rows form one leaf: work rows are contiguous (stride 1) and packed rows lie c*pb
      // bytes apart.
      if (row <= 3) {
        // the whole block: unpack, then the inner part (which packs)
        Rows r(b, work, 1, 1 << row);
        for (int k = 0; k < (1 << row); k++)
          B::unpack(pk + k * c * pb, r.x[k], b->row_vectors, k + 1 < (1 << row) ? pk + (k + 1) * c * pb : nullptr);
        fwd_block_inner(t, b, row, work, 1, pk, c, rec);
        continue;
      }
      // For row = 6, h = 3 and d = 3: 8 outer calls on rows j, j+8, ..., then 8 inner calls on
      // groups of 8 contiguous rows using records rec + 8k.
      const u32_t h = row / 2, d = row - h;
      // Outer call j unpacks rows j, j + 2^d, ... at packed stride c << d and runs the first h
      // levels at table level row, column j.
      for (u64_t j = 0; j < ((u64_t)1 << d); j++)
        fwd_block_outer(t, b, h, work + j * rd, (u64_t)1 << d, pk + j * c * pb, c << d, row, j);
      // The inner calls run the last d levels, fuse the final level with the records, and pack the
      // rows.
      for (u64_t k = 0; k < ((u64_t)1 << h); k++)
        fwd_block_inner(t, b, d, work + (k << d) * rd, 1, pk + (k << d) * c * pb, c, rec + (k << d));
    }
  }

  // ---- inverse block parts ----
  static void inv_block_inner(const VST_TableEntry* t, const VST_PrimeBlock* b, u32_t g, double* work, u64_t s,
                              const u8_t* packed, u64_t ps, VST_TwiddleRecord* rec) {
    const u64_t nv = b->row_vectors, rd = row_doubles(b), pb = packed_bytes(t);
    const P pr = B::prime(b);
    // The inner part unpacks 4 rows at a time and fuses the first inverse level with the records
    // before it unpacks the next 4.
    if (g == 2 || g == 3) {
      const int n = 1 << g;
      Rows r(b, work, s, n);
      for (int k = 0; k < n; k += 4) {
        for (int j = k; j < k + 4; j++)
          B::unpack(packed + j * ps * pb, r.x[j], nv, j + 1 < n ? packed + (j + 1) * ps * pb : nullptr);
        // For g = 2, the second level with iw(2,1) rides in the same trip; for g = 3, one fused
        // pass over all 8 rows follows.
        if (g == 2)
          pair_tw_x2<true>(pr, r.x + k, rec + k, nv, iw(b, 2, 1));
        else
          pair_tw_x2(pr, r.x + k, rec + k, nv);
      }
      if (g == 2) return;
      // The remaining pass runs stage 1 with w4 on the odd pairs, then stage 0 with entries 1, 2
      // and 3. Rows 0, 2 and 4 are reduced between the two stages.
      const V w1 = iw(b, 3, 1), w4 = iw(b, 3, 2), w3 = iw(b, 3, 3);
      fused<8>(r, nv, [=](V* v) {
        io<false, false>(pr, v[0], v[2]);
        v[0] = O::reduce(v[0], pr), v[2] = O::reduce(v[2], pr);
        is<false>(pr, v[1], v[3], w4);
        io<false, false>(pr, v[4], v[6]);
        v[4] = O::reduce(v[4], pr);
        is<false>(pr, v[5], v[7], w4);
        io<false, false>(pr, v[0], v[4]);
        is<false>(pr, v[1], v[5], w1), is<false>(pr, v[2], v[6], w4), is<false>(pr, v[3], v[7], w3);
      });
      return;
    }
    // This mirrors fwd_block_inner: the contiguous groups unpack first with records rec + n*2^v,
    // then the tt strided levels run at table level g, column i.
    const u32_t tt = g / 2, v = g - tt;
    for (u64_t n = 0; n < ((u64_t)1 << tt); n++)
      inv_block_inner(t, b, v, work + (n << v) * s * rd, s, packed + (n << v) * ps * pb, ps, rec + (n << v));
    for (u64_t i = 0; i < ((u64_t)1 << v); i++) inv_radix_split(b, tt, s << v, work + i * s * rd, g, i);
  }

  static void inv_block_outer(const VST_TableEntry* t, const VST_PrimeBlock* b, u32_t g, double* work, u64_t s,
                              u8_t* packed, u64_t ps, u32_t L, u64_t col) {
    const u64_t nv = b->row_vectors, rd = row_doubles(b), pb = packed_bytes(t);
    const P pr = B::prime(b);
    // The rows are already in work from inv_block_inner, so this leaf only runs the last inverse
    // levels and packs.
    if (g <= 3) {
      const int n = 1 << g;
      Rows r(b, work, s, n);
      if (g == 2) {
        if (col == 0) {
          const V w = iw(b, L, (u64_t)1 << (L - 2));
          fused<4>(r, nv, [=](V* v) {
            io<false, false>(pr, v[0], v[1]), io<false, false>(pr, v[2], v[3]);
            // Column 0 reduces both inputs of (0,2) and the x input of (1,3).
            io<true, true>(pr, v[0], v[2]), is<true>(pr, v[1], v[3], w);
          });
        } else {
          const V w = iw(b, L - 1, col), w0 = iw(b, L, col), w1 = iw(b, L, col + ((u64_t)1 << (L - 2)));
          fused<4>(r, nv, [=](V* v) {
            is<false>(pr, v[0], v[1], w), is<false>(pr, v[2], v[3], w);
            is<false>(pr, v[0], v[2], w0), is<false>(pr, v[1], v[3], w1);
          });
        }
      } else if (col == 0) {
        // At column 0 the stage-1 inputs are reduced; with col > 0, reduce0 false leaves row 0
        // unreduced as well.
        inv_r8_body(pr, b, r, L, nv, true);
      } else {
        inv_r8_tw_body(pr, b, r, L, col, nv, false);
      }
      // pack reduces every value, so the unreduced outputs above leave reduced.
      for (int k = 0; k < n; k++) B::pack(pr, r.x[k], packed + k * ps * pb, nv);
      return;
    }
    // This mirrors fwd_block_outer. For g = 5: 4 contiguous splits of 8 rows, then 8 strided calls
    // of 4 rows whose leaves pack.
    const u32_t e = g / 2, u = g - e;
    for (u64_t i = 0; i < ((u64_t)1 << e); i++) inv_radix_split(b, u, s, work + (i << u) * s * rd, L - e, col);
    for (u64_t i = 0; i < ((u64_t)1 << u); i++)
      inv_block_outer(t, b, e, work + i * s * rd, s << u, packed + i * ps * pb, ps << u, L, col + (i << (L - g)));
  }

  static void inv_block(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c,
                        const VST_TwiddleState* st) {
    if (row > t->max_depth) assertion_failure("Invalid Function Parameters:", "", "");
    const u64_t pb = packed_bytes(t);
    for (u32_t i = 0; i < t->f; i++) {
      const VST_PrimeBlock* b = t->prime_block(i);
      const u64_t rd = row_doubles(b);
      u8_t* pk = packed + i * run_bytes(t);
      VST_TwiddleRecord* rec = records(st, i);
      if (row <= 3) {
        // Up to 8 rows run entirely in inv_block_inner; row k is then packed to pk + k*c*pb.
        inv_block_inner(t, b, row, work, 1, pk, c, rec);
        const P pr = B::prime(b);
        for (int k = 0; k < (1 << row); k++) B::pack(pr, work + k * rd, pk + k * c * pb, b->row_vectors);
        continue;
      }
      // For row = 5, h = 2 and l = 3: 4 inner calls on groups of 8 rows, then 8 outer calls on
      // rows k, k+8, k+16, k+24.
      const u32_t h = row / 2, l = row - h;
      for (u64_t j = 0; j < ((u64_t)1 << h); j++)
        inv_block_inner(t, b, l, work + (j << l) * rd, 1, pk + (j << l) * c * pb, c, rec + (j << l));
      // Outer call k runs the inverse of the first h forward levels at table level row, column k,
      // and packs with stride c << l.
      for (u64_t k = 0; k < ((u64_t)1 << l); k++)
        inv_block_outer(t, b, h, work + k * rd, (u64_t)1 << l, pk + k * c * pb, c << l, row, k);
    }
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
