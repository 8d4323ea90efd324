// Root powers of the prime groups and the twiddle states of the passes over
// whole rows (c17_table_entry.h).
//
// Twiddle state: f*2^t records of 160 bytes, prime j's at record j*2^t.
// Record r belongs to the block's output index k = rev_t(r) (the outputs of a
// block stand in bit-reversed order):
//   | S: step | S' | Y: jump | Y' | V: running twiddles of 4 points |
// S and Y equal in all lanes, S' and Y' their companions; V lane u holds the
// twiddle of point u of the row, and V times S^v that of point 4v + u. The
// half-index states (twice the order, output k takes o = 2k + 1) serve the
// weighted transform of the negacyclic products; Y moves the running twiddles
// from one block to the one 2^W further (W > 0) or back (W < 0).
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "platform/types.h"

namespace kzp {

struct alignas(32) C17_TwiddleRecord {
  u64_t step[4];
  u64_t step_c[4];
  u64_t jump[4];
  u64_t jump_c[4];
  u64_t running[4];
};

struct C17_TwiddleState {
  C17_TwiddleRecord* records = nullptr;
  u32_t levels = 0;  // t: 2^t records a prime
  u32_t primes = 0;
  u8_t weighted = 0;  // 1 when the records carry a jump
};

// out[4g .. 4g+3] = T[a]^b for every group g of count (b < 2^a), T the
// groups' root_fwd (t0), root_inv (t1), root2_fwd (t2) or root2_inv (t3);
// canonical.
void C17_root_pow_t0(const C17_RootPowerBlock* groups, u32_t count, u32_t a, u64_t b, u64_t* out);
void C17_root_pow_t1(const C17_RootPowerBlock* groups, u32_t count, u32_t a, u64_t b, u64_t* out);
void C17_root_pow_t2(const C17_RootPowerBlock* groups, u32_t count, u32_t a, u64_t b, u64_t* out);
void C17_root_pow_t3(const C17_RootPowerBlock* groups, u32_t count, u32_t a, u64_t b, u64_t* out);

// Plain states of t >= 2 levels for block d (< 2^a) of a transform of 2^a
// rows: with w the root of order R*2^a and u = w^R (their inverses for inv),
// output k gets S = w^(4k) and V lane l = u^(dk) w^(kl); no jump. Block 0
// goes to the _zero setups, which raise no root power (the passes start
// every state there).
void C17_twiddles_fwd(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a, u32_t t,
                      u64_t d);
void C17_twiddles_inv(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a, u32_t t,
                      u64_t d);
void C17_twiddles_fwd_zero(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                           u32_t t);
void C17_twiddles_inv_zero(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                           u32_t t);
// The same with the jump Y = u^(k(2^W - 1)) for W > 0, u^-k for W < 0
// (inverses for inv), every block on one path; W = 0 is the plain state.
void C17_twiddles_fwd_w(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                        u32_t t, u64_t d, s32_t W);
void C17_twiddles_inv_w(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                        u32_t t, u64_t d, s32_t W);
// Half-index states of t >= 2 levels for block d (< 2^(a+1)) of a transform of
// 2^a rows: with psi the root of order R*2^(a+1) (its inverse for inv), output
// o gets S = psi^(4o) and V lane u = psi^(o(Rd + u)); no jump.
void C17_twiddles_fwd_h(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                        u32_t t, u64_t d);
void C17_twiddles_inv_h(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                        u32_t t, u64_t d);
// Block 0 of the half-index states: o = 1 takes the level vector of order
// R*2^(a+1) as it stands.
void C17_twiddles_fwd_h_zero(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                             u32_t t);
void C17_twiddles_inv_h_zero(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                             u32_t t);
// The same with the jump Y = psi^(oR(2^W - 1)) for W > 0, psi^(-oR) for W < 0
// (inverses for inv); W = 0 is the state without a jump.
void C17_twiddles_fwd_hw(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                         u32_t t, u64_t d, s32_t W);
void C17_twiddles_inv_hw(C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& entry, u32_t a,
                         u32_t t, u64_t d, s32_t W);

}  // namespace kzp
