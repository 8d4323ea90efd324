// Root powers of the prime groups and the twiddle states against
// their closed forms, computed by plain modular powering of each prime's root.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "multiply/c17/c17_twiddles.h"
#include "tests/multiply/c17/naive_residues.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
namespace nv = c17naive;

// Builds the tables for the prime set of (f, m); data holds what build_owned returns, for as long
// as T lives.
struct Tables {
  C17_TableEntry e;
  OwnedBuffer data;
  const C17_PrimeSet& set;
  Tables(u32_t f, u32_t m) : set(*c17_prime_set(f, m)) {
    e.init(set, {7, 8});
    data = e.build_owned();
  }
  // The root of order m*2^L of prime i.
  u64_t root(u32_t i, u32_t L) const { return nv::root(set.roots[i], set.kmax, L, set.primes[i]); }
};

// Reverses the low bits; for example, rev(1, 3) = 4 and rev(6, 3) = 3.
u64_t rev(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

TEST(C17Twiddles, RootPowersOfEveryGroup) {
  const Tables T(9, 3);
  using Fn = void (*)(const C17_GroupBlock*, u32_t, u32_t, u64_t, u64_t*);
  struct Table {
    Fn fn;
    bool inverse, pow2;
  } fns[] = {{C17_root_pow_t0, false, false},
             {C17_root_pow_t1, true, false},
             {C17_root_pow_t2, false, true},
             {C17_root_pow_t3, true, true}};
  struct Case {
    u32_t a;
    u64_t b;
  } cases[] = {{1, 0}, {1, 1}, {13, 5}, {13, 8191}, {20, 0x9a5b3}, {39, ((u64_t)1 << 39) - 1}, {6, 32}};
  for (const Table& t : fns)
    for (const Case& c : cases) {
      u64_t out[12];
      // Three groups of four lanes fill out[12]; with 9 primes, lanes 9 to 11 fall past the last
      // prime.
      t.fn(T.e.group_blocks, 3, c.a, c.b, out);
      for (u32_t g = 0; g < 3; g++)
        for (u32_t l = 0; l < 4; l++) {
          const u32_t i = 4 * g + l < 9 ? 4 * g + l : 8;  // the last group repeats prime 8
          const u64_t p = T.set.primes[i];
          u64_t r = T.root(i, c.a);
          // The pow2 forms cube the root first, and the inverse forms then invert it, before
          // raising it to b.
          if (t.pow2) r = nv::pow(r, 3, p);
          if (t.inverse) r = nv::inv(r, p);
          EXPECT_EQ(out[4 * g + l], nv::pow(r, c.b, p)) << c.a << " " << c.b << " group " << g << " lane " << l;
        }
    }
  // b = 2^a - 1 at a = 1 is the root of order 2: p - 1.
  u64_t out[12];
  C17_root_pow_t3(T.e.group_blocks, 3, 1, 1, out);
  // out[5] is group 1, lane 1, which is prime 5; cubing and inverting p - 1 both leave p - 1.
  EXPECT_EQ(out[5], T.set.primes[5] - 1);
  // b = 32 at a = 5 reaches 2^a, outside the accepted range, and must end the process with code 1.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_root_pow_t0(T.e.group_blocks, 3, 5, 32, out);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

// Record r of prime j holds output k = rev_t(r), with the exponent e = k
// (plain) or o = 2k + 1 (half-index): S = psi^(4e), V lane l = psi^(e(Rd +
// l)), Y = psi^(eR(2^W - 1)) (W > 0) or psi^(-eR) (W < 0), psi of order
// R*2^a (half-index: R*2^(a+1)); the inverse states hold the inverses.
TEST(C17Twiddles, StatesHoldTheirClosedForms) {
  using Builder = void (*)(C17_TwiddleState&, C17_TwiddleRecord*, const C17_TableEntry&, u32_t, u32_t, u64_t, s32_t);
  struct Case {
    bool half;
    u32_t f, m, a, t;
    u64_t d;
    s32_t W;
  } cases[] = {{true, 4, 3, 6, 3, 5, 2},   {true, 4, 3, 6, 3, 5, -1},  {true, 4, 3, 6, 3, 0, 0},
               {true, 9, 7, 9, 4, 700, 3}, {true, 6, 1, 4, 2, 31, -5}, {true, 8, 5, 12, 5, 1, 1},
               {false, 4, 1, 6, 3, 5, 1},  {false, 9, 3, 8, 4, 0, 3},  {false, 7, 5, 10, 2, 1023, -2},
               {false, 5, 7, 5, 5, 17, 0}, {false, 6, 7, 6, 2, 0, 0},  {false, 4, 1, 5, 5, 0, 0},
               {true, 9, 5, 3, 3, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.half ? "half-index" : "plain") << " f " << c.f << " m " << c.m << " a " << c.a
                                    << " t " << c.t << " d " << c.d << " W " << c.W);
    const Tables T(c.f, c.m);
    const u64_t R = T.e.points;
    // The exponent adds e.shift to a, plus 1 for half-index, so psi = T.root(j, q) has the order
    // given above.
    const u32_t q = c.a + T.e.shift + (c.half ? 1 : 0);
    const Builder fb = c.half ? C17_twiddles_fwd_hw : C17_twiddles_fwd_w;
    const Builder ib = c.half ? C17_twiddles_inv_hw : C17_twiddles_inv_w;
    // c.f primes times 2^t rows of records, indexed (j << t) + r, as in the leaves.
    std::vector<C17_TwiddleRecord> fwd((size_t)c.f << c.t), inv((size_t)c.f << c.t);
    C17_TwiddleState sf, si;
    fb(sf, fwd.data(), T.e, c.a, c.t, c.d, c.W);
    ib(si, inv.data(), T.e, c.a, c.t, c.d, c.W);
    EXPECT_EQ(sf.records, fwd.data());
    EXPECT_EQ(sf.levels, c.t);
    EXPECT_EQ(sf.primes, c.f);
    EXPECT_EQ(sf.weighted, c.W != 0);
    EXPECT_EQ(si.weighted, c.W != 0);
    for (u32_t j = 0; j < c.f; j++) {
      const u64_t p = T.set.primes[j], psi = T.root(j, q);
      for (u64_t r = 0; r < ((u64_t)1 << c.t); r++) {
        const u64_t e = c.half ? 2 * rev(r, c.t) + 1 : rev(r, c.t);
        const C17_TwiddleRecord &F = fwd[(j << c.t) + r], &I = inv[(j << c.t) + r];
        const u64_t S = nv::pow(psi, 4 * e, p);
        // Y is 0 when W is 0, that is, when there is no jump; the inverse jump is then not
        // checked.
        const u64_t Y = c.W == 0  ? 0
                        : c.W > 0 ? nv::pow(psi, e * R * ((1u << c.W) - 1), p)
                                  : nv::inv(nv::pow(psi, e * R, p), p);
        for (int l = 0; l < 4; l++) {
          const u64_t V = nv::pow(psi, e * (R * c.d + l), p);
          ASSERT_EQ(F.step[l], S) << "prime " << j << " record " << r;
          // Only the low 52 bits of each companion are compared; the bits above are not checked.
          ASSERT_EQ(F.step_c[l] & ((1ull << 52) - 1), nv::companion(S, p));
          ASSERT_EQ(F.jump[l], Y) << "prime " << j << " record " << r;
          ASSERT_EQ(F.jump_c[l] & ((1ull << 52) - 1), nv::companion(Y, p));
          ASSERT_EQ(F.running[l], V) << "prime " << j << " record " << r << " lane " << l;
          // The inverse state is checked by its product with the forward value being 1, not
          // against a computed inverse.
          ASSERT_EQ(nv::mul(I.step[l], S, p), 1u);
          ASSERT_EQ(I.step_c[l] & ((1ull << 52) - 1), nv::companion(I.step[l], p));
          ASSERT_EQ(nv::mul(I.running[l], V, p), 1u);
          if (c.W != 0) {
            ASSERT_EQ(nv::mul(I.jump[l], Y, p), 1u);
          }
        }
      }
    }
  }
  // Without a jump the _w and _hw builders are the plain and half-index ones.
  const Tables T(6, 3);
  std::vector<C17_TwiddleRecord> x(6 << 3), y(6 << 3);
  C17_TwiddleState s;
  // With W = 0, the jump builders must give the same records, byte for byte, as the builders
  // without a jump.
  C17_twiddles_inv_w(s, x.data(), T.e, 7, 3, 9, 0);
  C17_twiddles_inv(s, y.data(), T.e, 7, 3, 9);
  EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])), 0);
  C17_twiddles_fwd_hw(s, x.data(), T.e, 7, 3, 200, 0);
  C17_twiddles_fwd_h(s, y.data(), T.e, 7, 3, 200);
  EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])), 0);
}

TEST(C17Twiddles, JumpStatesNeedTwoLevels) {
  const Tables T(4, 1);
  // 4 primes times 2^2 rows of records.
  std::vector<C17_TwiddleRecord> buf(4 << 2);
  C17_TwiddleState s;
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_twiddles_fwd_hw(s, buf.data(), T.e, 6, 1, 3, 2);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_twiddles_inv_zero(s, buf.data(), T.e, 6, 1);
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
