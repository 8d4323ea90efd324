// Root powers and column twiddle states of the 64-bit NTT.
//
// The root powers raise a row of the root-power blocks to an exponent for every
// prime of an entry at once (one 4-lane vector per group of four primes), bit by
// bit over the table's successive squares. A twiddle state holds, for every prime
// and every row of a block of 2^c rows, the step factor, the running column
// twiddles of eight consecutive points and, for states that serve strided
// columns, an advance factor.
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// Root tables of the root-power blocks.
enum N64_RootTable : u32_t {
  N64_ROOTS_FULL = 0,      // omega(m*2^L)
  N64_ROOTS_FULL_INV = 1,  // its inverse
  N64_ROOTS_POW2 = 2,      // omega(2^L)
  N64_ROOTS_POW2_INV = 3,  // its inverse
};

// out[4g + i] = (row a of the table)^e for prime 4g + i; e must be below 2^a.
// out holds one 32-byte aligned vector per group.
void NTT64_root_pow_t0(const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
void NTT64_root_pow_t1(const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
void NTT64_root_pow_t2(const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
void NTT64_root_pow_t3(const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);

struct N64_TwiddleRecord {
  N64_ShoupTwiddle step;
  N64_ShoupTwiddle advance;
  u64_t running[8];
};
static_assert(sizeof(N64_TwiddleRecord) == 320);

struct N64_TwiddleState {
  N64_TwiddleRecord* work;  // f*2^c records, prime j's record i at j*2^c + i
  u32_t levels;             // c
  u32_t primes;             // f
  u8_t advance;             // 1: the caller applies the advance factors after each block

  N64_TwiddleRecord& record(u32_t prime, u32_t i) const { return work[((u64_t)prime << levels) + i]; }
};

// Cyclic states for column B at row levels b over a block of 2^c rows.
void NTT64_twiddles_fwd(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B);
void NTT64_twiddles_inv(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B);
// With a cross-level exponent W: W = 0 is the plain state; otherwise the records
// also carry the factor that moves the state on by 2^W columns (W > 0) or back to
// column B (W < 0).
void NTT64_twiddles_fwd_w(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B,
                          s32_t W);
void NTT64_twiddles_inv_w(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B,
                          s32_t W);
// Negacyclic states (the root of twice the order, odd multipliers 2k + 1).
void NTT64_twiddles_fwd_n(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B);
void NTT64_twiddles_inv_n(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B);
void NTT64_twiddles_fwd_nw(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B,
                           s32_t W);
void NTT64_twiddles_inv_nw(N64_TwiddleState* state, void* work, const N64_TableEntry* entry, u32_t b, u32_t c, u64_t B,
                           s32_t W);

// Moves a state with the advance flag on: every running twiddle times its record's
// advance factor.
void n64_twiddles_advance(const N64_TwiddleState* state, const N64_TableEntry* entry);

}  // namespace kzp
