// The table-resident passes: the lowest levels across rows, whose twiddles the
// vector level tables hold (twiddle row r of the table of order s + j gives
// point c the factor w^(rR + c)), fused with unpacking, the row kernels and
// packing. Forward: decimation in frequency from the top level down; inverse:
// decimation in time. The pass orders and the reduced sums are those that keep
// every value inside the bounds of the exact product.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_impl_common.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

template <class O>
struct TablePasses : Passes<O> {
  using B = Passes<O>;
  using P = typename O::Prime;

  // Twiddle row r of the forward / inverse vector table of order j.
  static const double* ftw(const VST_PrimeBlock* b, u32_t j, u64_t r) { return b->fwd_vector(j) + r * b->row_points; }
  static const double* itw(const VST_PrimeBlock* b, u32_t j, u64_t r) { return b->inv_vector(j) + r * b->row_points; }

  // Finishing a forward row: the row kernel, then reduce and pack.
  template <bool NT = true>
  static void finish(const VST_PrimeBlock* b, const P& pr, double* row, u8_t* packed) {
    b->forward_kernel()(b, row);
    B::template pack<NT>(pr, row, packed, b->row_vectors);
  }

  // VST_fwd_rows_r4 / _r8: levels d (.. d - 2) across scratch rows of one prime.
  static void fwd_rows_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b);
    const u32_t L = b->row_shift + d;
    double* x[4];
    for (int t = 0; t < 4; t++) x[t] = rows + t * rs;
    B::template fwd_tw<false>(pr, x[0], x[2], ftw(b, L, e), nv);
    B::template fwd_tw<false>(pr, x[1], x[3], ftw(b, L, e + ((u64_t)1 << (d - 2))), nv);
    B::template fwd_tw<true>(pr, x[0], x[1], ftw(b, L - 1, e), nv);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, L - 1, e), nv);
  }
  static void fwd_rows_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b), u = (u64_t)1 << (d - 3);
    const u32_t L = b->row_shift + d;
    double* x[8];
    for (int t = 0; t < 8; t++) x[t] = rows + t * rs;
    for (int t = 0; t < 4; t++) B::template fwd_tw<false>(pr, x[t], x[t + 4], ftw(b, L, e + t * u), nv);
    B::template fwd_tw<true>(pr, x[0], x[2], ftw(b, L - 1, e), nv);
    B::template fwd_tw<true>(pr, x[1], x[3], ftw(b, L - 1, e + u), nv);
    B::template fwd_tw<false>(pr, x[0], x[1], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[4], x[6], ftw(b, L - 1, e), nv);
    B::template fwd_tw<false>(pr, x[5], x[7], ftw(b, L - 1, e + u), nv);
    B::template fwd_tw<true>(pr, x[4], x[5], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[6], x[7], ftw(b, L - 2, e), nv);
  }

  // VST_fwd_cols_r8 and its radix-4 twin: the top levels of a 2^d-row group on one
  // column, the rows unpacked from packed rows packed_stride packed rows apart.
  static void fwd_cols_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t row_stride,
                          const u8_t* packed, u64_t packed_stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_stride * row_doubles(b), ps = packed_stride * packed_bytes(t);
    const u32_t L = b->row_shift + d;
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = rows + k * rs;
    B::unpack(packed, x[0], nv, packed + 2 * ps);
    B::unpack(packed + 2 * ps, x[2], nv, packed + ps);
    B::template fwd_tw<false>(pr, x[0], x[2], ftw(b, L, e), nv);
    B::unpack(packed + ps, x[1], nv, packed + 3 * ps);
    B::unpack(packed + 3 * ps, x[3], nv);
    B::template fwd_tw<false>(pr, x[1], x[3], ftw(b, L, e + ((u64_t)1 << (d - 2))), nv);
    B::template fwd_tw<false>(pr, x[0], x[1], ftw(b, L - 1, e), nv);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, L - 1, e), nv);
  }
  static void fwd_cols_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t row_stride,
                          const u8_t* packed, u64_t packed_stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_stride * row_doubles(b), ps = packed_stride * packed_bytes(t);
    const u64_t u = (u64_t)1 << (d - 3);
    const u32_t L = b->row_shift + d;
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = rows + k * rs;
    static const int order[5] = {0, 2, 1, 3, -1};
    for (int o = 0; o < 4; o++) {
      const int i = order[o], nx = order[o + 1];
      B::unpack(packed + i * ps, x[i], nv, packed + (i + 4) * ps);
      B::unpack(packed + (i + 4) * ps, x[i + 4], nv, nx >= 0 ? packed + nx * ps : nullptr);
      B::template fwd_tw<false>(pr, x[i], x[i + 4], ftw(b, L, e + i * u), nv);
    }
    B::template fwd_tw<false>(pr, x[1], x[3], ftw(b, L - 1, e + u), nv);
    B::template fwd_tw<false>(pr, x[0], x[2], ftw(b, L - 1, e), nv);
    B::template fwd_tw<true>(pr, x[0], x[1], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[4], x[6], ftw(b, L - 1, e), nv);
    B::template fwd_tw<false>(pr, x[5], x[7], ftw(b, L - 1, e + u), nv);
    B::template fwd_tw<true>(pr, x[4], x[5], ftw(b, L - 2, e), nv);
    B::template fwd_tw<false>(pr, x[6], x[7], ftw(b, L - 2, e), nv);
  }

  // The last two forward levels of four consecutive rows x[0..3] of a group
  // whose levels above are done; fin(k) finishes row k as soon as its last
  // butterfly is done.
  template <class Fin>
  static void fwd_last_r4(const VST_PrimeBlock* b, const P& pr, double* const* x, Fin&& fin) {
    const u64_t nv = b->row_vectors;
    const u32_t s = b->row_shift;
    B::template fwd_tw<false>(pr, x[0], x[2], ftw(b, s + 2, 0), nv);
    B::template fwd_tw<false>(pr, x[1], x[3], ftw(b, s + 2, 1), nv);
    B::template fwd_tw<true>(pr, x[0], x[1], ftw(b, s + 1, 0), nv);
    fin(0), fin(1);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, s + 1, 0), nv);
    fin(2), fin(3);
  }

  // The last three forward levels of eight consecutive rows, as fwd_last_r4.
  template <class Fin>
  static void fwd_last_r8(const VST_PrimeBlock* b, const P& pr, double* const* x, Fin&& fin) {
    const u64_t nv = b->row_vectors;
    const u32_t s = b->row_shift;
    B::template fwd_tw<false>(pr, x[0], x[4], ftw(b, s + 3, 0), nv);
    B::template fwd_tw<false>(pr, x[2], x[6], ftw(b, s + 3, 2), nv);
    B::template fwd_tw<true>(pr, x[0], x[2], ftw(b, s + 2, 0), nv);
    B::template fwd_tw<false>(pr, x[1], x[5], ftw(b, s + 3, 1), nv);
    B::template fwd_tw<false>(pr, x[3], x[7], ftw(b, s + 3, 3), nv);
    B::template fwd_tw<true>(pr, x[1], x[3], ftw(b, s + 2, 1), nv);
    B::template fwd_tw<false>(pr, x[0], x[1], ftw(b, s + 1, 0), nv);
    fin(0), fin(1);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, s + 1, 0), nv);
    fin(2), fin(3);
    fwd_last_r4(b, pr, x + 4, [&](int k) { fin(k + 4); });
  }

  // VST_fwd_pack_r8 and its radix-4 twin: the last levels of consecutive scratch
  // rows, each finished row through the row kernel into its packed row
  // (NT false: ordinary stores, VST_Kernels::fwd_pack_cached).
  template <bool NT = true>
  static void fwd_pack_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u8_t* packed) {
    const P pr = B::prime(b);
    const u64_t rs = row_doubles(b), ps = packed_bytes(t);
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = rows + k * rs;
    fwd_last_r4(b, pr, x, [&](int k) { finish<NT>(b, pr, x[k], packed + k * ps); });
  }
  template <bool NT = true>
  static void fwd_pack_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u8_t* packed) {
    const P pr = B::prime(b);
    const u64_t rs = row_doubles(b), ps = packed_bytes(t);
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = rows + k * rs;
    fwd_last_r8(b, pr, x, [&](int k) { finish<NT>(b, pr, x[k], packed + k * ps); });
  }

  // The frame of the whole-table passes over a block of R packed rows: prime
  // after prime, the prime's R rows are scratch rows 0 .. R - 1 (the spare row R
  // takes a second operand's unpacked rows); body(b, pr, x, spare, J).
  template <int R, class Body>
  static void table_primes(const VST_TableEntry* t, double* scratch, Body&& body) {
    for (u32_t J = 0; J < t->f; J++) {
      const VST_PrimeBlock* b = t->prime_block(J);
      const P pr = B::prime(b);
      const u64_t rs = row_doubles(b);
      double* x[R];
      for (int k = 0; k < R; k++) x[k] = scratch + k * rs;
      body(b, pr, x, scratch + R * rs, J);
    }
  }

  // The forward levels of a whole-table pass on one prime: packed rows pk (the
  // prime's run of the block's first row) unpacked into x, every level down to
  // the row kernels, fin(k) finishing row k as soon as its last level is done.
  // next_prime: the next prime's run, prefetched while the last rows unpack.
  template <class Fin>
  static void fwd_table_levels_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, const P& pr, double* const* x,
                                  const u8_t* pk, const u8_t* next_prime, Fin&& fin) {
    const u64_t ps = packed_bytes(t), nv = b->row_vectors;
    const u32_t s = b->row_shift;
    B::unpack(pk, x[0], nv, pk + 2 * ps);
    B::unpack(pk + 2 * ps, x[2], nv, pk + ps);
    B::template fwd_tw<false>(pr, x[0], x[2], ftw(b, s + 2, 0), nv);
    B::unpack(pk + ps, x[1], nv, pk + 3 * ps);
    B::unpack(pk + 3 * ps, x[3], nv, next_prime);
    B::template fwd_tw<false>(pr, x[1], x[3], ftw(b, s + 2, 1), nv);
    B::template fwd_tw<false>(pr, x[0], x[1], ftw(b, s + 1, 0), nv);
    fin(0), fin(1);
    B::template fwd_tw<false>(pr, x[2], x[3], ftw(b, s + 1, 0), nv);
    fin(2), fin(3);
  }
  template <class Fin>
  static void fwd_table_levels_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, const P& pr, double* const* x,
                                  const u8_t* pk, const u8_t* next_prime, Fin&& fin) {
    const u64_t ps = packed_bytes(t), nv = b->row_vectors;
    const u32_t s = b->row_shift;
    for (int k = 0; k < 4; k++) {
      B::unpack(pk + k * ps, x[k], nv, pk + (k + 4) * ps);
      B::unpack(pk + (k + 4) * ps, x[k + 4], nv, k < 3 ? pk + (k + 1) * ps : next_prime);
      B::template fwd_tw<false>(pr, x[k], x[k + 4], ftw(b, s + 3, k), nv);
    }
    fwd_last_r4(b, pr, x, fin);
    fwd_last_r4(b, pr, x + 4, [&](int k) { fin(k + 4); });
  }
  template <int R, class Fin>
  static void fwd_table_levels(const VST_TableEntry* t, const VST_PrimeBlock* b, const P& pr, double* const* x,
                               const u8_t* pk, const u8_t* next_prime, Fin&& fin) {
    if constexpr (R == 4)
      fwd_table_levels_r4(t, b, pr, x, pk, next_prime, fin);
    else
      fwd_table_levels_r8(t, b, pr, x, pk, next_prime, fin);
  }
  // The next prime's run after run J of `base`, or null after the last prime.
  static const u8_t* next_run(const VST_TableEntry* t, const u8_t* base, u32_t J) {
    return J + 1 < t->f ? base + (J + 1) * run_bytes(t) : nullptr;
  }

  // VST_fwd_table_r4 / _r8: the whole table-resident forward of a block of 4 or 8
  // packed rows, prime after prime through consecutive scratch rows.
  template <int R>
  static void fwd_table(const VST_TableEntry* t, double* scratch, u8_t* packed) {
    const u64_t ps = packed_bytes(t);
    table_primes<R>(t, scratch, [&](const VST_PrimeBlock* b, const P& pr, double* const* x, double*, u32_t J) {
      u8_t* pk = packed + J * run_bytes(t);
      fwd_table_levels<R>(t, b, pr, x, pk, next_run(t, packed, J), [&](int k) { finish(b, pr, x[k], pk + k * ps); });
    });
  }
  static void fwd_table_r4(const VST_TableEntry* t, double* scratch, u8_t* packed) { fwd_table<4>(t, scratch, packed); }
  static void fwd_table_r8(const VST_TableEntry* t, double* scratch, u8_t* packed) { fwd_table<8>(t, scratch, packed); }

  // ---- inverse ----

  // Unpack packed row j of the prime into scratch row j and square it.
  static void unpack_square(const VST_PrimeBlock* b, const u8_t* packed, double* row, const u8_t* next) {
    B::unpack(packed, row, b->row_vectors, next);
    b->square_kernel()(b, row);
  }
  static void unpack_multiply(const VST_PrimeBlock* b, const u8_t* first, const u8_t* second, double* row,
                              double* spare, const u8_t* next) {
    B::unpack(first, row, b->row_vectors, second);
    B::unpack(second, spare, b->row_vectors, next);
    b->multiply_kernel()(b, row, spare);
  }

  // The upper inverse levels of an 8-row group after its rows went through the
  // square or multiply kernel and level 1 (rows consecutive in the scratch); the
  // pack hook runs on each row right after its last butterfly.
  template <class Pack>
  static void inv_group_r8(const VST_PrimeBlock* b, const P& pr, double* const* x, Pack&& pk) {
    const u64_t nv = b->row_vectors;
    const u32_t s = b->row_shift;
    B::template inv_tw<false>(pr, x[4], x[6], itw(b, s + 2, 0), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, s + 2, 0), nv);
    B::template inv_tw<false>(pr, x[0], x[4], itw(b, s + 3, 0), nv);
    pk(0), pk(4);
    B::template inv_tw<false>(pr, x[2], x[6], itw(b, s + 3, 2), nv);
    pk(2), pk(6);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, s + 2, 1), nv);
    B::template inv_tw<false>(pr, x[5], x[7], itw(b, s + 2, 1), nv);
    B::template inv_tw<false>(pr, x[1], x[5], itw(b, s + 3, 1), nv);
    pk(1), pk(5);
    B::template inv_tw<false>(pr, x[3], x[7], itw(b, s + 3, 3), nv);
    pk(3), pk(7);
  }

  // VST_sqr_rows_r8 and its radix-4 twin: unpack and square consecutive rows and
  // run the lowest inverse levels, leaving doubles in scratch rows.
  static void sqr_rows_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* data) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_doubles(b), ps = packed_bytes(t);
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = scratch + k * rs;
    for (int k = 0; k < 4; k += 2) {
      unpack_square(b, data + k * ps, x[k], data + (k + 1) * ps);
      unpack_square(b, data + (k + 1) * ps, x[k + 1], data + (k + 2) * ps);
      B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, b->row_shift + 1, 0), nv);
    }
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, b->row_shift + 2, 0), nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, b->row_shift + 2, 1), nv);
  }
  static void sqr_rows_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* data) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_doubles(b), ps = packed_bytes(t);
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = scratch + k * rs;
    for (int k = 0; k < 8; k += 2) {
      unpack_square(b, data + k * ps, x[k], data + (k + 1) * ps);
      unpack_square(b, data + (k + 1) * ps, x[k + 1], data + (k + 2) * ps);
      B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, b->row_shift + 1, 0), nv);
    }
    inv_group_r8(b, pr, x, [](int) {});
  }
  // VST_sqr_table_r4 / _r8: the whole table-resident square of 4 or 8 rows of all
  // primes, in place.
  static void sqr_table_r4(const VST_TableEntry* t, double* scratch, u8_t* data) {
    const u64_t ps = packed_bytes(t);
    for (u32_t J = 0; J < t->f; J++) {
      const VST_PrimeBlock* b = t->prime_block(J);
      u8_t* pk = data + J * run_bytes(t);
      sqr_rows_r4(t, b, scratch, pk);
      const P pr = B::prime(b);
      const u64_t rs = row_doubles(b);
      for (int k = 0; k < 4; k++) B::pack(pr, scratch + k * rs, pk + k * ps, b->row_vectors);
    }
  }
  static void sqr_table_r8(const VST_TableEntry* t, double* scratch, u8_t* data) {
    const u64_t ps = packed_bytes(t);
    for (u32_t J = 0; J < t->f; J++) {
      const VST_PrimeBlock* b = t->prime_block(J);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors, rs = row_doubles(b);
      u8_t* pk = data + J * run_bytes(t);
      double* x[8];
      for (int k = 0; k < 8; k++) x[k] = scratch + k * rs;
      for (int k = 0; k < 8; k += 2) {
        unpack_square(b, pk + k * ps, x[k], pk + (k + 1) * ps);
        unpack_square(b, pk + (k + 1) * ps, x[k + 1], k < 6 ? pk + (k + 2) * ps : nullptr);
        B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, b->row_shift + 1, 0), nv);
      }
      inv_group_r8(b, pr, x, [&](int k) { B::pack(pr, x[k], pk + k * ps, nv); });
    }
  }

  // VST_inv_cols_r8 and its radix-4 twin: the top inverse levels of a 2^d-row
  // group on one column, each row packed after its last butterfly.
  static void inv_cols_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t stride, u8_t* packed,
                          u64_t packed_stride, u32_t d, u64_t c) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b), ps = packed_stride * packed_bytes(t);
    const u32_t L = b->row_shift + d;
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = rows + k * rs;
    B::template inv_tw<false>(pr, x[0], x[1], itw(b, L - 1, c), nv);
    B::template inv_tw<false>(pr, x[2], x[3], itw(b, L - 1, c), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, L, c), nv);
    B::pack(pr, x[0], packed, nv);
    B::pack(pr, x[2], packed + 2 * ps, nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, L, c + ((u64_t)1 << (d - 2))), nv);
    B::pack(pr, x[1], packed + ps, nv);
    B::pack(pr, x[3], packed + 3 * ps, nv);
  }
  static void inv_cols_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t stride, u8_t* packed,
                          u64_t packed_stride, u32_t d, u64_t c) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b), ps = packed_stride * packed_bytes(t);
    const u64_t u = (u64_t)1 << (d - 3);
    const u32_t L = b->row_shift + d;
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = rows + k * rs;
    for (int k = 0; k < 8; k += 2) B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, L - 2, c), nv);
    B::template inv_tw<false>(pr, x[4], x[6], itw(b, L - 1, c), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, L - 1, c), nv);
    B::template inv_tw<false>(pr, x[0], x[4], itw(b, L, c), nv);
    B::pack(pr, x[0], packed, nv);
    B::pack(pr, x[4], packed + 4 * ps, nv);
    B::template inv_tw<false>(pr, x[2], x[6], itw(b, L, c + 2 * u), nv);
    B::pack(pr, x[2], packed + 2 * ps, nv);
    B::pack(pr, x[6], packed + 6 * ps, nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, L - 1, c + u), nv);
    B::template inv_tw<false>(pr, x[5], x[7], itw(b, L - 1, c + u), nv);
    B::template inv_tw<false>(pr, x[1], x[5], itw(b, L, c + u), nv);
    B::pack(pr, x[1], packed + ps, nv);
    B::pack(pr, x[5], packed + 5 * ps, nv);
    B::template inv_tw<false>(pr, x[3], x[7], itw(b, L, c + 3 * u), nv);
    B::pack(pr, x[3], packed + 3 * ps, nv);
    B::pack(pr, x[7], packed + 7 * ps, nv);
  }

  // VST_inv_rows_r4 / _r8: inverse levels across scratch rows of one prime.
  static void inv_rows_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b);
    const u32_t L = b->row_shift + d;
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = rows + k * rs;
    B::template inv_tw<true>(pr, x[0], x[1], itw(b, L - 1, e), nv);
    B::template inv_tw<false>(pr, x[2], x[3], itw(b, L - 1, e), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, L, e), nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, L, e + ((u64_t)1 << (d - 2))), nv);
  }
  static void inv_rows_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = stride * row_doubles(b), u = (u64_t)1 << (d - 3);
    const u32_t L = b->row_shift + d;
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = rows + k * rs;
    B::template inv_tw<true>(pr, x[0], x[1], itw(b, L - 2, e), nv);
    B::template inv_tw<false>(pr, x[2], x[3], itw(b, L - 2, e), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, L - 1, e), nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, L - 1, e + u), nv);
    B::template inv_tw<false>(pr, x[4], x[5], itw(b, L - 2, e), nv);
    B::template inv_tw<false>(pr, x[6], x[7], itw(b, L - 2, e), nv);
    B::template inv_tw<false>(pr, x[4], x[6], itw(b, L - 1, e), nv);
    B::template inv_tw<false>(pr, x[5], x[7], itw(b, L - 1, e + u), nv);
    for (int k = 0; k < 4; k++) B::template inv_tw<false>(pr, x[k], x[k + 4], itw(b, L, e + k * u), nv);
  }

  // VST_mul_rows_r4 / _r8: unpack both operands row by row, multiply with the row
  // kernel (the second operand's row in the spare row after the group) and run the
  // lowest inverse levels; doubles left in the scratch rows.
  static void mul_rows_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* first,
                          const u8_t* second) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_doubles(b), ps = packed_bytes(t);
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = scratch + k * rs;
    double* spare = scratch + 4 * rs;
    const u32_t s = b->row_shift;
    for (int k = 0; k < 4; k++)
      unpack_multiply(b, first + k * ps, second + k * ps, x[k], spare, k < 3 ? first + (k + 1) * ps : nullptr);
    B::template inv_tw<true>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
    B::template inv_tw<false>(pr, x[2], x[3], itw(b, s + 1, 0), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, s + 2, 0), nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, s + 2, 1), nv);
  }
  static void mul_rows_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* first,
                          const u8_t* second) {
    const P pr = B::prime(b);
    const u64_t nv = b->row_vectors, rs = row_doubles(b), ps = packed_bytes(t);
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = scratch + k * rs;
    double* spare = scratch + 8 * rs;
    const u32_t s = b->row_shift;
    for (int k = 0; k < 8; k += 2) {
      unpack_multiply(b, first + k * ps, second + k * ps, x[k], spare, first + (k + 1) * ps);
      unpack_multiply(b, first + (k + 1) * ps, second + (k + 1) * ps, x[k + 1], spare,
                      k < 6 ? first + (k + 2) * ps : nullptr);
      if (k == 0)
        B::template inv_tw<true>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
      else
        B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, s + 1, 0), nv);
    }
    inv_group_r8(b, pr, x, [](int) {});
  }
  // The pointwise step of a product whose second operand goes through its last
  // forward levels in the scratch rows instead of its packed rows: the rows,
  // finished by the row kernel, reduced as packing and unpacking would leave
  // them, then squared (other null) or multiplied by the other operand's packed
  // row k (unpacked into spare) with the row kernel.
  static void finish_product(const VST_PrimeBlock* b, const P& pr, double* row, const u8_t* other, double* spare,
                             const u8_t* next) {
    b->forward_kernel()(b, row);
    B::reduce_row(pr, row, b->row_vectors);
    if (other == nullptr) {
      b->square_kernel()(b, row);
      return;
    }
    B::unpack(other, spare, b->row_vectors, next);
    b->multiply_kernel()(b, row, spare);
  }

  // The lowest inverse levels of a product's 4 or 8 rows after the pointwise
  // step (as VST_sqr_rows / VST_mul_rows).
  static void product_inv_r4(const VST_PrimeBlock* b, const P& pr, double* const* x, bool square) {
    const u64_t nv = b->row_vectors;
    const u32_t s = b->row_shift;
    if (square)
      B::template inv_tw<false>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
    else
      B::template inv_tw<true>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
    B::template inv_tw<false>(pr, x[2], x[3], itw(b, s + 1, 0), nv);
    B::template inv_tw<false>(pr, x[0], x[2], itw(b, s + 2, 0), nv);
    B::template inv_tw<false>(pr, x[1], x[3], itw(b, s + 2, 1), nv);
  }
  static void product_inv_r8(const VST_PrimeBlock* b, const P& pr, double* const* x, bool square) {
    const u64_t nv = b->row_vectors;
    const u32_t s = b->row_shift;
    for (int k = 0; k < 8; k += 2) {
      if (k == 0 && !square)
        B::template inv_tw<true>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
      else
        B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, s + 1, 0), nv);
    }
    inv_group_r8(b, pr, x, [](int) {});
  }

  // VST_fmul_rows_r4 / _r8: the last forward levels of consecutive scratch rows
  // (as VST_fwd_pack_r4 / _r8), the pointwise step and the lowest inverse
  // levels; doubles left in the scratch rows. other: the first operand's packed
  // rows (null: a square).
  static void fmul_rows_r4(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, double* spare,
                           const u8_t* other) {
    const P pr = B::prime(b);
    const u64_t rs = row_doubles(b), ps = packed_bytes(t);
    double* x[4];
    for (int k = 0; k < 4; k++) x[k] = rows + k * rs;
    const auto fin = [&](int k) {
      finish_product(b, pr, x[k], other ? other + k * ps : nullptr, spare,
                     other && k < 3 ? other + (k + 1) * ps : nullptr);
    };
    fwd_last_r4(b, pr, x, fin);
    product_inv_r4(b, pr, x, other == nullptr);
  }
  static void fmul_rows_r8(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, double* spare,
                           const u8_t* other) {
    const P pr = B::prime(b);
    const u64_t rs = row_doubles(b), ps = packed_bytes(t);
    double* x[8];
    for (int k = 0; k < 8; k++) x[k] = rows + k * rs;
    const auto fin = [&](int k) {
      finish_product(b, pr, x[k], other ? other + k * ps : nullptr, spare,
                     other && k < 7 ? other + (k + 1) * ps : nullptr);
    };
    fwd_last_r8(b, pr, x, fin);
    product_inv_r8(b, pr, x, other == nullptr);
  }
  // VST_fwd_keep_r4 / _r8: the last forward levels of consecutive scratch rows
  // (as VST_fwd_pack_r4 / _r8), each finished row left in place, reduced as
  // packing and unpacking would leave it. VST_fmul_kept_r4 / _r8: the same,
  // then fmul_rows' pointwise step and lowest inverse levels with the first
  // operand's rows as doubles (other: its consecutive scratch rows from
  // fwd_keep), the same bits.
  template <int R>
  static void keep_rows(const VST_PrimeBlock* b, double* rows, const double* other) {
    const P pr = B::prime(b);
    const u64_t rs = row_doubles(b), nv = b->row_vectors;
    double* x[R];
    for (int k = 0; k < R; k++) x[k] = rows + k * rs;
    const auto fin = [&](int k) {
      b->forward_kernel()(b, x[k]);
      B::reduce_row(pr, x[k], nv);
      if (other) b->multiply_kernel()(b, x[k], other + k * rs);
    };
    if constexpr (R == 4)
      fwd_last_r4(b, pr, x, fin);
    else
      fwd_last_r8(b, pr, x, fin);
    if (other == nullptr) return;
    if constexpr (R == 4)
      product_inv_r4(b, pr, x, false);
    else
      product_inv_r8(b, pr, x, false);
  }
  static void fwd_keep_r4(const VST_TableEntry*, const VST_PrimeBlock* b, double* rows) {
    keep_rows<4>(b, rows, nullptr);
  }
  static void fwd_keep_r8(const VST_TableEntry*, const VST_PrimeBlock* b, double* rows) {
    keep_rows<8>(b, rows, nullptr);
  }
  static void fmul_kept_r4(const VST_TableEntry*, const VST_PrimeBlock* b, double* rows, const double* other) {
    keep_rows<4>(b, rows, other);
  }
  static void fmul_kept_r8(const VST_TableEntry*, const VST_PrimeBlock* b, double* rows, const double* other) {
    keep_rows<8>(b, rows, other);
  }

  // VST_fmul_table_r4 / _r8: the whole table-resident forward of `source` (as
  // VST_fwd_table_r4 / _r8), the pointwise step with `other` (null: a square)
  // and the first inverse pass, into `out`, prime after prime.
  template <int R>
  static void fmul_table(const VST_TableEntry* t, double* scratch, u8_t* out, const u8_t* source, const u8_t* other) {
    const u64_t ps = packed_bytes(t);
    table_primes<R>(t, scratch, [&](const VST_PrimeBlock* b, const P& pr, double* const* x, double* spare, u32_t J) {
      const u8_t* ot = other ? other + J * run_bytes(t) : nullptr;
      fwd_table_levels<R>(t, b, pr, x, source + J * run_bytes(t), next_run(t, source, J), [&](int k) {
        finish_product(b, pr, x[k], ot ? ot + k * ps : nullptr, spare, ot && k < R - 1 ? ot + (k + 1) * ps : nullptr);
      });
      if constexpr (R == 4)
        product_inv_r4(b, pr, x, ot == nullptr);
      else
        product_inv_r8(b, pr, x, ot == nullptr);
      u8_t* a = out + J * run_bytes(t);
      for (int k = 0; k < R; k++) B::pack(pr, x[k], a + k * ps, b->row_vectors);
    });
  }
  static void fmul_table_r4(const VST_TableEntry* t, double* scratch, u8_t* out, const u8_t* source,
                            const u8_t* other) {
    fmul_table<4>(t, scratch, out, source, other);
  }
  static void fmul_table_r8(const VST_TableEntry* t, double* scratch, u8_t* out, const u8_t* source,
                            const u8_t* other) {
    fmul_table<8>(t, scratch, out, source, other);
  }

  // VST_pair_table_r4 / _r8: fwd_table of `first`, then fmul_table of `second`
  // with `first` as the other operand, into `first`, prime after prime; the
  // first operand's rows stay in scratch rows R + 1 .. 2R, reduced as packing
  // and unpacking would leave them, instead of making a trip through its
  // packed rows. The same bits as the two passes.
  template <int R>
  static void pair_table(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second) {
    const u64_t ps = packed_bytes(t), rb = run_bytes(t);
    table_primes<R>(t, scratch, [&](const VST_PrimeBlock* b, const P& pr, double* const* x, double* spare, u32_t J) {
      const u64_t nv = b->row_vectors, rs = row_doubles(b);
      double* y[R];
      for (int k = 0; k < R; k++) y[k] = spare + (k + 1) * rs;
      u8_t* a = first + J * rb;
      const u8_t* s = second + J * rb;
      fwd_table_levels<R>(t, b, pr, y, a, s, [&](int k) {
        b->forward_kernel()(b, y[k]);
        B::reduce_row(pr, y[k], nv);
      });
      fwd_table_levels<R>(t, b, pr, x, s, next_run(t, first, J), [&](int k) {
        b->forward_kernel()(b, x[k]);
        B::reduce_row(pr, x[k], nv);
        b->multiply_kernel()(b, x[k], y[k]);
      });
      if constexpr (R == 4)
        product_inv_r4(b, pr, x, false);
      else
        product_inv_r8(b, pr, x, false);
      for (int k = 0; k < R; k++) B::pack(pr, x[k], a + k * ps, nv);
    });
  }
  static void pair_table_r4(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second) {
    pair_table<4>(t, scratch, first, second);
  }
  static void pair_table_r8(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second) {
    pair_table<8>(t, scratch, first, second);
  }

  // VST_mul_table_r4 / _r8: the whole table-resident product, into the first
  // operand (every row of a prime unpacked before the first is overwritten).
  static void mul_table_r4(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second) {
    const u64_t ps = packed_bytes(t);
    for (u32_t J = 0; J < t->f; J++) {
      const VST_PrimeBlock* b = t->prime_block(J);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors, rs = row_doubles(b);
      u8_t* a = first + J * run_bytes(t);
      mul_rows_r4(t, b, scratch, a, second + J * run_bytes(t));
      for (int k = 0; k < 4; k++) B::pack(pr, scratch + k * rs, a + k * ps, nv);
    }
  }
  static void mul_table_r8(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second) {
    const u64_t ps = packed_bytes(t);
    for (u32_t J = 0; J < t->f; J++) {
      const VST_PrimeBlock* b = t->prime_block(J);
      const P pr = B::prime(b);
      const u64_t nv = b->row_vectors, rs = row_doubles(b);
      u8_t* a = first + J * run_bytes(t);
      const u8_t* bb = second + J * run_bytes(t);
      double* x[8];
      for (int k = 0; k < 8; k++) x[k] = scratch + k * rs;
      double* spare = scratch + 8 * rs;
      const u32_t s = b->row_shift;
      for (int k = 0; k < 8; k += 2) {
        unpack_multiply(b, a + k * ps, bb + k * ps, x[k], spare, a + (k + 1) * ps);
        unpack_multiply(b, a + (k + 1) * ps, bb + (k + 1) * ps, x[k + 1], spare, k < 6 ? a + (k + 2) * ps : nullptr);
        if (k == 0)
          B::template inv_tw<true>(pr, x[0], x[1], itw(b, s + 1, 0), nv);
        else
          B::template inv_tw<false>(pr, x[k], x[k + 1], itw(b, s + 1, 0), nv);
      }
      inv_group_r8(b, pr, x, [&](int k) { B::pack(pr, x[k], a + k * ps, nv); });
    }
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
