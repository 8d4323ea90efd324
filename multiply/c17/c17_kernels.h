// The kernels of the 48-bit NTT, in a table per instruction set: the AVX2
// kernels (vesk's choice) and their portable twins on plain integers, which
// give the same canonical results and serve the tests as a second opinion.
//
// Data: one group's points as vectors of four lanes (32 bytes), point j at
// x + 4j. Lanes hold lazy residues between the kernels: |value| < 8p.
//
// Transform tree of N = m*2^k points (see c17_tables.h for the roots): the
// top A levels run over the columns of a 2^A x (N/2^A) matrix of points (row
// r holds points r*N/2^A onward); then every row (a block of S = N/2^A
// points) is twisted by tau^j into a cyclic transform of its own and finished
// in cache: its n = k - A levels and its m-point leaves.
#pragma once
#include "multiply/c17/c17_tables.h"
#include "platform/types.h"

namespace kzp {

struct C17_Kernels {
  const char* name;
  // The top A levels (decimation in frequency) on the columns [c0, c1) of a
  // matrix of 2^A rows of `cols` points of a packed group of L primes (x: the
  // group's part, c17_packed.h); the negacyclic tree reads the twiddles of the
  // second half of the tree of twice the length. c0 and c1 - c0 multiples of
  // 16; work: 2^A*16 vectors. The columns come back canonical.
  void (*fwd_columns)(const C17_GroupTables* t, u32_t L, void* x, u32_t A, u64_t cols, u64_t c0, u64_t c1, bool nega,
                      u64_t* work);
  // Their inverse (decimation in time).
  void (*inv_columns)(const C17_GroupTables* t, u32_t L, void* x, u32_t A, u64_t cols, u64_t c0, u64_t c1, bool nega,
                      u64_t* work);
  // One block of m*2^n points: point j times lo[j % 64]*hi[j / 64] (when lo is
  // not null), the n levels and the leaves. In: lazy; out: lazy.
  void (*fwd_block)(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const C17_VectorPair* lo,
                    const C17_VectorPair* hi);
  // Pointwise x*y (x*x when y is null), the inverse leaves and levels, then the
  // twist undone by lo/hi (the inverse powers). Out: lazy below 2p.
  void (*inv_block)(const C17_GroupTables* t, u32_t m, u32_t n, u64_t* x, const u64_t* y, const C17_VectorPair* lo,
                    const C17_VectorPair* hi);
  // out[j] = base^j (j < count) with companions; base canonical, 4 lanes.
  void (*powers)(const C17_GroupTables* t, const u64_t* base, u64_t count, C17_VectorPair* out);
  // P points from their U limb arrays (limb u of point i at limbs[u*P + i],
  // 48 bits each) to canonical residues of every group: group g's point i at
  // out + 4*(g*N + i).
  void (*input)(const C17_GroupTables* t, u32_t groups, u64_t N, u32_t U, u64_t P, const s64_t* limbs, u64_t* out);
  // P points (group g's point i at x + 4*(g*N + i)) times crt_scale[k],
  // canonical, to res: point i's residue of prime j at res[4*groups*i + j].
  void (*output)(const C17_GroupTables* t, u32_t groups, u64_t N, u32_t k, u64_t P, const u64_t* x, u64_t* res);
  // The residues from output to the signed point values in f digit planes
  // (C17_recombine, c17_recombine.h); answers the redundancy check's excess.
  u64_t (*recombine)(const C17_Entry* e, u32_t kb, u64_t P, const u64_t* res, s64_t* coefs);
  // fwd_block and inv_block on a block of a packed group of L primes (x, y:
  // the block's first chunk), worked unpacked in work (S = m*2^n vectors) and
  // packed back canonical into x.
  void (*fwd_block_packed)(const C17_GroupTables* t, u32_t L, u32_t m, u32_t n, void* x, u64_t* work,
                           const C17_VectorPair* lo, const C17_VectorPair* hi);
  void (*inv_block_packed)(const C17_GroupTables* t, u32_t L, u32_t m, u32_t n, void* x, const void* y, u64_t* work,
                           const C17_VectorPair* lo, const C17_VectorPair* hi);
  // input and output on a packed buffer T of N points over f primes: the P
  // points from point j0 (a multiple of 16).
  void (*input_packed)(const C17_GroupTables* t, u32_t f, u64_t N, u32_t U, u64_t P, const s64_t* limbs, void* T,
                       u64_t j0);
  void (*output_packed)(const C17_GroupTables* t, u32_t f, u64_t N, u32_t k, u64_t P, const void* T, u64_t j0,
                        u64_t* res);
  // count lazy points (whole chunks) to canonical packed points of a group of
  // L primes, and packed points back to vectors (absent lanes zero).
  void (*pack)(const C17_GroupTables* t, u32_t L, const u64_t* x, u64_t count, void* dst);
  void (*unpack)(u32_t L, const void* src, u64_t count, u64_t* x);
};

const C17_Kernels& c17_kernels();
const C17_Kernels& c17_kernels_portable();
const C17_Kernels& c17_kernels_avx2();

}  // namespace kzp
