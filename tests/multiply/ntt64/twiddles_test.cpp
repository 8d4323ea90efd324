// Root powers and twiddle states against powers of the set's roots.
#include <gtest/gtest.h>
#include <cstdlib>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// The root of order m*2^L (inverse: its inverse) of prime j of the entry.
u64_t full_root(const N64_TableEntry* e, u32_t j, u32_t L, bool inverse) {
  // Lowers the order of the set's root for prime j by raising it to 2^(kmax - L). For example,
  // kmax = 7 and L = 5 give the exponent 4. The inverse uses p - 2, which relies on p being prime
  // (Fermat).
  const N64_PrimeSet* s = e->set.get();
  u64_t p = s->primes[j];
  u64_t r = pow_mod(s->roots[j], 1ull << (s->kmax - L), p);
  return inverse ? pow_mod(r, p - 2, p) : r;
}
// The root of order 2^L.
u64_t pow2_root(const N64_TableEntry* e, u32_t j, u32_t L, bool inverse) {
  const N64_PrimeSet* s = e->set.get();
  // Raising to m removes the odd factor from the order m*2^L, which leaves a root of order 2^L.
  return pow_mod(full_root(e, j, L, inverse), s->m, s->primes[j]);
}

// Output buffer for the root-power kernels: twelve u64 lanes, 96 bytes, a multiple of the 32-byte
// alignment that std::aligned_alloc requires.
struct Out {
  u64_t* v;
  Out() : v((u64_t*)std::aligned_alloc(32, 12 * 8)) {}
  ~Out() { std::free(v); }
};

void check_root_pows(u32_t f, u32_t m, Rng& rng) {
  SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m);
  BuiltEntry be(f, m, 7);
  const N64_TableEntry* e = be.entry;
  const N64_RootPowerBlock* rp = e->root_power_blocks.get();
  u64_t groups = (u64_t)e->groups;
  Out out, out2;
  for (int round = 0; round < 12; round++) {
    // a is drawn from 1 .. kmax, so the shift a - 1 below never goes negative.
    u32_t a = 1 + (u32_t)rng.below(e->kmax);
    // Exponents checked: 0, 1, a random one below 2^a, the largest one, and half of 2^a.
    u64_t es[] = {0, 1, rng.below(1ull << a), (1ull << a) - 1, 1ull << (a - 1)};
    for (u64_t x : es)
      for (u32_t t = 0; t < 4; t++) {
        n64_kernels_portable().root_pow(t, rp, groups, a, x, out.v);
        for (u32_t lane = 0; lane < 4 * groups; lane++) {
          // Lanes past f reuse the prime of the first lane of their group of four. With f = 5 and
          // two groups, lanes 5, 6 and 7 all use prime 4.
          u32_t j = lane < f ? lane : lane / 4 * 4;
          u64_t p = e->set.get()->primes[j];
          u64_t root = t < 2 ? full_root(e, j, a, t == 1) : pow2_root(e, j, a, t == 3);
          ASSERT_EQ(out.v[lane], pow_mod(root, x, p)) << t << " a=" << a << " e=" << x;
          // A root of order 2^a raised to 2^(a-1) is -1, which is p - 1 modulo p.
          if (t >= 2 && x == 1ull << (a - 1)) {
            ASSERT_EQ(out.v[lane], p - 1);
          }
        }
#if defined(TARNEX_X64)
        // The AVX2 kernel must reproduce the portable lanes exactly.
        n64_kernels_avx2().root_pow(t, rp, groups, a, x, out2.v);
        for (u32_t lane = 0; lane < 4 * groups; lane++) ASSERT_EQ(out2.v[lane], out.v[lane]);
#endif
      }
  }
  // the dispatched forms, and level 0
  NTT64_root_pow_t0(rp, groups, 0, 0, out.v);
  // At level 0 with exponent 0, every lane must be 1.
  for (u32_t lane = 0; lane < 4 * groups; lane++) EXPECT_EQ(out.v[lane], 1u);
  // The dispatched t3 entry point must agree with the portable kernel called with t = 3.
  NTT64_root_pow_t3(rp, groups, 5, 6, out.v);
  n64_kernels_portable().root_pow(3, rp, groups, 5, 6, out2.v);
  for (u32_t lane = 0; lane < 4 * groups; lane++) EXPECT_EQ(out.v[lane], out2.v[lane]);
}

