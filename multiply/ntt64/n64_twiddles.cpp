#include "multiply/ntt64/n64_twiddles.h"
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_residue.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

u64_t swap32(u64_t x) { return (x << 32) | (x >> 32); }

void set_shoup(N64_ShoupTwiddle& t, u64_t w, u64_t c) {
  for (int i = 0; i < 4; i++) {
    t.w[i] = w;
    t.w_sw[i] = swap32(w);
    t.c[i] = c;
    t.c_sw[i] = swap32(c);
  }
}

u32_t reverse_bits(u32_t x, u32_t bits) {
  u32_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// The arithmetic of one prime, from its block's header.
struct Prime {
  u64_t p, rlo, rhi;
  explicit Prime(const N64_PrimeBlock* b) : p(b->p), rlo(b->header.recip_lo[0]), rhi(b->header.recip_hi[0]) {}
  u64_t comp(u64_t x) const { return n64_companion(x, rlo, rhi, p); }
  u64_t mul(u64_t x, u64_t y) const { return n64_mul_shoup(y, x, comp(x), p); }
};

enum class Kind { Cyclic, Negacyclic };

// Fills the records of every prime. rho_table/rho_level: the root rho; x: the block
// factor rho^(R*B) per prime; alpha: the advance factor before the power kappa, or
// null. Record i holds kappa = k or 2k + 1, k the c-bit reversal of i.
void fill_records(N64_TwiddleState* st, const N64_TableEntry* e, Kind kind, u32_t rho_table, u32_t rho_level,
                  const u64_t* x, const u64_t* alpha) {
  const N64_RootPowerBlock* rp = e->root_power_blocks.get();
  u32_t c = st->levels;
  u64_t delta = kind == Kind::Cyclic ? 1 : 2;
  u64_t kappa0 = kind == Kind::Cyclic ? 0 : 1;
  for (u32_t j = 0; j < e->f; j++) {
    Prime pr(e->prime_block(j));
    u64_t u = rp[j / 4].tables[rho_table][rho_level].w[j % 4];
    // values for kappa0, and the multipliers from kappa to kappa + delta
    u64_t base[8], step_mul[8];
    u64_t up = 1;
    for (int t = 0; t < 8; t++) {
      base[t] = pr.mul(x[j], up);  // x*u^t
      up = pr.mul(up, u);
    }
    u64_t u8 = up;
    u64_t S = 1, Sd = 1, A = 1, Ad = 1, T[8];
    for (int t = 0; t < 8; t++) T[t] = 1, step_mul[t] = 1;
    for (u64_t d = 0; d < delta; d++) {
      Sd = pr.mul(Sd, u8);
      if (alpha) Ad = pr.mul(Ad, alpha[j]);
      for (int t = 0; t < 8; t++) step_mul[t] = pr.mul(step_mul[t], base[t]);
    }
    if (kappa0 == 1) {
      S = u8;
      if (alpha) A = alpha[j];
      for (int t = 0; t < 8; t++) T[t] = base[t];
    }
    for (u32_t k = 0; k < (1u << c); k++) {
      N64_TwiddleRecord& r = st->record(j, reverse_bits(k, c));
      set_shoup(r.step, S, pr.comp(S));
      if (alpha) set_shoup(r.advance, A, pr.comp(A));
      for (int t = 0; t < 8; t++) r.running[t] = T[t];
      S = pr.mul(S, Sd);
      if (alpha) A = pr.mul(A, Ad);
      for (int t = 0; t < 8; t++) T[t] = pr.mul(T[t], step_mul[t]);
    }
  }
}

// dir 0 forward, 1 inverse.
void build_state(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B, s32_t W,
                 Kind kind, int dir) {
  if (c < 2) invalid_parameters();
  u32_t s = e->row_shift;
  u32_t extra = kind == Kind::Negacyclic ? 1 : 0;
  u64_t groups = (u64_t)e->groups;
  const N64_RootPowerBlock* rp = e->root_power_blocks.get();
  alignas(32) u64_t x[12], alpha[12];
  // block factor rho^(R*B): the power-of-two root of order 2^(b + extra), to the B
  n64_root_pow_portable(dir == 0 ? N64_ROOTS_POW2 : N64_ROOTS_POW2_INV, rp, groups, b + extra, B, x);
  bool has_advance = W != 0;
  if (W > 0) {
    // rho^(R*(2^W - 1)): forward by 2^W columns after the kernel's own one.
    u64_t R = e->row_points;
    n64_root_pow_portable(dir == 0 ? N64_ROOTS_FULL : N64_ROOTS_FULL_INV, rp, groups, b + extra + s,
                          R * (((u64_t)1 << W) - 1), alpha);
  } else if (W < 0) {
    // rho^(-R), back to column B: rho^R is row b (+1) of the power-of-two table, so
    // its inverse is the same row of the other table. Taking it there keeps the
    // exponent at 1 for every radix m (R itself can exceed the full table's bound
    // for m = 5 and 7 at two row levels).
    n64_root_pow_portable(dir == 0 ? N64_ROOTS_POW2_INV : N64_ROOTS_POW2, rp, groups, b + extra, 1, alpha);
  }
  st->work = (N64_TwiddleRecord*)work;
  st->levels = c;
  st->primes = e->f;
  st->advance = has_advance ? 1 : 0;
  // lanes of the groups, prime by prime
  u64_t xs[9], as[9];
  for (u32_t j = 0; j < e->f; j++) xs[j] = x[j], as[j] = alpha[j];
  fill_records(st, e, kind, dir == 0 ? N64_ROOTS_FULL : N64_ROOTS_FULL_INV, b + extra + s, xs,
               has_advance ? as : nullptr);
}

}  // namespace

