// Row kernels of the 64-bit NTT: everything of a transform that lies inside one
// row of R = m*2^A points of one prime (A radix-2 levels, the radix-m step for
// m > 1, a final radix-4 stage), forward into a transform row, and the pointwise
// square or product followed by the inverse back into the work row.
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

struct N64_RowKernels {
  N64_RowForward forward;
  N64_RowSquare square;
  N64_RowMultiply multiply;
};

// The kernels of row radix m (1, 3, 5, 7), null for any other m.
const N64_RowKernels* n64_row_kernels(u32_t m);

}  // namespace kzp
