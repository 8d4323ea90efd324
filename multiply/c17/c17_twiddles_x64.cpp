// Root powers and twiddle states, exact: products of canonical
// residues through 128-bit arithmetic, companions by the Barrett steps.
#include "multiply/c17/c17_twiddles.h"
#include "multiply/c17/c17_residue.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

using RootTable = C17_VectorPair (C17_RootPowerBlock::*)[C17_LEVELS];

// T[a]^b from the squares T[a - j] = T[a]^(2^j), one product a set bit of b.
void root_pow(RootTable table, const C17_RootPowerBlock* groups, u32_t count, u32_t a, u64_t b, u64_t* out) {
  if (a >= C17_LEVELS || b >= ((u64_t)1 << a)) invalid_parameters();
  for (u32_t g = 0; g < count; g++) {
    const C17_RootPowerBlock& G = groups[g];
    const C17_VectorPair* T = G.*table;
    for (int l = 0; l < 4; l++) {
      if (b == 0) {
        out[4 * g + l] = 1;
        continue;
      }
      const C17_ScalarConstants k = c17_scalar_constants(G.constants.prime[l]);
      const u32_t j0 = __builtin_ctzll(b);
      u64_t x = T[a - j0].w[l];
      for (u32_t j = j0 + 1; j < a; j++)
        if ((b >> j) & 1)
          x = c17s::C17_canonical(c17s::C17_mulmod_fixed(x + k.bias, T[a - j].w[l], T[a - j].c[l], k), k);
      out[4 * g + l] = x;
    }
  }
}

u64_t rev_bits(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

void set_pair(u64_t* w, u64_t* c, u64_t v, const C17_ScalarConstants& k) {
  const u64_t vc = c17s::C17_companion(v, k);
  for (int l = 0; l < 4; l++) w[l] = v, c[l] = vc;
}

// The records of a state: record rev_t(kk) of prime j holds the values of
// output kk. Plain (exponent kk): step w^(4kk), running u^(d kk) w^(kk l),
// jump Z^kk, from ones by the values of kk = 1. Half-index (exponent o = 2kk
// + 1, roots of twice the order): the values of o = 1 raised to o, walked up
// by their squares. X holds u^d of every prime, null for block 0 (u^0 = 1:
// the running twiddles of kk = 1 are the level vector's lanes as they
// stand); Y the jump bases, null for a state without a jump.
void fill_records(bool forward, bool half, C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& e,
                  u32_t a, u32_t t, const u64_t* X, const u64_t* Y) {
  const u32_t f = e.prime_count, q = a + e.shift + (half ? 1 : 0);
  state.records = buffer;
  state.levels = t;
  state.primes = f;
  state.weighted = Y != nullptr;
  for (u32_t j = 0; j < f; j++) {
    const C17_PrimeBlock& b = e.prime_blocks[j];
    const u64_t p = b.prime;
    const C17_ScalarConstants k = c17_scalar_constants(p);
    const C17_VectorPair& psi = forward ? b.fwd_level_vectors[q] : b.inv_level_vectors[q];
    // The values of the first exponent (1): step, running, jump.
    const u64_t ud = X ? X[j] : 1;
    const u64_t first[6] = {psi.w[0],
                            ud,
                            X ? c17_mul_exact(ud, psi.w[1], p) : psi.w[1],
                            X ? c17_mul_exact(ud, psi.w[2], p) : psi.w[2],
                            X ? c17_mul_exact(ud, psi.w[3], p) : psi.w[3],
                            Y ? Y[j] : 0};
    // The walk multiplies by fixed factors: the lane products with their
    // companions, exact once made canonical, instead of 128-bit divisions.
    u64_t cur[6], mult[6], mult_c[6];
    for (int v = 0; v < 6; v++) {
      cur[v] = half ? first[v] : 1;
      mult[v] = half ? c17_mul_exact(first[v], first[v], p) : first[v];
      mult_c[v] = c17s::C17_companion(mult[v], k);
    }
    C17_TwiddleRecord* rec = buffer + ((u64_t)j << t);
    for (u64_t kk = 0; kk < ((u64_t)1 << t); kk++) {
      C17_TwiddleRecord& r = rec[rev_bits(kk, t)];
      set_pair(r.step, r.step_c, cur[0], k);
      if (Y)
        set_pair(r.jump, r.jump_c, cur[5], k);
      else
        for (int l = 0; l < 4; l++) r.jump[l] = r.jump_c[l] = 0;
      for (int l = 0; l < 4; l++) r.running[l] = cur[1 + l];
      for (int v = 0; v < 6; v++)
        cur[v] = c17s::C17_canonical(c17s::C17_mulmod_fixed(cur[v] + k.bias, mult[v], mult_c[v], k), k);
    }
  }
}

// Block 0: no root power to raise.
void zero_state(bool forward, bool half, C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& e,
                u32_t a, u32_t t) {
  if (t < 2) invalid_parameters();
  fill_records(forward, half, state, buffer, e, a, t, nullptr, nullptr);
}

// Any block d, with the jump of W levels (none for W = 0), on one path.
void fill_state(bool forward, bool half, C17_TwiddleState& state, C17_TwiddleRecord* buffer, const C17_TableEntry& e,
                u32_t a, u32_t t, u64_t d, s32_t W) {
  if (t < 2) invalid_parameters();
  const u32_t G = e.group_count, q = a + e.shift + (half ? 1 : 0);
  u64_t X[12], Y[12] = {};
  (forward ? C17_root_pow_t2 : C17_root_pow_t3)(e.group_blocks, G, half ? a + 1 : a, d, X);
  if (W != 0) {
    const u64_t R = e.points;
    const bool up = W > 0;
    const u64_t exponent = up ? (R << W) - R : R;
    // Forward: up by psi^(R(2^W - 1)), back by psi^-R; the inverse mirrors it.
    (up == forward ? C17_root_pow_t0 : C17_root_pow_t1)(e.group_blocks, G, q, exponent, Y);
  }
  fill_records(forward, half, state, buffer, e, a, t, X, W != 0 ? Y : nullptr);
}

}  // namespace

