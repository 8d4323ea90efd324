// Products through half-length cyclic and negacyclic products: a transform
// that convolves N words forms A*B modulo W^N - 1 and modulo W^N + 1, and the
// Chinese remainder theorem joins the two into A*B modulo W^(2N) - 1, which is
// the product itself when na + nb <= 2N. Half the transform length, half the
// memory of a transform that holds the whole product.
//
// The split and the combination work on 32-bit digits with signed 64-bit
// accumulators whatever the word size; a 64-bit word is two digits, low first.
//
// Work area of CRT_mulp, g = the transform's buffer_bytes (N words must fit in
// g/2 bytes):
//   [0, g)            A's transform buffer (cyclic, then negacyclic)
//   [g, 2g)           B's cyclic buffer; before it A's cyclic residue when A is
//                     split; afterwards the cyclic product C (N words)
//   [1.5g, 2.5g)      B's negacyclic buffer; afterwards the negacyclic product
//   [2g, 2g+N words)  A's negacyclic residue when A is split
//   from 2.5g         the transform's own scratch (scratch_bytes)
#pragma once
#include "multiply/multiplier.h"
#include "platform/types.h"

namespace kzp {

// Work-area bytes CRT_mulp needs with this transform.
inline upL_t CRT_mulp_memory(const BasicTransform& t) { return (upL_t)(t.buffer_bytes * 5 / 2 + t.scratch_bytes); }

// Writes the window [start, end) of a*b at out (end - start words). Needs
// na + nb <= 2N, N the transform's length in words; ends the process otherwise.
// The lowest words of a window other than the whole product may fall short of
// the exact product by one unit: the end-around correction is made only for
// the whole product, and a window above word N gets no carry from below it.
void CRT_mulp(CrtTransform& transform, u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b,
              upL_t nb, void* scratch);
void CRT_mulp(CrtTransform& transform, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na, const u64_t* b,
              upL_t nb, void* scratch);

// The half-length product of every NTT engine: the transform over ctx's tables,
// refused before a word is written when its tables are not built ("Lookup table
// is too small.") or the work area is short of CRT_mulp_memory ("Buffer is too
// small."), then CRT_mulp.
template <typename W>
void checked_crt_mulp(const MulContext& ctx, CrtTransform& t, W* out, upL_t lo, upL_t hi, const W* a, upL_t na,
                      const W* b, upL_t nb);

// The cyclic (N digits at cyc) and negacyclic (N digits at neg) residues of
// the n-digit A, N < n <= 2N. True when the negacyclic residue is W^N (N zero
// digits and a top flag), i.e. A = -1 modulo W^N + 1.
bool CRT_split(const u32_t* a, upL_t n, u32_t* cyc, u32_t* neg, upL_t N);

// Writes the digits [start, end) of the X below W^(2N) - 1 with X = C modulo
// W^N - 1 and X = Nn + t*W^N modulo W^N + 1 at out. Exact for the whole window
// [0, 2N); other windows as CRT_mulp says.
void CRT_combine(u32_t* out, upL_t start, upL_t end, const u32_t* C, const u32_t* Nn, int t, upL_t N);

}  // namespace kzp
