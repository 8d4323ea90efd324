/*
 * Builds the twiddle records that the 32-bit NTT kernels read while walking blocks of rows, and
 * raises root-table levels to powers for every prime at once. All eight public setups funnel into
 * build_state, which gets the block factor beta and an optional cross factor X through the
 * kernel's root_pow and passes them to fill_records. fill_records writes 2^c records per prime, in
 * bit-reversed order, into caller storage. n32_root_pow_portable walks the exponent's set bits
 * from low to high, stepping down the table's levels and multiplying each one in. The remaining
 * entry points dispatch through n32_kernels(), and a state's cross_level flag decides whether a
 * jump changes it.
 */
#include "multiply/ntt32/n32_twiddles.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_residue.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Reverses the low bits bits of x: with 3 bits, 1 (001) becomes 4 (100) and 6 (110) becomes 3
// (011).
u64_t reverse_bits(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// The arithmetic of one prime, from its block's header.
struct Prime {
  // The prime and its two reciprocal words come from lane 0 of the header vectors.
  u32_t p, rlo, rhi;
  explicit Prime(const N32_PrimeBlock* b)
      : p(b->header.p.l[0]), rlo(b->header.recip_lo.l[0]), rhi(b->header.recip_hi.l[0]) {}
  u32_t comp(u32_t x) const { return n32_companion(x, rlo, rhi, p); }
  // The companion of y is recomputed on each call, since n32_mul takes y together with its
  // companion.
  u32_t mul(u32_t x, u32_t y) const { return n32_mul(x, y, comp(y), p); }
};

// A broadcast factor with its companion in the four vectors of a record.
void set_factor(N32_Vec* v, u32_t w, u32_t c) {
  // Vectors 0 and 1 take the value and vectors 2 and 3 its companion; all lanes are equal, so the
  // swapped copies need no separate shuffle.
  for (int l = 0; l < 8; l++) v[0].l[l] = v[1].l[l] = w, v[2].l[l] = v[3].l[l] = c;
}

enum class Kind { Cyclic, Negacyclic };

// Fills the records: per prime j, root w of level `level` of chain a (dir 0) or
// b (dir 1), block factor beta[j] = w^(R*B), cross factor X[j] (null: none).
void fill_records(NTT32_TwiddleState* st, const N32_TableEntry* e, Kind kind, int dir, u32_t level, const u32_t* beta,
                  const u32_t* X) {
  const u32_t c = st->c;
  // e_k advances by 1 per row for the cyclic kind (e_k = k) and by 2 for the negacyclic kind (e_k
  // = 2k + 1).
  const u32_t delta = kind == Kind::Cyclic ? 1 : 2;
  for (u32_t j = 0; j < e->prime_count; j++) {
    const N32_PrimeBlock* b = e->prime_block(j);
    const Prime pr(b);
    const u32_t w = (dir == 0 ? b->chain_a : b->chain_b)[level].w;
    // base[t] = beta*w^t: the lanes for e = 1; w16 = w^16
    u32_t base[16], up = 1;
    // This leaves base[t] = beta*w^t and up = w^16 for the step.
    for (int t = 0; t < 16; t++) {
      base[t] = pr.mul(beta[j], up);
      up = pr.mul(up, w);
    }
    const u32_t w16 = up;
    // The multipliers from e to e + delta.
    u32_t lane_step[16], step_step = 1, cross_step = 1;
    for (int t = 0; t < 16; t++) lane_step[t] = 1;
    // Raises each factor to delta: lane_step[t] = base[t]^delta, step_step = w^(16*delta) and
    // cross_step = X^delta.
    for (u32_t d = 0; d < delta; d++) {
      for (int t = 0; t < 16; t++) lane_step[t] = pr.mul(lane_step[t], base[t]);
      step_step = pr.mul(step_step, w16);
      if (X) cross_step = pr.mul(cross_step, X[j]);
    }
    // The values for e_0 = 0 (cyclic) or 1 (negacyclic).
    u32_t lanes[16], step = 1, cross = 1;
    for (int t = 0; t < 16; t++) lanes[t] = 1;
    // The negacyclic kind starts at e_0 = 1, so every factor starts at its first power; with k =
    // 2, e = 5 and the lanes hold base^5.
    if (kind == Kind::Negacyclic) {
      for (int t = 0; t < 16; t++) lanes[t] = base[t];
      step = w16;
      if (X) cross = X[j];
    }
    N32_TwiddleRecord* rec = st->prime(j);
    for (u64_t k = 0; k < ((u64_t)1 << c); k++) {
      // Row k's values go to record rev_c(k): with c = 2, row 1 lands in record 2.
      N32_TwiddleRecord& r = rec[reverse_bits(k, c)];
      set_factor(&r.step, step, pr.comp(step));
      if (X) set_factor(&r.cross, cross, pr.comp(cross));
      for (int t = 0; t < 16; t++) r.lanes[t / 8].l[t % 8] = lanes[t];
      for (int t = 0; t < 16; t++) lanes[t] = pr.mul(lanes[t], lane_step[t]);
      step = pr.mul(step, step_step);
      if (X) cross = pr.mul(cross, cross_step);
    }
  }
}

// dir 0 forward, 1 inverse.
void build_state(NTT32_TwiddleState* st, void* storage, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B, s32_t W,
                 Kind kind, int dir) {
  // c below 2 is fatal before any storage is touched.
  if (c < 2) invalid_parameters();
  // Negacyclic states use roots one level deeper, of twice the order.
  const u32_t s = e->row_shift, extra = kind == Kind::Negacyclic ? 1 : 0;
  const u64_t groups = e->group_count;
  const N32_GroupBlock* gb = e->groups();
  const N32_Kernels& k = n32_kernels();
  // root_pow writes eight values per group, so the sixteen slots cover up to two groups.
  alignas(32) u32_t beta[16], X[16];
  // beta = w^(R*B): w^R is the root of order 2^(b + extra), tables 2 and 3.
  k.root_pow(dir == 0 ? 2 : 3, gb, groups, b + extra, B, beta);
  if (W > 0) {
    // X = w^(R*(2^W - 1)): W = 2 raises the level-(b + s + extra) root to 3R.
    k.root_pow(dir == 0 ? 0 : 1, gb, groups, b + s + extra, e->row_points * (((u64_t)1 << W) - 1), X);
  } else if (W < 0) {
    // w^(-R) is the inverse of the root of order 2^(b + extra): the same level of
    // the other table, exponent 1. (The exponent R itself at level b + s + extra
    // reaches 2^(b + s + extra) for m = 5 and 7 at two row levels.)
    k.root_pow(dir == 0 ? 3 : 2, gb, groups, b + extra, 1, X);
  }
  st->records = (N32_TwiddleRecord*)storage;
  st->c = c;
  st->f = e->prime_count;
  // cross_level is set exactly when X is passed to fill_records below.
  st->cross_level = W != 0 ? 1 : 0;
  // Level b + s + extra picks w from chain a or chain b of each prime block.
  fill_records(st, e, kind, dir, b + s + extra, beta, W != 0 ? X : nullptr);
}

}  // namespace