void C17_root_pow_t0(const C17_RootPowerBlock* g, u32_t n, u32_t a, u64_t b, u64_t* out) {
  root_pow(&C17_RootPowerBlock::root_fwd, g, n, a, b, out);
}
void C17_root_pow_t1(const C17_RootPowerBlock* g, u32_t n, u32_t a, u64_t b, u64_t* out) {
  root_pow(&C17_RootPowerBlock::root_inv, g, n, a, b, out);
}
void C17_root_pow_t2(const C17_RootPowerBlock* g, u32_t n, u32_t a, u64_t b, u64_t* out) {
  root_pow(&C17_RootPowerBlock::root2_fwd, g, n, a, b, out);
}
void C17_root_pow_t3(const C17_RootPowerBlock* g, u32_t n, u32_t a, u64_t b, u64_t* out) {
  root_pow(&C17_RootPowerBlock::root2_inv, g, n, a, b, out);
}

void C17_twiddles_fwd(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c, u64_t d) {
  if (d == 0) return C17_twiddles_fwd_zero(s, buf, e, b, c);
  fill_state(true, false, s, buf, e, b, c, d, 0);
}
void C17_twiddles_inv(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c, u64_t d) {
  if (d == 0) return C17_twiddles_inv_zero(s, buf, e, b, c);
  fill_state(false, false, s, buf, e, b, c, d, 0);
}
void C17_twiddles_fwd_zero(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c) {
  zero_state(true, false, s, buf, e, b, c);
}
void C17_twiddles_inv_zero(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c) {
  zero_state(false, false, s, buf, e, b, c);
}
void C17_twiddles_fwd_w(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c, u64_t d,
                        s32_t X) {
  if (X == 0) return C17_twiddles_fwd(s, buf, e, b, c, d);
  fill_state(true, false, s, buf, e, b, c, d, X);
}
void C17_twiddles_inv_w(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t b, u32_t c, u64_t d,
                        s32_t X) {
  if (X == 0) return C17_twiddles_inv(s, buf, e, b, c, d);
  fill_state(false, false, s, buf, e, b, c, d, X);
}
void C17_twiddles_fwd_h(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t,
                        u64_t d) {
  if (d == 0) return C17_twiddles_fwd_h_zero(s, buf, e, a, t);
  fill_state(true, true, s, buf, e, a, t, d, 0);
}
void C17_twiddles_inv_h(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t,
                        u64_t d) {
  if (d == 0) return C17_twiddles_inv_h_zero(s, buf, e, a, t);
  fill_state(false, true, s, buf, e, a, t, d, 0);
}
void C17_twiddles_fwd_h_zero(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t) {
  zero_state(true, true, s, buf, e, a, t);
}
void C17_twiddles_inv_h_zero(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t) {
  zero_state(false, true, s, buf, e, a, t);
}
void C17_twiddles_fwd_hw(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t,
                         u64_t d, s32_t W) {
  if (W == 0) return C17_twiddles_fwd_h(s, buf, e, a, t, d);
  fill_state(true, true, s, buf, e, a, t, d, W);
}
void C17_twiddles_inv_hw(C17_TwiddleState& s, C17_TwiddleRecord* buf, const C17_TableEntry& e, u32_t a, u32_t t,
                         u64_t d, s32_t W) {
  if (W == 0) return C17_twiddles_inv_h(s, buf, e, a, t, d);
  fill_state(false, true, s, buf, e, a, t, d, W);
}

}  // namespace kzp
