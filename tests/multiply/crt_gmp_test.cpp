// Half-length products joined by the Chinese remainder theorem against GMP:
// the split residues, the combination (the CRT solution computed with modular
// inverses) and whole products of both word sizes.
#include "multiply/crt.h"

#include <gtest/gtest.h>

#include "crt_test_util.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace crttest;
using numtest::Mpz;

namespace {

// 2^(32N) - 1 and 2^(32N) + 1.
void moduli(size_t N, Mpz& m1, Mpz& p1) {
  // p1 is derived from the bare power before m1 is decremented in place; the other order would
  // give p1 = 2^(32N). For N = 1 this gives 4294967295 and 4294967297.
  mpz_set_ui(m1, 1);
  mpz_mul_2exp(m1, m1, 32 * N);
  mpz_add_ui(p1, m1, 1);
  mpz_sub_ui(m1, m1, 1);
}

TEST(CrtGmp, SplitGivesTheResiduesModuloBothHalves) {
  std::mt19937_64 rng(31);
  for (size_t N : {1, 2, 7, 64, 333}) {
    // n runs from N + 1 to 2N digits, so the high part holds between 1 and N digits. All-ones
    // operands push both residues to their largest values.
    for (size_t n : {N + 1, N + N / 2 + 1, 2 * N}) {
      for (int ones = 0; ones < 2; ones++) {
        SCOPED_TRACE(::testing::Message() << "N " << N << ", n " << n << ", ones " << ones);
        Digits a = ones ? multest::ones_words<u32_t>(n) : multest::random_words<u32_t>(rng, n);
        Digits cyc(N), neg(N);
        // The negacyclic residue can equal 2^(32N), which needs N + 1 digits. CRT_split returns
        // that extra digit as a flag, and with_top appends it.
        bool top = CRT_split(a.data(), n, cyc.data(), neg.data(), N);
        Mpz m1, p1, x, r, want;
        moduli(N, m1, p1);
        numtest::to_mpz(x, a.data(), n);
        mpz_mod(want, x, m1);
        numtest::to_mpz(r, cyc.data(), N);
        // The cyclic output is reduced before comparing, so either form of zero passes. The
        // negacyclic output is compared unreduced and must be canonical.
        mpz_mod(r, r, m1);
        EXPECT_EQ(mpz_cmp(r, want), 0) << "cyclic residue";
        mpz_mod(want, x, p1);
        Digits nt = with_top(neg, top);
        numtest::to_mpz(r, nt.data(), nt.size());
        EXPECT_EQ(mpz_cmp(r, want), 0) << "negacyclic residue (canonical)";
      }
    }
  }
}

TEST(CrtGmp, CombineIsTheChineseRemainderSolution) {
  std::mt19937_64 rng(37);
  for (size_t N : {1, 2, 127, 128, 129, 500}) {
    for (int t = 0; t < 2; t++) {
      SCOPED_TRACE(::testing::Message() << "N " << N << ", t " << t);
      Digits C = multest::random_words<u32_t>(rng, N), Nn = multest::random_words<u32_t>(rng, N);
      // With t set, Nn is zero and the flag makes V = 2^(32N), a value that N digits alone cannot
      // hold.
      if (t) Nn.assign(N, 0);
      Digits x(2 * N);
      CRT_combine(x.data(), 0, 2 * N, C.data(), Nn.data(), t, N);
      // X = C + (W^N - 1) * k with k = (V - C) / (W^N - 1) modulo W^N + 1.
      Mpz m1, p1, c, v, k, inv, want, got;
      moduli(N, m1, p1);
      numtest::to_mpz(c, C.data(), N);
      Digits nt = with_top(Nn, t);
      numtest::to_mpz(v, nt.data(), nt.size());
      mpz_sub(k, v, c);
      // The moduli are odd and differ by 2, so their gcd is 1 and the inverse must exist.
      ASSERT_NE(mpz_invert(inv, m1, p1), 0);
      mpz_mul(k, k, inv);
      mpz_mod(k, k, p1);
      // k < p1, so want < m1 * p1 = 2^(64N) - 1 and fits the 2N digits of x.
      mpz_mul(want, k, m1);
      mpz_add(want, want, c);
      numtest::to_mpz(got, x.data(), 2 * N);
      EXPECT_EQ(mpz_cmp(got, want), 0);
    }
  }
}

template <typename W>
class CrtGmpProducts : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(CrtGmpProducts, WordTypes);

TYPED_TEST(CrtGmpProducts, WholeProductsMatchGmp) {
  using W = TypeParam;
  // Each word size gets its own seed: 45 for u32_t and 49 for u64_t.
  std::mt19937_64 rng(41 + sizeof(W));
  struct Case {
    size_t N, na, nb;
    bool ones;
  } cases[] = {{32, 32, 32, false},   {32, 33, 31, true},    {100, 150, 50, false}, {100, 199, 1, false},
               {129, 129, 129, true}, {200, 120, 70, false}, {64, 64, 64, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.N << ", na " << c.na << ", nb " << c.nb);
    std::vector<W> a = c.ones ? multest::ones_words<W>(c.na) : multest::random_words<W>(rng, c.na);
    std::vector<W> b = c.ones ? multest::ones_words<W>(c.nb) : multest::random_words<W>(rng, c.nb);
    SchoolbookCrtTransform t(c.N, sizeof(W));
    CrtArea area(t);
    std::vector<W> out(c.na + c.nb);
    CRT_mulp(t, out.data(), 0, c.na + c.nb, a.data(), c.na, b.data(), c.nb, area.data());
    Mpz x, y, p;
    numtest::to_mpz(x, a.data(), c.na);
    numtest::to_mpz(y, b.data(), c.nb);
    mpz_mul(p, x, y);
    // from_mpz widens the GMP product to exactly na + nb words, so the vectors compare whole,
    // including leading zeros.
    EXPECT_EQ(out, numtest::from_mpz<W>(p, c.na + c.nb));
    EXPECT_TRUE(area.guards_intact());
  }
}

}  // namespace