TEST(N64RootPowers, PowersOfEveryTable) {
  Rng rng(3);
  check_root_pows(5, 3, rng);
  // The larger prime sets run only in 64-bit builds.
  if (sizeof(void*) == 8) {
    check_root_pows(3, 1, rng);
    check_root_pows(9, 7, rng);
    check_root_pows(8, 5, rng);
  }
}

TEST(N64RootPowersDeathTest, ExponentAtTheBoundStops) {
  BuiltEntry be(3, 1, 5);
  Out out;
  // At a = 4 the exponent 16 equals 2^a, one past the largest exponent tested above, and the call
  // is expected to exit with code 1.
  EXPECT_EXIT(NTT64_root_pow_t2(be.entry->root_power_blocks.get(), 1, 4, 16, out.v), testing::ExitedWithCode(1), "");
}

u32_t reverse(u32_t x, u32_t bits) {
  u32_t r = 0;
  // Mirrors the low bits bits of x; for example, reverse(1, 3) = 4.
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// Swaps the 32-bit halves of a word; the state's *_sw fields are checked against it.
u64_t sw(u64_t x) { return (x << 32) | (x >> 32); }

struct Work {
  N64_TwiddleRecord* r;
  explicit Work(u32_t f, u32_t c) {
    // One record per prime and per 2^c column.
    r = (N64_TwiddleRecord*)std::aligned_alloc(32, sizeof(N64_TwiddleRecord) * (f << c));
    // The 0xA5 fill makes fields the builder leaves untouched recognisable, as checked when W is
    // 0.
    std::memset((void*)r, 0xA5, sizeof(N64_TwiddleRecord) * (f << c));
  }
  ~Work() { std::free(r); }
};

// Every field of every record against rho^(kappa*...).
void check_state(const N64_TableEntry* e, const N64_TwiddleState& st, bool inverse, bool nega, u32_t b, u64_t B,
                 s32_t W) {
  u32_t c = st.levels, s = e->row_shift;
  u64_t R = e->row_points;
  ASSERT_EQ(st.primes, e->f);
  ASSERT_EQ(st.advance, W != 0 ? 1 : 0);
  for (u32_t j = 0; j < e->f; j++) {
    u64_t p = e->set.get()->primes[j];
    // The order is m*2^(b+s), doubled for the negacyclic kinds.
    u64_t rho = full_root(e, j, b + s + (nega ? 1 : 0), inverse);
    u64_t irho = pow_mod(rho, p - 2, p);
    for (u32_t i = 0; i < (1u << c); i++) {
      const N64_TwiddleRecord& r = st.record(j, i);
      // Record i uses the bit-reversed index k. The negacyclic kinds use the odd exponent 2k + 1.
      u64_t k = reverse(i, c), kappa = nega ? 2 * k + 1 : k;
      // running holds eight consecutive powers, so one step multiplies each of them by
      // rho^(8*kappa).
      u64_t S = pow_mod(rho, 8 * kappa, p);
      for (int l = 0; l < 4; l++) {
        ASSERT_EQ(r.step.w[l], S) << j << " " << i;
        ASSERT_EQ(r.step.c[l], companion(S, p));
        ASSERT_EQ(r.step.w_sw[l], sw(S));
        ASSERT_EQ(r.step.c_sw[l], sw(r.step.c[l]));
      }
      for (u64_t t = 0; t < 8; t++)
        ASSERT_EQ(r.running[t], pow_mod(rho, mul_mod(kappa, B * R + t, p - 1), p)) << j << " " << i << " " << t;
      if (W == 0) {
        ASSERT_EQ(r.advance.w[0], 0xA5A5A5A5A5A5A5A5ull);  // left as it was
      } else {
        // With W > 0 the advance moves the exponent forward by R*(2^W - 1) per kappa; with W < 0
        // it moves back by R.
        u64_t A = W > 0 ? pow_mod(rho, mul_mod(kappa, R * ((1ull << W) - 1), p - 1), p)
                        : pow_mod(irho, mul_mod(kappa, R, p - 1), p);
        // Only sampled lanes of the advance are compared.
        ASSERT_EQ(r.advance.w[2], A) << j << " " << i;
        ASSERT_EQ(r.advance.c[1], companion(A, p));
        ASSERT_EQ(r.advance.c_sw[3], sw(r.advance.c[3]));
      }
    }
  }
}

using Builder = void (*)(N64_TwiddleState*, void*, const N64_TableEntry*, u32_t, u32_t, u64_t, s32_t);

TEST(N64TwiddleStates, RecordsHoldTheColumnTwiddles) {
  struct Kind {
    Builder build;
    bool inverse, nega;
  } kinds[] = {{NTT64_twiddles_fwd_w, false, false},
               {NTT64_twiddles_inv_w, true, false},
               {NTT64_twiddles_fwd_nw, false, true},
               {NTT64_twiddles_inv_nw, true, true}};
  struct Case {
    u32_t f, m, b, c;
    u64_t B;
    s32_t W;
  } cases[] = {
      {3, 1, 6, 2, 0, 0},  {3, 1, 6, 3, 5, 0},  {5, 3, 9, 4, 300, 2}, {5, 3, 4, 2, 3, -1},
      {9, 7, 7, 3, 77, 1}, {9, 7, 2, 2, 1, -1}, {6, 5, 2, 2, 0, -1},  {4, 5, 8, 5, 200, -3},
  };
  Rng rng(5);
  for (auto cs : cases) {
    // 32-bit builds skip the sets with more than five primes.
    if (sizeof(void*) == 4 && cs.f > 5) continue;
    SCOPED_TRACE(testing::Message() << "f=" << cs.f << " m=" << cs.m << " b=" << cs.b << " c=" << cs.c << " B=" << cs.B
                                    << " W=" << cs.W);
    BuiltEntry be(cs.f, cs.m, 7);
    for (auto k : kinds) {
      Work w(cs.f, cs.c);
      N64_TwiddleState st;
      k.build(&st, w.r, be.entry, cs.b, cs.c, cs.B, cs.W);
      EXPECT_EQ(st.work, w.r);
      EXPECT_EQ(st.levels, cs.c);
      check_state(be.entry, st, k.inverse, k.nega, cs.b, cs.B, cs.W);
    }
  }
}

TEST(N64TwiddleStates, StepsAdvancesAndInverses) {
  // m = 7 at two row levels: the backward advance (W = -1) is built, and undoes
  // exactly the kernel's walk of one column
  BuiltEntry be(5, 7, 7);
  const N64_TableEntry* e = be.entry;
  u64_t R = e->row_points;
  for (s32_t W : {-1, 1, 3}) {
    // Only the backward advance uses two row levels.
    u32_t b = W < 0 ? 2 : 6, c = 2;
    Work wf(5, c), wi(5, c);
    N64_TwiddleState f, i;
    NTT64_twiddles_fwd_w(&f, wf.r, e, b, c, 1, W);
    NTT64_twiddles_inv_w(&i, wi.r, e, b, c, 1, W);
    Work fresh(5, c);
    N64_TwiddleState g;
    // Starting at column 1, the walk of R/8 steps of 8 adds R, reaching column 2. W = 1 then gives
    // 2 + 1 = 3, W = 3 gives 2 + 7 = 9, and W = -1 goes back to 1.
    u64_t next = W < 0 ? 1 : 2 + ((1ull << W) - 1) * 1;  // column after the walk and the advance
    NTT64_twiddles_fwd(&g, fresh.r, e, b, c, next);
    for (u32_t j = 0; j < 5; j++) {
      u64_t p = e->set.get()->primes[j];
      for (u32_t r = 0; r < 4; r++) {
        N64_TwiddleRecord& x = f.record(j, r);
        const N64_TwiddleRecord& y = i.record(j, r);
        // Forward and inverse states hold mutually inverse twiddles.
        EXPECT_EQ(mul_mod(x.step.w[0], y.step.w[0], p), 1u);
        EXPECT_EQ(mul_mod(x.advance.w[0], y.advance.w[0], p), 1u);
        for (int t = 0; t < 8; t++) EXPECT_EQ(mul_mod(x.running[t], y.running[t], p), 1u);
        // the kernel's walk: R/8 steps along the row
        for (u64_t n = 0; n < R / 8; n++)
          for (int t = 0; t < 8; t++) x.running[t] = mul_mod(x.running[t], x.step.w[0], p);
      }
    }
    // The advance after the manual walk must land exactly on a state built fresh at column next.
    n64_twiddles_advance(&f, e);
    for (u32_t j = 0; j < 5; j++)
      for (u32_t r = 0; r < 4; r++)
        for (int t = 0; t < 8; t++) ASSERT_EQ(f.record(j, r).running[t], g.record(j, r).running[t]) << W;
  }
#if defined(TARNEX_X64)
  // the vector advance against the portable one
  Work a(5, 3), b2(5, 3);
  N64_TwiddleState s1, s2;
  // Two identical states, so the vector and portable advances can be compared byte for byte.
  NTT64_twiddles_inv_nw(&s1, a.r, e, 6, 3, 9, 2);
  NTT64_twiddles_inv_nw(&s2, b2.r, e, 6, 3, 9, 2);
  n64_kernels_avx2().twiddles_advance(&s1, e);
  n64_kernels_portable().twiddles_advance(&s2, e);
  EXPECT_EQ(std::memcmp(a.r, b2.r, sizeof(N64_TwiddleRecord) * (5 << 3)), 0);
#endif
}

// States that step back to their column (W < 0) at two row levels: R exceeds the
// full root table's bound there for m = 5 and 7, and the state must still be built.
TEST(N64TwiddleStates, BackwardAdvanceAtTwoRowLevelsForEveryRadix) {
  // Covers the odd radices 1, 3, 5 and 7.
  for (u32_t m = 1; m <= 7; m += 2) {
    SCOPED_TRACE(m);
    BuiltEntry be(3, m, 5);
    Builder builders[] = {NTT64_twiddles_fwd_w, NTT64_twiddles_inv_w, NTT64_twiddles_fwd_nw, NTT64_twiddles_inv_nw};
    for (int k = 0; k < 4; k++) {
      Work w(3, 2);
      N64_TwiddleState st;
      builders[k](&st, w.r, be.entry, 2, 2, 3, -1);
      // k % 2 and k >= 2 match the order of builders: inverse at odd k, negacyclic for the last
      // two.
      check_state(be.entry, st, k % 2 == 1, k >= 2, 2, 3, -1);
    }
  }
}

TEST(N64TwiddleStatesDeathTest, InvalidParametersStop) {
  BuiltEntry be(3, 3, 5);
  Work w(3, 2);
  N64_TwiddleState st;
  // Each of these parameter sets is expected to stop the program with exit code 1.
  EXPECT_EXIT(NTT64_twiddles_fwd(&st, w.r, be.entry, 4, 1, 0), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(NTT64_twiddles_inv(&st, w.r, be.entry, 4, 2, 16), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(NTT64_twiddles_fwd_n(&st, w.r, be.entry, 4, 2, 32), testing::ExitedWithCode(1), "");
}

}  // namespace
