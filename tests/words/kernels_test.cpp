// Word kernels without GMP (both programs): known values, the portable
// kernels against a naive method on 16-bit digits, and the fast 64-bit
// kernels against their portable twins.
#include <gtest/gtest.h>
#include "tests/numbers/number_test_util.h"
#include "words/kernels.h"
#include "words/kernels_portable.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class Kernels : public ::testing::Test {};
TYPED_TEST_SUITE(Kernels, WordTypes);

// ---- a naive method on 16-bit digits ----------------------------------------
using Digits = std::vector<u32_t>;  // base 2^16, least significant first

template <typename W>
Digits to_digits(const W* p, size_t n) {
  Digits d;
  for (size_t i = 0; i < n; i++) {
    for (size_t k = 0; k < sizeof(W) / 2; k++) d.push_back((u32_t)((u64_t)p[i] >> (16 * k)) & 0xFFFF);
  }
  return d;
}
template <typename W>
std::vector<W> from_digits(const Digits& d, size_t n) {
  std::vector<W> v(n, 0);
  for (size_t i = 0; i < d.size() && i / (sizeof(W) / 2) < n; i++) {
    v[i / (sizeof(W) / 2)] |= (W)((W)d[i] << (16 * (i % (sizeof(W) / 2))));
  }
  return v;
}
Digits naive_add(Digits a, const Digits& b, u32_t c) {
  a.resize(std::max(a.size(), b.size()) + 1, 0);
  for (size_t i = 0; i < a.size(); i++) {
    u32_t t = a[i] + (i < b.size() ? b[i] : 0) + c;
    a[i] = t & 0xFFFF;
    c = t >> 16;
  }
  return a;
}
Digits naive_mul(const Digits& a, const Digits& b) {
  std::vector<u64_t> acc(a.size() + b.size() + 1, 0);
  for (size_t i = 0; i < a.size(); i++) {
    for (size_t j = 0; j < b.size(); j++) acc[i + j] += (u64_t)a[i] * b[j];
  }
  Digits r(acc.size());
  u64_t c = 0;
  for (size_t i = 0; i < acc.size(); i++) {
    u64_t t = acc[i] + c;
    r[i] = (u32_t)(t & 0xFFFF);
    c = t >> 16;
  }
  return r;
}

TYPED_TEST(Kernels, PortableAgainstNaiveDigits) {
  using W = TypeParam;
  std::mt19937_64 rng(20);
  for (size_t n : {1, 2, 3, 4, 5, 9, 17}) {
    for (int pat = 0; pat < 4; pat++) {
      auto a = random_words<W>(rng, n, pat);
      auto b = random_words<W>(rng, n, (pat + 1) % 4);
      auto da = to_digits(a.data(), n), db = to_digits(b.data(), n);
      for (u8_t c = 0; c < 2; c++) {
        std::vector<W> s(n + 1);
        s[n] = portable::add(s.data(), a.data(), b.data(), n, c);
        ASSERT_EQ(from_digits<W>(naive_add(da, db, c), n + 1), s);
        // a - b - c, checked as (a - b - c) + b + c = a modulo W^n
        std::vector<W> d(n);
        u8_t bo = portable::sub(d.data(), a.data(), b.data(), n, c);
        auto back = from_digits<W>(naive_add(to_digits(d.data(), n), db, c), n + 1);
        ASSERT_EQ(std::vector<W>(back.begin(), back.begin() + n), a);
        ASSERT_EQ((W)bo, back[n]);
      }
      W w = (W)rng();
      std::vector<W> m(n + 1);
      m[n] = portable::mul_uW(m.data(), a.data(), n, w, W(0));
      ASSERT_EQ(from_digits<W>(naive_mul(da, to_digits(&w, 1)), n + 1), m);
      size_t nb = 1 + rng() % 6;
      auto bb = random_words<W>(rng, nb, pat);
      std::vector<W> out(n + nb);
      if constexpr (sizeof(W) == 4) {
        portable::mulB_c32i(out.data(), a.data(), n, bb.data(), nb);
      } else {
        portable::mul_rows(out.data(), a.data(), n, bb.data(), nb);
      }
      ASSERT_EQ(from_digits<W>(naive_mul(da, to_digits(bb.data(), nb)), n + nb), out);
    }
  }
}

// The 64-bit kernels of the program (MULX/ADX in vesk) against the portable twins.
TEST(Kernels64, FastAgainstPortable) {
  std::mt19937_64 rng(21);
  const size_t big = sizeof(void*) == 4 ? 40 : 3000;
  for (size_t n : {(size_t)1, (size_t)2, (size_t)3, (size_t)4, (size_t)5, (size_t)7, (size_t)8, (size_t)13, big}) {
    for (int pat = 0; pat < 4; pat++) {
      auto a = random_words<u64_t>(rng, n, pat);
      auto b = random_words<u64_t>(rng, n, (pat + 2) % 4);
      u8_t c = pat & 1;
      std::vector<u64_t> f(n), p(n);
      ASSERT_EQ(kzp_add(f.data(), a.data(), b.data(), n, c), portable::add(p.data(), a.data(), b.data(), n, c));
      ASSERT_EQ(f, p);
      ASSERT_EQ(kzp_sub(f.data(), a.data(), b.data(), n, c), portable::sub(p.data(), a.data(), b.data(), n, c));
      ASSERT_EQ(f, p);
      f = a;
      p = a;
      ASSERT_EQ(kzp_add_ip(f.data(), b.data(), n, c), portable::add_ip(p.data(), b.data(), n, c));
      ASSERT_EQ(f, p);
      ASSERT_EQ(kzp_sub_ip(f.data(), b.data(), n, c), portable::sub_ip(p.data(), b.data(), n, c));
      ASSERT_EQ(f, p);
      u64_t w = pat == 1 ? ~(u64_t)0 : rng(), cw = rng();
      ASSERT_EQ(kzp_mul_uW(f.data(), a.data(), n, w, cw), portable::mul_uW(p.data(), a.data(), n, w, cw));
      ASSERT_EQ(f, p);
      f = a;
      p = a;
      ASSERT_EQ(kzp_mul_uW_ip(f.data(), n, w, cw), portable::mul_uW(p.data(), p.data(), n, w, cw));
      ASSERT_EQ(f, p);
      if (n >= 2) {
        size_t nb = 1 + rng() % std::min<size_t>(n, 40);
        std::vector<u64_t> fo(n + nb), po(n + nb);
        kzb_MULB_c64i_mulB(fo.data(), a.data(), n, b.data(), nb);
        portable::mul_rows(po.data(), a.data(), n, b.data(), nb);
        ASSERT_EQ(fo, po) << n << "x" << nb;
      }
    }
  }
}

