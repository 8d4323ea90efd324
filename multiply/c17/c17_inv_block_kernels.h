// The inverse block kernels of the 48-bit NTT: one prime's part of a block of
// 2^L transform rows, from the packed transform buffer through unpacked
// scratch rows and back, the mirror of the forward block kernels.
//
// An inverse block multiplies every packed input row by its twiddle row
// (the running twiddles of an inverse state, c17_twiddles.h), then undoes
// the block's L levels: a decimation in time over the rows, bit-reversed in,
// natural out, by the inverse power-of-two roots V_r (the prime block's
// inv_pow2_tables[r], entry k = z_r^-k), unscaled. The level rule of a call
// on rows z_0 .. z_(2^a - 1) (the outputs j + k*2^(b-a) of a 2^b-row
// transform): level l = 1 .. a pairs z_u with z_(u + 2^(l-1)) (bit l - 1 of u
// clear) into z_u + t*z_v and z_u - t*z_v, t = V_(b-a+l)[j + (u mod
// 2^(l-1))*2^(b-a)]; no product by an entry of index 0 is formed.
//
// Scratch rows: R/4 row vectors and a spare vector no kernel here touches;
// the rows of a call are s*(R/4 + 1) vectors apart. Packed rows: prime i's
// part of transform row k at y + k*t*f*3R/16 vectors (y the prime's part of
// the first row), canonical, read with streaming loads, written with
// streaming stores; every entry that writes them fences before it returns.
//
// Lanes: packed inputs are canonical; every call accepts scratch lanes
// within 4p and leaves them within 4p; inside a call a lane reaches 7p at
// most (before the pack pass), below the 8p that products and reductions
// take; packed outputs are canonical.
//
//   kernel          | rows in -> out     | work
//   radix           | scratch -> scratch | the last a levels, column j of a 2^b-row transform
//   unpack_levels   | packed -> scratch  | rows times twiddle rows W + k, a whole 2^L-row inverse
//   unpack_r8       | packed -> scratch  | unpack_levels for L = 3
//   pack_levels     | scratch -> packed  | radix's levels with fewer reductions, then each row packed
//   block_r4, _r8   | packed -> packed   | every prime: unpack, twiddle rows, 2 or 3 levels, pack
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

struct C17_InvBlockKernels {
  const char* name;
  void (*radix)(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j);
  void (*unpack_levels)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s,
                        const u64_t* y, u64_t t, C17_TwiddleRecord* W);
  void (*unpack_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                    u64_t t, C17_TwiddleRecord* W);
  void (*pack_levels)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t a, u64_t* x, u64_t s, u64_t* y,
                      u64_t t, u32_t b, u64_t j);
  // Prime i's rows y + i*3R/16 + k*c*f*3R/16 vectors, unpacked into x + k*(R/4
  // + 1) (the same scratch rows for every prime), with the twiddle rows (i <<
  // S.levels) + k.
  void (*block_r4)(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S);
  void (*block_r8)(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* S);
};

const C17_InvBlockKernels& c17_inv_block_kernels();
const C17_InvBlockKernels& c17_inv_block_kernels_portable();
const C17_InvBlockKernels& c17_inv_block_kernels_avx2();

void C17_inv_radix(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j);
void C17_inv_unpack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s,
                           const u64_t* y, u64_t t, C17_TwiddleRecord* W);
void C17_inv_unpack_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                       u64_t t, C17_TwiddleRecord* W);
void C17_inv_pack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t a, u64_t* x, u64_t s, u64_t* y,
                         u64_t t, u32_t b, u64_t j);
void C17_inv_block_r4(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& S);
void C17_inv_block_r8(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& S);

}  // namespace kzp
