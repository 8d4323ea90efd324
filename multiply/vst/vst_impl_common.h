// What the VST kernel templates share: row addressing, the butterfly passes over
// whole row pairs, and the moves between packed rows and prime rows. Internal to
// the kernel instances (vst_kernels.cpp, vst_kernels_avx2.cpp); O is the lane
// operations type.
//
// A forward butterfly (x, y) -> (x + y, (x - y)*w); an inverse one
// (x, y) -> (x + w*y, x - w*y). Products are the exact modular product, sums and
// differences plain unless a pass reduces them.
#pragma once
#include "platform/isa.h"
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace kzp::vst_impl {
TARNEX_ISA_BEGIN

// Doubles of a prime row of a block (V + 1 vectors).
inline u64_t row_doubles(const VST_PrimeBlock* b) { return b->row_stride * 4; }
// Bytes of a packed row of all primes, and of one prime's run.
inline u64_t packed_bytes(const VST_TableEntry* t) { return t->packed_row_bytes; }
inline u64_t run_bytes(const VST_TableEntry* t) { return t->row_vectors * 24; }

template <class O>
struct Passes {
  using V = typename O::V;
  using P = typename O::Prime;

  static P prime(const VST_PrimeBlock* b) { return O::prime(b->p, b->h); }

  // Forward butterflies of nv vectors: twiddles per vector from tw, one
  // broadcast twiddle, or none (twiddle 1). RS/RD: reduce the sum / difference.
  template <bool RS>
  static void fwd_tw(const P& pr, double* x, double* y, const double* tw, u64_t nv) {
#pragma GCC unroll 4
    for (u64_t i = 0; i < nv; i++) {
      const V a = O::load(x + 4 * i), b = O::load(y + 4 * i);
      V s = O::add(a, b);
      if (RS) s = O::reduce(s, pr);
      const V d = O::mulmod(O::sub(a, b), O::load(tw + 4 * i), pr);
      O::store(x + 4 * i, s), O::store(y + 4 * i, d);
    }
  }
  template <bool RS>
  static void fwd_sc(const P& pr, double* x, double* y, const V& w, u64_t nv) {
#pragma GCC unroll 4
    for (u64_t i = 0; i < nv; i++) {
      const V a = O::load(x + 4 * i), b = O::load(y + 4 * i);
      V s = O::add(a, b);
      if (RS) s = O::reduce(s, pr);
      const V d = O::mulmod(O::sub(a, b), w, pr);
      O::store(x + 4 * i, s), O::store(y + 4 * i, d);
    }
  }
  template <bool RS, bool RD>
  static void fwd_one(const P& pr, double* x, double* y, u64_t nv) {
    for (u64_t i = 0; i < nv; i++) {
      const V a = O::load(x + 4 * i), b = O::load(y + 4 * i);
      V s = O::add(a, b), d = O::sub(a, b);
      if (RS) s = O::reduce(s, pr);
      if (RD) d = O::reduce(d, pr);
      O::store(x + 4 * i, s), O::store(y + 4 * i, d);
    }
  }
  // Inverse butterflies; RX: reduce x before the butterfly.
  template <bool RX>
  static void inv_tw(const P& pr, double* x, double* y, const double* tw, u64_t nv) {
#pragma GCC unroll 4
    for (u64_t i = 0; i < nv; i++) {
      V a = O::load(x + 4 * i);
      if (RX) a = O::reduce(a, pr);
      const V r = O::mulmod(O::load(y + 4 * i), O::load(tw + 4 * i), pr);
      O::store(x + 4 * i, O::add(a, r)), O::store(y + 4 * i, O::sub(a, r));
    }
  }
  template <bool RX>
  static void inv_sc(const P& pr, double* x, double* y, const V& w, u64_t nv) {
#pragma GCC unroll 4
    for (u64_t i = 0; i < nv; i++) {
      V a = O::load(x + 4 * i);
      if (RX) a = O::reduce(a, pr);
      const V r = O::mulmod(O::load(y + 4 * i), w, pr);
      O::store(x + 4 * i, O::add(a, r)), O::store(y + 4 * i, O::sub(a, r));
    }
  }
  template <bool RX, bool RY>
  static void inv_one(const P& pr, double* x, double* y, u64_t nv) {
    for (u64_t i = 0; i < nv; i++) {
      V a = O::load(x + 4 * i), b = O::load(y + 4 * i);
      if (RX) a = O::reduce(a, pr);
      if (RY) b = O::reduce(b, pr);
      O::store(x + 4 * i, O::add(a, b)), O::store(y + 4 * i, O::sub(a, b));
    }
  }
  // Every vector of a row times one broadcast factor.
  static void scale_row(const P& pr, double* x, const V& w, u64_t nv) {
    for (u64_t i = 0; i < nv; i++) O::store(x + 4 * i, O::mulmod(O::load(x + 4 * i), w, pr));
  }
  static void reduce_row(const P& pr, double* x, u64_t nv) {
    for (u64_t i = 0; i < nv; i++) O::store(x + 4 * i, O::reduce(O::load(x + 4 * i), pr));
  }

  // A packed run of nv vectors (24 bytes a vector: nv/4 blocks of 16 residues,
  // and a block of 8 when nv = 4n + 2) into a prime row, and back (every value
  // reduced first; streaming stores, or ordinary ones with NT false).
  // next: the packed run unpacked after this one (or null), fetched meanwhile.
  static void unpack(const u8_t* packed, double* row, u64_t nv, const u8_t* next = nullptr) {
    u64_t i = 0;
    for (; i + 4 <= nv; i += 4) {
      V a, b, c, d;
      if (next != nullptr) O::prefetch_nt(next + 24 * i), O::prefetch_nt(next + 24 * i + 64);
      // The next prime's run of the same packed row, which the passes (prime by
      // prime) unpack a whole prime later: far enough ahead to hide memory.
      O::prefetch(packed + 24 * (nv + i)), O::prefetch(packed + 24 * (nv + i) + 64);
      O::unpack16(packed + 24 * i, a, b, c, d);
      O::store(row + 4 * i, a), O::store(row + 4 * i + 4, b);
      O::store(row + 4 * i + 8, c), O::store(row + 4 * i + 12, d);
    }
    if (i < nv) vst::unpack8(packed + 24 * i, row + 4 * i);
  }
  template <bool NT = true>
  static void pack(const P& pr, const double* row, u8_t* packed, u64_t nv) {
    u64_t i = 0;
    for (; i + 4 <= nv; i += 4) {
      const V a = O::reduce(O::load(row + 4 * i), pr), b = O::reduce(O::load(row + 4 * i + 4), pr);
      const V c = O::reduce(O::load(row + 4 * i + 8), pr), d = O::reduce(O::load(row + 4 * i + 12), pr);
      O::template pack16<NT>(packed + 24 * i, a, b, c, d);
    }
    if (i < nv) {
      double v[8];
      O::store(v, O::reduce(O::load(row + 4 * i), pr));
      O::store(v + 4, O::reduce(O::load(row + 4 * i + 4), pr));
      vst::pack8(v, packed + 24 * i);
    }
  }
};

TARNEX_ISA_END
}  // namespace kzp::vst_impl
