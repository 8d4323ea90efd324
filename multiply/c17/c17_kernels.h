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
  // matrix of 2^A rows of `cols` points; the negacyclic tree reads the
  // twiddles of the second half of the tree of twice the length. In:
  // canonical; out: lazy. c1 - c0 a multiple of 8; work: 2^A*8 vectors.
  void (*fwd_columns)(const C17_GroupTables* t, u64_t* x, u32_t A, u64_t cols, u64_t c0, u64_t c1, bool nega,
                      u64_t* work);
  // Their inverse (decimation in time); in: lazy below 2p; out: lazy below 2p.
  void (*inv_columns)(const C17_GroupTables* t, u64_t* x, u32_t A, u64_t cols, u64_t c0, u64_t c1, bool nega,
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
  // count lazy points at x to canonical residues, in place (before packing).
  void (*canonical)(const C17_GroupTables* t, u64_t* x, u64_t count);
};

const C17_Kernels& c17_kernels();
const C17_Kernels& c17_kernels_portable();
const C17_Kernels& c17_kernels_avx2();

}  // namespace kzp
