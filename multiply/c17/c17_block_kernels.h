// The forward block kernels of the 48-bit NTT: the levels of one block of 2^L
// transform rows (a column of the row index, rows data + k*c transform rows
// apart), between the packed transform buffer and unpacked scratch rows, one
// prime at a time.
//
// Scratch. Unpacked rows of R/4 row vectors and one spare vector, R/4 + 1
// vectors apart; no kernel reads or writes the spare. The rows of a call are
// s*(R/4 + 1) vectors apart (s the scratch stride multiplier).
//
// Packed rows (the unit of c17_table_kernels.h): prime i of a transform row at
// i*3R/16 vectors, the transform rows of a call t*f*3R/16 vectors apart (t the
// packed stride multiplier). Read with streaming loads and a prefetch of the
// next row, written canonical with streaming stores; every entry of the
// table that writes packed rows fences before it returns.
//
// Levels. A decimation in frequency over rows: on rows z_0 .. z_(2^a - 1) that
// are rows j + k*2^(b-a) of a 2^b-row transform, level l pairs z_u with z_v
// (v = u + 2^(a-l), bit a - l of u clear) and replaces them by z_u + z_v and
// (z_u - z_v)*T_(b-l+1)[j + (u mod 2^(a-l))*2^(b-a)], T_r the prime's table of
// the root of order 2^r. Natural order in, bit-reversed out.
//
// Lanes: packed rows unpack canonical; between calls scratch lanes stay
// within 2p of zero, inside a call within 8p.
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

struct C17_BlockKernels {
  const char* name;
  // The first a levels (a >= 2) of the 2^b-row transform at column j, on
  // the unpacked rows x + k*s*(R/4 + 1) vectors (k < 2^a) that are its rows
  // j + k*2^(b-a); lanes within 2p in and out.
  void (*fwd_radix)(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j);
  // A whole 2^L-row transform (L >= 2) of the unpacked rows x + k*s*(R/4 + 1),
  // row k times the running twiddles of record W + k (advanced), then packed
  // canonical to y + k*t*f*3R/16.
  void (*fwd_pack_levels)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s,
                          u64_t* y, u64_t t, C17_TwiddleRecord* W);
  // Unpacks the 2^h packed rows y + k*t*f*3R/16 (h >= 2) into x + k*s*(R/4 + 1)
  // and does on them the first h levels of the 2^b-row transform at column j,
  // as C17_fwd_radix(prime, h, s, x, b, j) would on the unpacked rows.
  void (*fwd_unpack_levels)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t h, u64_t* x, u64_t s,
                            const u64_t* y, u64_t t, u32_t b, u64_t j);
  // The same for h = 3 at column 0, and at a column j != 0.
  void (*fwd_unpack_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                        u64_t t, u32_t b);
  void (*fwd_unpack_r8_tw)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                           u64_t t, u32_t b, u64_t j);
  // A whole block of 2 (r4) or 3 (r8) levels, every prime in turn through
  // the same scratch rows x + k*(R/4 + 1): unpacked from y + k*c*f*3R/16, the
  // levels, row k times the running twiddles of record (i << state.levels) + k
  // (advanced), packed back in place.
  void (*fwd_block_r4)(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* state);
  void (*fwd_block_r8)(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState* state);
};

const C17_BlockKernels& c17_block_kernels();
const C17_BlockKernels& c17_block_kernels_portable();
const C17_BlockKernels& c17_block_kernels_avx2();

void C17_fwd_radix(const C17_PrimeBlock* prime, u32_t a, u64_t s, u64_t* x, u32_t b, u64_t j);
void C17_fwd_pack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t L, u64_t* x, u64_t s, u64_t* y,
                         u64_t t, C17_TwiddleRecord* W);
void C17_fwd_unpack_levels(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t h, u64_t* x, u64_t s,
                           const u64_t* y, u64_t t, u32_t b, u64_t j);
void C17_fwd_unpack_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                       u64_t t, u32_t b);
void C17_fwd_unpack_r8_tw(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* x, u64_t s, const u64_t* y,
                          u64_t t, u32_t b, u64_t j);
void C17_fwd_block_r4(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& state);
void C17_fwd_block_r8(const C17_TableEntry* entry, u64_t* x, u64_t* y, u64_t c, const C17_TwiddleState& state);

}  // namespace kzp