// Squares of every length 1 .. 64 and a few longer ones against the naive
// product of the operand with itself: the basecase square of both word sizes
// and, for 64-bit words, the portable square and the program's own (MULX/ADX
// in vesk). Exactly 2n words are written.
TYPED_TEST(Kernels, SquaresAgainstNaiveDigits) {
  using W = TypeParam;
  std::mt19937_64 rng(23);
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 64; n++) lengths.push_back(n);
  for (size_t n : {97, 130}) lengths.push_back(n);
  const W GUARD = (W)0x3C3C3C3C3C3C3C3Cull;
  for (size_t n : lengths) {
    for (int pat : {0, 1, 3}) {
      auto a = random_words<W>(rng, n, pat);
      auto da = to_digits(a.data(), n);
      auto expect = from_digits<W>(naive_mul(da, da), 2 * n);
      std::vector<W> out(2 * n + 2, GUARD);
      auto check = [&](const char* what) {
        ASSERT_EQ(std::vector<W>(out.begin(), out.begin() + 2 * n), expect) << what << " n=" << n << " pattern " << pat;
        ASSERT_EQ(out[2 * n], GUARD) << what << " n=" << n;
        ASSERT_EQ(out[2 * n + 1], GUARD) << what << " n=" << n;
        std::fill(out.begin(), out.end(), GUARD);
      };
      kzp_sqrB(out.data(), a.data(), n);
      check("kzp_sqrB");
      if constexpr (sizeof(W) == 8) {
        portable::sqr_rows(out.data(), a.data(), n);
        check("portable");
        kzb_MULB_c64i_sqrB(out.data(), a.data(), n);
        check("kzb_MULB_c64i_sqrB");
      }
    }
  }
}

// The program's 64-bit basecase square against the portable twin over longer
// operands and edge patterns (long carry runs through the doubling).
TEST(Kernels64, FastSquareAgainstPortable) {
  std::mt19937_64 rng(24);
  const size_t big = sizeof(void*) == 4 ? 90 : 700;
  for (size_t n : {(size_t)65, (size_t)66, (size_t)67, (size_t)68, (size_t)255, big}) {
    for (int pat = 0; pat < 4; pat++) {
      auto a = random_words<u64_t>(rng, n, pat);
      if (pat == 2) a[n / 2] = ~(u64_t)0;  // all zeros but one full word
      std::vector<u64_t> f(2 * n, 1), p(2 * n, 2);
      kzb_MULB_c64i_sqrB(f.data(), a.data(), n);
      portable::sqr_rows(p.data(), a.data(), n);
      ASSERT_EQ(f, p) << n << " pattern " << pat;
    }
  }
}

// Known values: ripples, borrows and the all-ones product.
TYPED_TEST(Kernels, KnownValues) {
  using W = TypeParam;
  const W M = ONES<W>;
  {
    W p[3] = {M, M, M};
    EXPECT_EQ(kzp_carry_ripple_n(p, 3, 1), 1);
    EXPECT_EQ(p[0] | p[1] | p[2], W(0));
    W q[2] = {M, 5};
    EXPECT_EQ(kzp_carry_ripple_n(q, 2, 1), 0);
    EXPECT_EQ(q[0], W(0));
    EXPECT_EQ(q[1], W(6));
    W r[2] = {M, 5};
    EXPECT_EQ(kzp_carry_ripple_n(r, 2, 0), 0);
    EXPECT_EQ(r[0], M);
    W u[4] = {M, M, 9, 9};
    kzp_carry_ripple(u, 1);
    EXPECT_EQ(u[2], W(10));
    EXPECT_EQ(u[3], W(9));
  }
  {
    W d[3] = {0, 0, 7};
    W one = 1;
    kzp_sub_ip_ripple(d, &one, 1, 0);
    EXPECT_EQ(d[0], M);
    EXPECT_EQ(d[1], M);
    EXPECT_EQ(d[2], W(6));
  }
  {
    // na = 5, nb = 9 with every word W - 1: top word W - 1, lowest word 1
    std::vector<W> a(5, M), b(9, M), out(14);
    kzp_mulB(out.data(), a.data(), 5, b.data(), 9);
    EXPECT_EQ(out[13], M);
    EXPECT_EQ(out[0], W(1));
    EXPECT_EQ(out[4], W(0));
    EXPECT_EQ(out[5], M);
    EXPECT_EQ(out[9], M - 1);
    W sq[2];
    kzp_sqrB(sq, &M, 1);
    EXPECT_EQ(sq[0], W(1));
    EXPECT_EQ(sq[1], M - 1);
  }
}

}  // namespace
