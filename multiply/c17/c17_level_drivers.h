// The level drivers of the 48-bit NTT over packed transform rows: any number
// of outer row levels on the 2^L rows data + t*stride (stride in transform
// rows), as passes of blocks no deeper than the entry's block depth B, one
// twiddle state a pass carried from block to block.
//
// Forward, per prime (w the root of order R*2^Bs, u = w^R, x_t the input
// rows): with D < 2^(Bs-L), output row r (k = rev_L(r)) holds at point i
//   w^((D*R + i)*k) * sum over t of x_t[i] * u^(t*k*2^(Bs-L)),
// the first L levels of the transform of 2^Bs rows restricted to its rows
// congruent to D modulo 2^(Bs-L); Bs = L, D = 0 is the whole transform.
// Packed rows canonical. The inverse is the mirror: after the forward with
// the same arguments the rows are 2^L times what they were.
//
// Above B: m = min(L - 2, B) levels first as 2^n strided blocks (n = L - m),
// then the 2^m groups of 2^n consecutive rows (a level driver of their own
// when n > B, else blocks with a state that jumps back after every group);
// the inverse the other way round. Fewer than 4 levels above B is a broken
// precondition.
#pragma once
#include "multiply/c17/c17_table_kernels.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

// The jump of a weighted state: every running twiddle times its record's
// jump, canonical. Moves the state from block d + 1 to d + 2^X (X > 0) or
// back to d (X < 0).
void C17_twiddles_jump(const C17_TwiddleState& state, const C17_TableEntry& entry);

// The last n levels of such a split: on the 2^m groups of 2^n consecutive
// rows from data, each with the twiddles of block D of a pass over 2^B rows
// (blocks with one state jumping back after every group, or the level
// drivers when n > B). Forward or inverse.
void C17_group_levels(bool forward, const C17_TableEntry* entry, u32_t m, u32_t n, u64_t* scratch, u64_t* data,
                      u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles);

void C17_fwd_levels(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D,
                    C17_TwiddleRecord* twiddles);
void C17_inv_levels(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D,
                    C17_TwiddleRecord* twiddles);

}  // namespace kzp
