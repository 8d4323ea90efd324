// The column kernels of the out-of-core 48-bit NTT, in a table per instruction
// set (the AVX2 kernels and their portable twins, which give the same
// canonical results).
//
// A transform over swap files is worked one region at a time: a region of
// 2^b rows (a row being 16*m points of every group) is seen as 2^g rows of
// columns, and a pass does g levels of the region's transform down every
// column. So that the region's position in the whole transform never matters,
// every pass leaves each of its 2^g sub-regions twisted into a cyclic
// transform of its own: sub-region r of a cyclic region is the residue modulo
// x^S - rho^(S*e_r) (rho the root of order m*2^(b+4), S its points,
// e_r = brev_g(r)), and its point j is multiplied by tau_r^j, tau_r = rho^e_r.
// The top region of a negacyclic transform uses rho of twice the order and
// e_r = 1 + 2*brev_g(r). The residues that come out of the last level are
// those of the in-memory transform, point for point.
//
// Column data: one group's points of a column of 2^g rows, `width` points a
// row (a multiple of 8), row r's first point at x + 4*r*row_step.
#pragma once
#include "multiply/c17/c17_packed.h"
#include "multiply/c17/c17_tables.h"
#include "platform/types.h"

namespace kzp {

// The twist of one row of a column pass: tau_r^t (t < 8), tau_r^8, and
// tau_r^j for the next point j the pass reaches.
struct C17_TwistRow {
  C17_VectorPair power[8];
  C17_VectorPair step;
  C17_VectorPair current;
};

struct C17_BlockKernels {
  const char* name;
  // The twists of the 2^g rows of a pass whose first point is j0: root of
  // order `order` (the inverse root for the inverse pass), nega as above.
  void (*twist_rows)(const C17_GroupTables* t, u32_t g, const C17_VectorPair& root, u64_t order, bool nega, u64_t j0,
                     C17_TwistRow* rows);
  // g forward levels down the columns, then the twist of every row; the rows'
  // current powers move on by `width` points. In: |x| <= p (canonical or
  // twisted); out: twisted, |x| <= p. work: 8*2^g vectors.
  void (*forward)(const C17_GroupTables* t, u64_t* x, u64_t row_step, u32_t g, u64_t width, bool nega,
                  C17_TwistRow* rows, u64_t* work);
  // The inverse: the twist undone (rows of the inverse root), then g inverse
  // levels. In: lazy; out: lazy below 2p.
  void (*inverse)(const C17_GroupTables* t, u64_t* x, u64_t row_step, u32_t g, u64_t width, bool nega,
                  C17_TwistRow* rows, u64_t* work);
  // The same on the columns of a packed group of L primes (x: the first
  // column's chunk of row 0, c17_packed.h; row r's at row_step*r points
  // further); width a multiple of c17_packed_width(L), work:
  // c17_packed_width(L)*2^g vectors. The columns come back canonical.
  void (*forward_packed)(const C17_GroupTables* t, u32_t L, void* x, u64_t row_step, u32_t g, u64_t width, bool nega,
                         C17_TwistRow* rows, u64_t* work);
  void (*inverse_packed)(const C17_GroupTables* t, u32_t L, void* x, u64_t row_step, u32_t g, u64_t width, bool nega,
                         C17_TwistRow* rows, u64_t* work);
};

// The columns a packed pass works at a time: eight, or a chunk of 16 points.
constexpr u64_t c17_packed_width(u32_t L) { return L == 4 ? 8 : 16; }

const C17_BlockKernels& c17_block_kernels();
const C17_BlockKernels& c17_block_kernels_portable();
const C17_BlockKernels& c17_block_kernels_avx2();

}  // namespace kzp
