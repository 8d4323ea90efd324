// Shared by the tests of the 48-bit NTT's passes over packed transform rows:
// an entry built for the AVX2 or the portable kernels, a block of packed rows
// with a plain reading and writing of the format, and where the forward
// passes leave each frequency.
#pragma once
#include <cstring>
#include <vector>

#include "multiply/c17/c17_packed.h"
#include "multiply/c17/c17_row_kernels.h"
#include "multiply/c17/c17_table_kernels.h"
#include "tests/multiply/c17/kernel_order.h"
#include "tests/multiply/c17/naive_residues.h"

namespace c17test {

using namespace kzp;
namespace nv = c17naive;
using Words = std::vector<u64_t>;

// 32-byte aligned words.
struct Aligned {
  std::vector<u64_t> mem;
  u64_t* p;
  explicit Aligned(u64_t words) : mem(words + 4, 0) { p = (u64_t*)(((uintptr_t)mem.data() + 31) & ~(uintptr_t)31); }
};

// An entry's tables, built for one kernel table: the portable kernels get
// the portable row kernels in every prime block.
struct Entry {
  C17_TableEntry e;
  OwnedBuffer tables;
  const C17_TableKernels* K;
  Entry(u32_t f, u32_t m, u32_t A, u32_t B, bool portable) {
    e.init(*c17_prime_set(f, m), {A, B});
    tables = e.build_owned();
    K = portable ? &c17_table_kernels_portable() : &c17_table_kernels_avx2();
    if (portable) {
      const C17_RowKernels& R = c17_row_kernels_portable();
      const u32_t ri = (m - 1) / 2;
      for (u32_t j = 0; j < f; j++) {
        e.prime_blocks[j].row_fwd = R.fwd[ri];
        e.prime_blocks[j].row_sqr = R.sqr[ri];
        e.prime_blocks[j].row_mul = R.mul[ri];
      }
    }
  }
};

// A block of 2^a transform rows (all f primes) and a scratch for it; point n
// = r*R + j of prime i lies in row r, column j.
struct Block {
  const C17_TableEntry& e;
  u32_t a;
  u64_t rows, R, N, row_words;
  Aligned data;
  Block(const C17_TableEntry& e_, u32_t a_)
      : e(e_), a(a_), rows((u64_t)1 << a_), R(e_.points), N(R << a_), row_words(4 * e_.packed_stride),
        data(rows * 4 * e_.packed_stride) {}
  u64_t* prime_row(u64_t r, u32_t i) const { return data.p + r * row_words + 4 * i * e.packed_vectors; }
  // Plain reading and writing of the packed format: point j of a packed row
  // is 48 bits of word j mod 16 < 12, or three 16-bit pieces.
  u64_t get(u32_t i, u64_t r, u64_t j) const { return c17_packed_residue(prime_row(r, i), 1, j, 0); }
  void set(u32_t i, u64_t r, u64_t j, u64_t v) {
    u64_t* w = prime_row(r, i) + 12 * (j / 16);
    const u64_t q = j % 16;
    if (q < 12) {
      w[q] = (w[q] & ~C17_MASK48) | v;
    } else {
      for (u64_t chunk = 0; chunk < 3; chunk++) {
        u64_t& x = w[q - 12 + 4 * chunk];
        x = (x & C17_MASK48) | ((v >> (16 * chunk)) & 0xffff) << 48;
      }
    }
  }
  Words prime_points(u32_t i) const {
    Words x(N);
    for (u64_t n = 0; n < N; n++) x[n] = get(i, n / R, n % R);
    return x;
  }
  void set_prime(u32_t i, const Words& x) {
    for (u64_t n = 0; n < N; n++) set(i, n / R, n % R, x[n]);
  }
  bool same_bits(const Block& o) const { return std::memcmp(data.p, o.data.p, rows * row_words * 8) == 0; }
};

inline u64_t prime_of(const C17_TableEntry& e, u32_t i) { return e.prime_set->primes[i]; }
// The root of order N' = m*2^(s+a) of prime i.
inline u64_t block_root(const C17_TableEntry& e, u32_t i, u32_t a) {
  return nv::root(e.prime_set->roots[i], e.prime_set->kmax, e.shift + a, prime_of(e, i));
}
// Where the forward leaves frequency X[k]: row r (bit-reversed over the
// rows), kernel position P.
inline u64_t frequency_of(const Block& b, u64_t r, u64_t P) {
  return nv::rev((u32_t)r, b.a) + (b.rows * nv::frequency_at(b.e.m, (u32_t)P));
}

}  // namespace c17test
