// Half-length products joined by the Chinese remainder theorem, checked with
// plain digit arithmetic and schoolbook products: the split residues, the
// combination of two residues, whole products and windows of both word sizes.
#include "multiply/crt.h"

#include <gtest/gtest.h>

#include "crt_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace crttest;

namespace {

Digits random_digits(std::mt19937_64& rng, size_t n) { return multest::random_words<u32_t>(rng, n); }

// An n-digit A whose low N digits are its high digits minus 1: A = -1 modulo
// 2^(32N) + 1.
Digits minus_one_fermat(std::mt19937_64& rng, size_t n, size_t N) {
  Digits a = random_digits(rng, n);
  a[N] |= 1;  // hi >= 1, so that lo = hi - 1 fits
  Digits hi(a.begin() + N, a.end()), lo = hi;
  lo.resize(N, 0);
  Digits one(N, 0);
  one[0] = 1;
  sub_into(lo, one);
  std::copy(lo.begin(), lo.end(), a.begin());
  return a;
}

TEST(CrtSplit, ResiduesAreThoseOfTheOperand) {
  std::mt19937_64 rng(7);
  enum Kind { RANDOM, ONES, MINUS_ONE, SUM_WRAPS };
  struct Case {
    size_t N, n;
    Kind kind;
  } cases[] = {{1, 2, RANDOM},    {5, 6, RANDOM},    {8, 13, RANDOM},   {8, 16, ONES},      {3, 5, ONES},
               {4, 8, MINUS_ONE}, {6, 9, MINUS_ONE}, {1, 2, MINUS_ONE}, {7, 14, SUM_WRAPS}, {7, 9, SUM_WRAPS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.N << ", n " << c.n << ", kind " << c.kind);
    Digits a = c.kind == ONES        ? multest::ones_words<u32_t>(c.n)
               : c.kind == MINUS_ONE ? minus_one_fermat(rng, c.n, c.N)
                                     : random_digits(rng, c.n);
    if (c.kind == SUM_WRAPS) {
      // lo + hi carries out of N digits: top digits of both halves high.
      a[c.n - c.N - 1] = 0xFFFFFFF0u;
      a[c.n - 1] = 0xFFFFFFF0u;
      if (c.n - c.N < c.N) std::fill(a.begin() + (c.n - c.N), a.begin() + c.N, ~0u);
    }
    Digits cyc(c.N + 1, 0xDEADBEEF), neg(c.N + 1, 0xDEADBEEF);
    bool wraps = CRT_split(a.data(), c.n, cyc.data(), neg.data(), c.N);
    EXPECT_EQ(cyc[c.N], 0xDEADBEEFu);
    EXPECT_EQ(neg[c.N], 0xDEADBEEFu);
    cyc.resize(c.N);
    neg.resize(c.N);
    EXPECT_EQ(mod_mersenne(cyc, c.N), mod_mersenne(a, c.N));
    int top_ref, top;
    Digits ref = mod_fermat(a, c.N, top_ref);
    EXPECT_EQ(mod_fermat(with_top(neg, wraps), c.N, top), ref);
    EXPECT_EQ(top, top_ref);
    EXPECT_EQ(wraps, c.kind == MINUS_ONE);
    if (wraps) {
      EXPECT_TRUE(all_zero(neg));
    }
  }
}

TEST(CrtCombine, SolvesBothCongruencesBelowTheModulus) {
  std::mt19937_64 rng(11);
  enum Pattern { RANDOM, ZERO, ONES };
  struct Case {
    size_t N;
    Pattern c, n;
    int t;
  } cases[] = {{1, RANDOM, RANDOM, 0}, {3, RANDOM, RANDOM, 0}, {130, RANDOM, RANDOM, 0}, {300, RANDOM, RANDOM, 0},
               {4, RANDOM, ZERO, 1},   {129, RANDOM, ZERO, 1}, {5, ZERO, ZERO, 1},       {5, ONES, ONES, 0},
               {6, ONES, ZERO, 1},     {256, ONES, ONES, 0},   {7, ZERO, ONES, 0},       {2, RANDOM, ONES, 0}};
  auto make = [&](Pattern p, size_t N) {
    return p == RANDOM ? random_digits(rng, N) : p == ONES ? multest::ones_words<u32_t>(N) : Digits(N, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.N << ", patterns " << c.c << "/" << c.n << ", t " << c.t);
    Digits C = make(c.c, c.N), Nn = make(c.n, c.N);
    Digits x(2 * c.N + 1, 0xDEADBEEF);
    CRT_combine(x.data(), 0, 2 * c.N, C.data(), Nn.data(), c.t, c.N);
    EXPECT_EQ(x[2 * c.N], 0xDEADBEEFu);
    x.resize(2 * c.N);
    EXPECT_FALSE(all_ones(x)) << "not below W^(2N) - 1";
    EXPECT_EQ(mod_mersenne(x, c.N), mod_mersenne(C, c.N));
    int top_x, top_ref;
    Digits fx = mod_fermat(x, c.N, top_x);
    EXPECT_EQ(fx, mod_fermat(with_top(Nn, c.t), c.N, top_ref));
    EXPECT_EQ(top_x, top_ref);
  }
}

// (got - want) modulo the window: 0, or one unit either way at the window's
// lowest word.
void expect_within_one(const Digits& got, const Digits& want) {
  if (got.empty()) return;
  Digits d = got;
  sub_into(d, want);
  Digits one(d.size(), 0);
  one[0] = 1;
  EXPECT_TRUE(all_zero(d) || d == one || all_ones(d)) << "window differs by more than one unit";
}

template <typename W>
class CrtMulp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(CrtMulp, WordTypes);

enum Operands { RANDOM, ONES, A_MINUS_ONE, A_MINUS_ONE_B_ONE, A_MINUS_ONE_B_ZERO, B_ZERO };

template <typename W>
void operands(std::mt19937_64& rng, Operands kind, size_t N, size_t na, size_t nb, std::vector<W>& a,
              std::vector<W>& b) {
  a = kind == ONES ? multest::ones_words<W>(na) : multest::random_words<W>(rng, na);
  b = kind == ONES ? multest::ones_words<W>(nb) : multest::random_words<W>(rng, nb);
  constexpr size_t D = sizeof(W) / 4;
  if (kind == A_MINUS_ONE || kind == A_MINUS_ONE_B_ONE || kind == A_MINUS_ONE_B_ZERO) {
    Digits d = minus_one_fermat(rng, na * D, N * D);
    std::memcpy(a.data(), d.data(), d.size() * 4);
  }
  if (kind == A_MINUS_ONE_B_ONE) {
    std::fill(b.begin(), b.end(), W(0));
    b[0] = 1;
  }
  if (kind == A_MINUS_ONE_B_ZERO || kind == B_ZERO) std::fill(b.begin(), b.end(), W(0));
}

TYPED_TEST(CrtMulp, ProductsAndWindowsMatchTheFullProduct) {
  using W = TypeParam;
  std::mt19937_64 rng(sizeof(W));
  struct Case {
    size_t N, na, nb;
    Operands kind;
    upL_t slack;
  } cases[] = {
      {8, 5, 3, RANDOM, 0},     // no split
      {8, 8, 8, RANDOM, 0},     // whole length, no split
      {8, 8, 8, ONES, 0},       // halves of the product sum to W^N - 1
      {8, 3, 13, RANDOM, 64},   // B longer: exchanged, then split
      {16, 20, 12, RANDOM, 0},  // split, na + nb = 2N
      {16, 30, 2, ONES, 8},     // split, cyclic sum wraps
      {9, 17, 1, ONES, 0},
      {70, 100, 40, RANDOM, 0},  // combination over several batches
      {70, 71, 69, ONES, 0},
      {12, 20, 4, A_MINUS_ONE, 0},        // negacyclic product is -B
      {12, 23, 1, A_MINUS_ONE_B_ONE, 0},  // -1 as W^N with the flag
      {12, 15, 3, A_MINUS_ONE_B_ZERO, 0},
      {10, 10, 5, B_ZERO, 0},
      {1, 1, 1, ONES, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << c.N << ", na " << c.na << ", nb " << c.nb << ", kind " << c.kind);
    std::vector<W> a, b;
    operands<W>(rng, c.kind, c.N, c.na, c.nb, a, b);
    std::vector<W> full = multest::naive_mul(a, b);
    full.resize(2 * c.N, 0);
    SchoolbookCrtTransform t(c.N, sizeof(W), c.slack);

    // Whole product, then windows: inside the low half, across word N, inside
    // the high half, reaching past 2N (zeros there).
    const size_t N = c.N, P = 2 * c.N;
    struct Window {
      size_t s, e;
    } windows[] = {{0, P}, {0, c.na + c.nb}, {0, (N + 1) / 2}, {N / 2, N + 1}, {1, P},
                   {N, P}, {N + 1, P},       {P - 1, P},       {N / 2, P + 3}, {P, P + 2}};
    for (const Window& w : windows) {
      if (w.s >= w.e) continue;
      SCOPED_TRACE(::testing::Message() << "window [" << w.s << ", " << w.e << ")");
      CrtArea area(t);
      const size_t len = w.e - w.s;
      std::vector<W> out(len + 4, W(0x6B6B6B6B6B6B6B6Bull));
      t.negacyclic_inverses = 0;
      CRT_mulp(t, out.data(), w.s, w.e, a.data(), c.na, b.data(), c.nb, area.data());
      EXPECT_TRUE(area.guards_intact()) << "wrote past the work area";
      for (size_t i = len; i < out.size(); i++) EXPECT_EQ(out[i], W(0x6B6B6B6B6B6B6B6Bull)) << "past the window";
      bool minus_one = c.kind == A_MINUS_ONE || c.kind == A_MINUS_ONE_B_ONE || c.kind == A_MINUS_ONE_B_ZERO;
      EXPECT_EQ(t.negacyclic_inverses, minus_one ? 0 : 1);

      std::vector<W> want(len, 0);
      for (size_t i = w.s; i < std::min(w.e, P); i++) want[i - w.s] = full[i];
      std::vector<W> got(out.begin(), out.begin() + len);
      if (w.s == 0 && w.e >= c.na + c.nb) {
        // The whole product: with na + nb < 2N nothing wraps around, with
        // na + nb = 2N the end-around correction makes it exact.
        EXPECT_EQ(got, want);
      } else {
        // Other windows get no end-around correction and, above word N, no
        // carry from the low half.
        size_t e = std::min(w.e, P);
        std::vector<W> got_in(got.begin(), got.begin() + (e - w.s)), want_in(want.begin(), want.begin() + (e - w.s));
        expect_within_one(to_digits(got_in.data(), got_in.size()), to_digits(want_in.data(), want_in.size()));
        for (size_t i = e - w.s; i < len; i++) EXPECT_EQ(got[i], W(0)) << "above the product";
      }
    }
  }
}

TYPED_TEST(CrtMulp, LengthsTheTransformCannotServeAreFatal) {
  using W = TypeParam;
  std::vector<W> a(9, 1), b(8, 1), out(17);
  SchoolbookCrtTransform t(8, sizeof(W));
  CrtArea area(t);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        CRT_mulp(t, out.data(), 0, 17, a.data(), 9, b.data(), 8, area.data());
      },
      ::testing::ExitedWithCode(1), "CRT_mulp\\(\\): Convolution length is not long enough\\.");
  t.set_length_bits(8 * sizeof(W) * 8 + 16);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        CRT_mulp(t, out.data(), 0, 8, a.data(), 4, b.data(), 4, area.data());
      },
      ::testing::ExitedWithCode(1), "CRT_mulp\\(\\): Convolution length is not divisible by the word-size\\.");
}

}  // namespace
