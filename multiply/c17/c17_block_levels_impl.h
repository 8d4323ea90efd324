// The block kernels of the 48-bit NTT over packed rows, written once over a
// lane policy O: the outer row levels of a transform, a column of 2^L
// transform rows at a time (rows data + k*stride), for every prime.
//
// Forward: a 2^L-point decimation in frequency down the column (natural in,
// bit-reversed out) by the power-of-two roots, then row position k times its
// twiddle record k (c17_twiddles.h): lane l of vector v times running[l] *
// step^v, the running twiddles left advanced by step^(R/4) for the next
// column. Inverse: the records' twiddles first, then the decimation in time
// (bit-reversed in, natural out) by the inverse roots. Two levels a sweep
// where they pair up. Forward lanes stay within 2p, inverse within 4p (the
// first row of every sweep reduced); rows go back canonical and packed.
#pragma once
#include "multiply/c17/c17_crt_impl.h"
#include "multiply/c17/c17_input_kernels_impl.h"
#include "multiply/c17/c17_table_kernels_impl.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_table_impl {

template <class O>
struct BlockLevels {
  using V = typename O::V;
  using F = typename O::F;
  using K = typename O::K;

  static F broadcast(const C17_ScalarPair& s) {
    C17_VectorPair p;
    for (int l = 0; l < 4; l++) p.w[l] = s.w, p.c[l] = s.c;
    return O::factor(p);
  }
  // Every row of the scratch (rows rw words apart) times its twiddle record,
  // the running twiddles advanced and stored back.
  static F step_of(const C17_TwiddleRecord& rec) {
    C17_VectorPair st;
    for (int l = 0; l < 4; l++) st.w[l] = rec.step[l], st.c[l] = rec.step_c[l];
    return O::factor(st);
  }
  // A row's running twiddle is a chain of dependent products, too slow to
  // keep the units busy alone: G rows advance side by side. The constants
  // are copied to the stack frame first: the row stores may alias anything
  // the caller handed in, which would reload them at every vector.
  template <int G>
  static void twiddle_rows(const C17_PrimeBlock* pb, u64_t* x, C17_TwiddleRecord* rec, const K& kk, u64_t rw) {
    const K k = kk;
    const u64_t c = pb->vectors;
    F step[G];
    typename O::T m[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) step[g] = step_of(rec[g]), m[g] = O::twiddle(O::load(rec[g].running));
    for (u64_t v = 0; v < 4 * c; v += 4) {
#pragma GCC unroll 4
      for (int g = 0; g < G; g++) {
        u64_t* p = x + g * rw + v;
        O::store(p, O::mul_twiddle(O::load(p), m[g], k));
        m[g] = O::advance_twiddle(m[g], step[g], k);
      }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; g++) O::store(rec[g].running, O::twiddle_canonical(m[g], k));
  }
  static void apply_twiddles(const C17_PrimeBlock* pb, u64_t* rows, u64_t n, C17_TwiddleRecord* rec, const K& k,
                             u64_t rw) {
    u64_t r = 0;
    for (; r + 4 <= n; r += 4) twiddle_rows<4>(pb, rows + r * rw, rec + r, k, rw);
    for (; r < n; r++) twiddle_rows<1>(pb, rows + r * rw, rec + r, k, rw);
  }
  // A whole 2^L-row decimation in frequency.
  static void dif(const C17_PrimeBlock* pb, u32_t L, u64_t* rows, const K& k, u64_t rw) {
    dif_at(pb, L, rows, k, rw, L, 0);
  }
  // The first L levels of a 2^b-row decimation in frequency on its rows
  // col + t*2^(b-L) (t < 2^L, rows rw words apart): the level of pair
  // distance h has the roots of level b - L + log2(2h), entry col + (t mod
  // h)*2^(b-L). Levels len and len - 1 in one sweep (radix 4), or the last
  // level alone.
  static void dif_at(const C17_PrimeBlock* pb, u32_t L, u64_t* rows, const K& k, u64_t rw, u32_t b, u64_t col) {
    const u64_t c = pb->vectors, n = (u64_t)1 << L;
    const u32_t off = b - L;
    u32_t len = L;
    for (; len >= 2; len -= 2) {
      const u64_t Q = (u64_t)1 << (len - 2);
      const C17_ScalarPair *T = pb->fwd_pow2_tables[len + off], *T1 = pb->fwd_pow2_tables[len + off - 1];
      for (u64_t s = 0; s < n; s += 4 * Q)
        for (u64_t j = 0; j < Q; j++) {
          const u64_t e = col + (j << off);
          const F w0 = broadcast(T[e]), w1 = broadcast(T[e + (Q << off)]), w2 = broadcast(T1[e]);
          u64_t *r0 = rows + (s + j) * rw, *r1 = r0 + Q * rw, *r2 = r1 + Q * rw, *r3 = r2 + Q * rw;
          for (u64_t v = 0; v < 4 * c; v += 4) {
            const V x0 = O::load(r0 + v), x1 = O::load(r1 + v), x2 = O::load(r2 + v), x3 = O::load(r3 + v);
            const V u0 = O::add(x0, x2), u1 = O::add(x1, x3);
            const V P = O::mulmod(O::sub(x0, x2), w0, k), R = O::mulmod(O::sub(x1, x3), w1, k);
            O::store(r0 + v, O::reduce(O::add(u0, u1), k));
            O::store(r1 + v, O::mulmod(O::sub(u0, u1), w2, k));
            O::store(r2 + v, O::add(P, R));
            O::store(r3 + v, O::mulmod(O::sub(P, R), w2, k));
          }
        }
    }
    if (len == 1) {
      const F w = broadcast(pb->fwd_pow2_tables[1 + off][col]);
      for (u64_t s = 0; s < n; s += 2) {
        u64_t *a = rows + s * rw, *b = a + rw;
        for (u64_t v = 0; v < 4 * c; v += 4) {
          const V x = O::load(a + v), y = O::load(b + v);
          O::store(a + v, O::reduce(O::add(x, y), k));
          O::store(b + v, O::mulmod(O::sub(x, y), w, k));
        }
      }
    }
  }
  static void dit(const C17_PrimeBlock* pb, u32_t L, u64_t* rows, const K& k, u64_t rw) {
    dit_at(pb, L, rows, k, rw, L, 0);
  }
  // The mirror of dif_at: the last L levels of a 2^b-row decimation in time
  // on its outputs col + t*2^(b-L), by the inverse roots. Level 1 alone when
  // L is odd, then levels len - 1 and len in one sweep.
  static void dit_at(const C17_PrimeBlock* pb, u32_t L, u64_t* rows, const K& k, u64_t rw, u32_t b, u64_t col) {
    const u64_t c = pb->vectors, n = (u64_t)1 << L;
    const u32_t off = b - L;
    u32_t len = 1;
    if (L % 2 == 1) {
      const F w = broadcast(pb->inv_pow2_tables[1 + off][col]);
      for (u64_t s = 0; s < n; s += 2) {
        u64_t *a = rows + s * rw, *b = a + rw;
        for (u64_t v = 0; v < 4 * c; v += 4) {
          const V x = O::reduce(O::load(a + v), k), t = O::mulmod(O::load(b + v), w, k);
          O::store(a + v, O::add(x, t));
          O::store(b + v, O::sub(x, t));
        }
      }
      len = 2;
    }
    for (len++; len <= L; len += 2) {
      const u64_t Q = (u64_t)1 << (len - 2);
      const C17_ScalarPair *T = pb->inv_pow2_tables[len + off], *T1 = pb->inv_pow2_tables[len + off - 1];
      for (u64_t s = 0; s < n; s += 4 * Q)
        for (u64_t j = 0; j < Q; j++) {
          const u64_t e = col + (j << off);
          const F w0 = broadcast(T[e]), w1 = broadcast(T[e + (Q << off)]), w2 = broadcast(T1[e]);
          u64_t *r0 = rows + (s + j) * rw, *r1 = r0 + Q * rw, *r2 = r1 + Q * rw, *r3 = r2 + Q * rw;
          for (u64_t v = 0; v < 4 * c; v += 4) {
            const V t1 = O::mulmod(O::load(r1 + v), w2, k), t3 = O::mulmod(O::load(r3 + v), w2, k);
            const V y0 = O::reduce(O::load(r0 + v), k), x2 = O::load(r2 + v);
            const V a0 = O::add(y0, t1), a1 = O::sub(y0, t1);
            const V z0 = O::mulmod(O::add(x2, t3), w0, k), z1 = O::mulmod(O::sub(x2, t3), w1, k);
            O::store(r0 + v, O::add(a0, z0));
            O::store(r2 + v, O::sub(a0, z0));
            O::store(r1 + v, O::add(a1, z1));
            O::store(r3 + v, O::sub(a1, z1));
          }
        }
    }
  }
  template <bool forward>
  static void block(const C17_TableEntry* en, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                    const C17_TwiddleState* state) {
    const u64_t n = (u64_t)1 << L, trw = stride * 4 * en->packed_stride;
    for (u32_t j = 0; j < en->prime_count; j++) {
      const C17_PrimeBlock* pb = en->prime_blocks + j;
      const K k = O::constants(pb->constants);
      const u64_t rw = 4 * pb->padded_vectors;
      u64_t* y = data + 4 * j * en->packed_vectors;
      C17_TwiddleRecord* rec = state->records + ((u64_t)j << state->levels);
      for (u64_t r = 0; r < n; r++)
        InTable<O>::unpack_row_next(pb, y + r * trw, scratch + r * rw, r + 1 < n ? y + (r + 1) * trw : nullptr);
      if (forward) {
        dif(pb, L, scratch, k, rw);
        apply_twiddles(pb, scratch, n, rec, k, rw);
      } else {
        apply_twiddles(pb, scratch, n, rec, k, rw);
        dit(pb, L, scratch, k, rw);
      }
      for (u64_t r = 0; r < n; r++) InTable<O>::pack_row_nt(pb, scratch + r * rw, y + r * trw);
    }
    O::fence();
  }
  static void fwd_block(const C17_TableEntry* en, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                        const C17_TwiddleState* state) {
    block<true>(en, L, scratch, data, stride, state);
  }
  static void inv_block(const C17_TableEntry* en, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                        const C17_TwiddleState* state) {
    block<false>(en, L, scratch, data, stride, state);
  }
};

template <class O, class D>
constexpr C17_TableKernels table_kernel_table(const char* name) {
  using T = InTable<O>;
  using B = BlockLevels<O>;
  return {name,
          &T::forward_in_table,
          &T::inverse_fsqr_in_table,
          &T::inverse_fmul_in_table,
          &T::fwd_in_scratch,
          &T::inv_in_scratch,
          &T::unpack_row,
          &T::pack_row,
          &T::fwd_row_output,
          &B::fwd_block,
          &B::inv_block,
          &c17_input_impl::reduce_row<O>,
          &c17_crt_impl::scale_row<O>,
          {&c17_crt_impl::crt<D, 4>, &c17_crt_impl::crt<D, 5>, &c17_crt_impl::crt<D, 6>, &c17_crt_impl::crt<D, 7>,
           &c17_crt_impl::crt<D, 8>, &c17_crt_impl::crt<D, 9>}};
}

}  // namespace c17_table_impl
TARNEX_ISA_END
}  // namespace kzp
