// Root powers and twiddle states of the 32-bit NTT.
//
// The root powers raise a level of the group blocks' root tables to an exponent
// for every prime of an entry at once (one vector per group of eight primes),
// bit by bit over the table's successive squares.
//
// A twiddle state serves the blocks of 2^c rows of a transform of 2^b rows of R
// points (point n = row*R + t). Block B is the rows B + j*2^(b-c); its output
// row k is multiplied at point t by w^(e_k*(R*B + t)):
//   cyclic forward  w = r_(b+s)        e_k = k
//   cyclic inverse  w = r_(b+s)^-1     e_k = k
//   negacyclic      w = r_(b+s+1)^(+-1) e_k = 2k + 1
// (r_L the root of order m*2^L, s the row shift). Per prime, 2^c records of ten
// vectors; the record of row k is record rev_c(k), the position at which a
// decimation-in-frequency block leaves that row:
//   | step w^(16 e_k) x4 (value, swapped, companion, swapped) | cross factor x4 | lanes of t0..t0+7 | t0+8..t0+15 |
// A kernel multiplies sixteen points by the two lane vectors and then advances
// them by the step, so after a row of R points the record holds block B + 1. A
// state with a cross-level exponent W also holds X^(e_k), X = w^(R*(2^W - 1))
// (W > 0) or w^(-R) (W < 0); NTT32_twiddles_jump multiplies the lanes by it after
// a block, so the next block served is B + 2^W, or B again.
#pragma once
#include "multiply/ntt32/n32_table.h"

namespace kzp {

struct N32_TwiddleRecord {
  N32_Vec step, step_sw, step_c, step_c_sw;
  N32_Vec cross, cross_sw, cross_c, cross_c_sw;
  N32_Vec lanes[2];
};
static_assert(sizeof(N32_TwiddleRecord) == 320);

struct NTT32_TwiddleState {
  N32_TwiddleRecord* records;  // prime e's records at e*2^c
  u32_t c;                     // block levels
  u32_t f;                     // prime count
  u8_t cross_level;            // 1: the user jumps after every block

  N32_TwiddleRecord* prime(u32_t e) const { return records + ((u64_t)e << c); }
};

// out holds one vector per group: lane i (root of table t at level A)^x for prime
// 8g + i; x = 0 gives ones, x >= 2^A is the fatal "Invalid Function
// Parameters:   " report.
void NTT32_root_pow_t0(const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
void NTT32_root_pow_t1(const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
void NTT32_root_pow_t2(const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
void NTT32_root_pow_t3(const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);

// The setups (c >= 2, else the fatal report). storage: room for f*2^c records.
void NTT32_twiddles_fwd(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B);
void NTT32_twiddles_inv(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B);
void NTT32_twiddles_fwd_w(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W);
void NTT32_twiddles_inv_w(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W);
void NTT32_twiddles_fwd_n(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B);
void NTT32_twiddles_inv_n(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B);
void NTT32_twiddles_fwd_nw(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W);
void NTT32_twiddles_inv_nw(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W);

// For a state with the cross-level flag: every record's lanes times its cross
// factor. A state without it is left as it is.
void NTT32_twiddles_jump(const NTT32_TwiddleState* st, const N32_TableEntry* e);

}  // namespace kzp