void n32_root_pow_portable(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out) {
  // An exponent must lie below 2^A; for A of 64 or more the check is skipped to keep the shift
  // defined.
  if (A < 64 && x >= ((u64_t)1 << A)) invalid_parameters();
  // A zero exponent yields ones in all 8*count lanes.
  if (x == 0) {
    for (u64_t i = 0; i < 8 * count; i++) out[i] = 1;
    return;
  }
  // The lowest set bit d selects level A - d, which holds r^(2^d). For x = 6 with A = 5, level 4
  // (r^2) is loaded and later level 3 (r^4) is multiplied in, giving r^6.
  const u32_t d = (u32_t)__builtin_ctzll(x);
  u32_t level = A - d;
  for (u64_t g = 0; g < count; g++)
    for (int l = 0; l < 8; l++) out[8 * g + l] = groups[g].tables[table][level].w.l[l];
  // Shifting in two steps keeps each shift below 64 when d is 63.
  x = (x >> d) >> 1;
  while (x != 0) {
    const u32_t t = (u32_t)__builtin_ctzll(x);
    // Each further set bit lies t + 1 positions above the last, so the level drops by that gap.
    level -= t + 1;
    x = (x >> t) >> 1;
    for (u64_t g = 0; g < count; g++) {
      const N32_RootLevel& r = groups[g].tables[table][level];
      // The table's stored companion r.c is used, so no companion is computed here.
      for (int l = 0; l < 8; l++) out[8 * g + l] = n32_mul(out[8 * g + l], r.w.l[l], r.c.l[l], groups[g].header.p.l[l]);
    }
  }
}