void n64_root_pow_portable(u32_t table, const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out) {
  if (a < 64 && e >= ((u64_t)1 << a)) invalid_parameters();
  if (e == 0) {
    for (u64_t i = 0; i < 4 * groups; i++) out[i] = 1;
    return;
  }
  u32_t d = (u32_t)__builtin_ctzll(e);
  u32_t L = a - d;
  for (u64_t g = 0; g < groups; g++)
    for (int i = 0; i < 4; i++) out[4 * g + i] = blocks[g].tables[table][L].w[i];
  e = (e >> d) >> 1;
  while (e != 0) {
    u32_t t = (u32_t)__builtin_ctzll(e);
    L -= t + 1;
    e = (e >> t) >> 1;
    for (u64_t g = 0; g < groups; g++) {
      const N64_ShoupTwiddle& r = blocks[g].tables[table][L];
      for (int i = 0; i < 4; i++) out[4 * g + i] = n64_mul_shoup(out[4 * g + i], r.w[i], r.c[i], blocks[g].header.p[i]);
    }
  }
}

void n64_twiddles_advance_portable(const N64_TwiddleState* st, const N64_TableEntry* e) {
  for (u32_t j = 0; j < st->primes; j++) {
    u64_t p = e->prime_block(j)->p;
    for (u32_t i = 0; i < (1u << st->levels); i++) {
      N64_TwiddleRecord& r = st->record(j, i);
      for (int t = 0; t < 8; t++) r.running[t] = n64_mul_shoup(r.running[t], r.advance.w[t & 3], r.advance.c[t & 3], p);
    }
  }
}

void NTT64_root_pow_t0(const N64_RootPowerBlock* b, u64_t g, u32_t a, u64_t e, u64_t* out) {
  n64_kernels().root_pow(0, b, g, a, e, out);
}
void NTT64_root_pow_t1(const N64_RootPowerBlock* b, u64_t g, u32_t a, u64_t e, u64_t* out) {
  n64_kernels().root_pow(1, b, g, a, e, out);
}
void NTT64_root_pow_t2(const N64_RootPowerBlock* b, u64_t g, u32_t a, u64_t e, u64_t* out) {
  n64_kernels().root_pow(2, b, g, a, e, out);
}
void NTT64_root_pow_t3(const N64_RootPowerBlock* b, u64_t g, u32_t a, u64_t e, u64_t* out) {
  n64_kernels().root_pow(3, b, g, a, e, out);
}
void n64_twiddles_advance(const N64_TwiddleState* st, const N64_TableEntry* e) {
  n64_kernels().twiddles_advance(st, e);
}

void NTT64_twiddles_fwd(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, work, e, b, c, B, 0, Kind::Cyclic, 0);
}
void NTT64_twiddles_inv(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, work, e, b, c, B, 0, Kind::Cyclic, 1);
}
void NTT64_twiddles_fwd_n(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, work, e, b, c, B, 0, Kind::Negacyclic, 0);
}
void NTT64_twiddles_inv_n(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B) {
  build_state(st, work, e, b, c, B, 0, Kind::Negacyclic, 1);
}
void NTT64_twiddles_fwd_w(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W) {
  build_state(st, work, e, b, c, B, W, Kind::Cyclic, 0);
}
void NTT64_twiddles_inv_w(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B,
                          s32_t W) {
  build_state(st, work, e, b, c, B, W, Kind::Cyclic, 1);
}
void NTT64_twiddles_fwd_nw(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W) {
  build_state(st, work, e, b, c, B, W, Kind::Negacyclic, 0);
}
void NTT64_twiddles_inv_nw(N64_TwiddleState* st, void* work, const N64_TableEntry* e, u32_t b, u32_t c, u64_t B,
                           s32_t W) {
  build_state(st, work, e, b, c, B, W, Kind::Negacyclic, 1);
}

}  // namespace kzp