void n32_twiddles_jump_portable(const NTT32_TwiddleState* st, const N32_TableEntry* e) {
  // A state without the cross flag is returned untouched.
  if (!st->cross_level) return;
  for (u32_t j = 0; j < st->f; j++) {
    const u32_t p = e->prime_block(j)->prime;
    N32_TwiddleRecord* rec = st->prime(j);
    for (u64_t i = 0; i < ((u64_t)1 << st->c); i++) {
      N32_TwiddleRecord& r = rec[i];
      for (int v = 0; v < 2; v++)
        for (int l = 0; l < 8; l++) r.lanes[v].l[l] = n32_mul(r.lanes[v].l[l], r.cross.l[l], r.cross_c.l[l], p);
    }
  }
}

void NTT32_root_pow_t0(const N32_GroupBlock* g, u64_t n, u32_t A, u64_t x, u32_t* out) {
  n32_kernels().root_pow(0, g, n, A, x, out);
}
void NTT32_root_pow_t1(const N32_GroupBlock* g, u64_t n, u32_t A, u64_t x, u32_t* out) {
  n32_kernels().root_pow(1, g, n, A, x, out);
}
void NTT32_root_pow_t2(const N32_GroupBlock* g, u64_t n, u32_t A, u64_t x, u32_t* out) {
  n32_kernels().root_pow(2, g, n, A, x, out);
}
void NTT32_root_pow_t3(const N32_GroupBlock* g, u64_t n, u32_t A, u64_t x, u32_t* out) {
  n32_kernels().root_pow(3, g, n, A, x, out);
}
void NTT32_twiddles_jump(const NTT32_TwiddleState* st, const N32_TableEntry* e) { n32_kernels().twiddles_jump(st, e); }

// The setups differ only in the W, kind and direction they pass; W = 0 leaves cross_level clear
// and the cross vectors unwritten.
void NTT32_twiddles_fwd(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, s, e, b, c, B, 0, Kind::Cyclic, 0);
}
void NTT32_twiddles_inv(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, s, e, b, c, B, 0, Kind::Cyclic, 1);
}
void NTT32_twiddles_fwd_w(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W) {
  build_state(st, s, e, b, c, B, W, Kind::Cyclic, 0);
}
void NTT32_twiddles_inv_w(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W) {
  build_state(st, s, e, b, c, B, W, Kind::Cyclic, 1);
}
void NTT32_twiddles_fwd_n(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, s, e, b, c, B, 0, Kind::Negacyclic, 0);
}
void NTT32_twiddles_inv_n(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, s, e, b, c, B, 0, Kind::Negacyclic, 1);
}
void NTT32_twiddles_fwd_nw(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W) {
  build_state(st, s, e, b, c, B, W, Kind::Negacyclic, 0);
}
void NTT32_twiddles_inv_nw(NTT32_TwiddleState* st, void* s, const N32_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W) {
  build_state(st, s, e, b, c, B, W, Kind::Negacyclic, 1);
}

}  // namespace kzp
