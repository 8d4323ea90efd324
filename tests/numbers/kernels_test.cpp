// Word kernels without GMP (both programs): known values, the portable
// kernels against a naive method on 16-bit digits, and the fast 64-bit
// kernels against their portable twins.
#include <gtest/gtest.h>
#include "number_test_util.h"
#include "numbers/kernels.h"
#include "numbers/kernels_portable.h"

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

// Range products run on the Karatsuba kernels: every window agrees with the
// basecase product (of the operands without their dropped low words, when the
// window starts above the shorter operand), and neither the scratch, sized
// exactly by its formula, nor the output is overrun.
TYPED_TEST(Kernels, RangeProductsAgainstFullProductsWithinTheirScratch) {
  using W = TypeParam;
  std::mt19937_64 rng(25);
  struct Case {
    size_t na, nb, s, e;
  };
  const Case cases[] = {
      {100, 100, 0, 200}, {100, 100, 37, 150}, {100, 100, 99, 101}, {100, 100, 130, 200}, {97, 97, 0, 120},
      {64, 64, 30, 64},   {31, 31, 0, 62},     {30, 30, 0, 60},     {14, 14, 0, 28},      {22, 22, 5, 44},
      {150, 40, 0, 190},  {150, 40, 20, 100},  {150, 40, 60, 190},  {40, 150, 10, 120},   {200, 45, 0, 245},
      {62, 31, 0, 93},    {93, 31, 31, 124},   {124, 31, 0, 155},   {28, 14, 0, 42},      {45, 15, 17, 60},
  };
  const W GUARD = (W)0xC3C3C3C3C3C3C3C3ull;
  for (const Case& k : cases) {
    for (int pat : {0, 1}) {
      auto a = random_top<W>(rng, k.na, pat);
      auto b = random_top<W>(rng, k.nb, pat == 1 ? 1 : 3);
      // the expected window: the full basecase product of what is not dropped
      size_t la = std::max(k.na, k.nb), lb = std::min(k.na, k.nb);
      const W* A = k.na >= k.nb ? a.data() : b.data();
      const W* B = k.na >= k.nb ? b.data() : a.data();
      size_t dA = 0, dB = 0;
      if (lb < k.s) {
        dA = std::min(k.s - lb, la);
        dB = k.s > la ? std::min(k.s - la, lb) : 0;
      }
      auto window_of = [&](const W* x, size_t nx, const W* y, size_t ny, size_t moved) {
        std::vector<W> full(nx + ny);
        kzp_mulB(full.data(), x, nx, y, ny);
        std::vector<W> w;
        for (size_t i = k.s - moved; i < k.e - moved; i++) w.push_back(i < full.size() ? full[i] : W(0));
        return w;
      };
      auto run = [&](const char* what, size_t bytes, const std::vector<W>& expect, auto&& product) {
        ASSERT_EQ(bytes % sizeof(W), 0u);
        const size_t words = bytes / sizeof(W);
        std::vector<W> scratch(words + 4, GUARD), dst(k.e - k.s + 2, GUARD);
        product(dst.data(), scratch.data());
        ASSERT_EQ(std::vector<W>(dst.begin(), dst.end() - 2), expect)
            << what << " " << k.na << "x" << k.nb << " [" << k.s << ", " << k.e << ")";
        for (size_t g = 0; g < 2; g++) ASSERT_EQ(dst[k.e - k.s + g], GUARD) << what << " output overrun";
        for (size_t g = words; g < words + 4; g++) ASSERT_EQ(scratch[g], GUARD) << what << " scratch overrun";
      };
      run("unbalanced", kzp_mul_range_unbalanced_bytes<W>(k.s, k.e, k.na, k.nb),
          window_of(A + dA, la - dA, B + dB, lb - dB, dA + dB), [&](W* dst, W* scratch) {
            kzp_mul_range_unbalanced(dst, k.s, k.e, a.data(), k.na, b.data(), k.nb, scratch);
          });
      if (k.na != k.nb) continue;
      run("equal", kzp_mul_range_bytes<W>(k.s, k.e, k.na), window_of(A + dA, la - dA, B + dB, lb - dB, dA + dB),
          [&](W* dst, W* scratch) { kzp_mul_range(dst, k.s, k.e, a.data(), b.data(), k.na, scratch); });
      run("square", kzp_sqr_range_bytes<W>(k.s, k.e, k.na),
          window_of(a.data() + dA, k.na - dA, a.data() + dA, k.na - dA, 2 * dA),
          [&](W* dst, W* scratch) { kzp_sqr_range(dst, k.s, k.e, a.data(), k.na, scratch); });
    }
  }
}

// Known values: ripples, borrows, the all-ones product and the Karatsuba helpers.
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
  {
    W x[3] = {5, 0, 3}, dst[2] = {9, 9};
    EXPECT_EQ(kzp_karatsuba_cmp_halves(x, 2, x + 2, 1), 1);
    kzp_karatsuba_sub_halves(x, 1, 2, 1, dst);
    EXPECT_EQ(dst[0], W(2));
    EXPECT_EQ(dst[1], W(0));
    W y[4] = {1, 0, 4, 0};  // lo = {1, 0} < hi = {4}
    EXPECT_EQ(kzp_karatsuba_cmp_halves(y, 2, y + 2, 1), 0);
    kzp_karatsuba_sub_halves(y, 0, 2, 1, dst);
    EXPECT_EQ(dst[0], W(3));
    EXPECT_EQ(dst[1], W(0));
    W z[2] = {7, 7};  // equal halves count as lo >= hi
    EXPECT_EQ(kzp_karatsuba_cmp_halves(z, 1, z + 1, 1), 1);
  }
}

TEST(KernelSizes, KaratsubaScratchFormulas) {
  EXPECT_EQ(kzp_kscratch_sum(100, 14), 176u);
  EXPECT_EQ(kzp_kscratch_sum(100, 31), 150u);
  EXPECT_EQ(kzp_kscratch_sum(13, 14), 0u);
  EXPECT_EQ(kzp_kscratch_mul(100), 176u);
  EXPECT_EQ(kzp_kscratch_mul_unbalanced(100, 13), 0u);
  EXPECT_EQ(kzp_kscratch_mul_unbalanced(100, 20), 60u);
  EXPECT_EQ(kzp_mul_bytes<u32_t>(13), 12u * 13 + 4);
  EXPECT_EQ(kzp_mul_bytes<u32_t>(100), 12u * 100 + 4 + 16 * std::max<upL_t>(176 + 200, 100 + 50 + 26));
  EXPECT_EQ(kzp_mul_bytes<u64_t>(30), 24u * 30 + 8);
  EXPECT_EQ(kzp_mul_bytes<u64_t>(100), 24u * 100 + 8 + std::max<upL_t>(8 * 150, 1600 + 8 * 150));
  // a window of the square of 10 words, no dropping: 2m + K(m, T_sqr) words
  EXPECT_EQ(kzp_sqr_range_bytes<u32_t>(3, 12, 10), 4u * 20);
  EXPECT_EQ(kzp_sqr_range_bytes<u32_t>(0, 100, 50), 4u * (100 + 50 + 26));
  // unbalanced 100 x 20: f + g + 2g + K(g, 14)
  EXPECT_EQ(kzp_mul_range_unbalanced_bytes<u32_t>(0, 120, 100, 20), 4u * (120 + 60));
}

// Range squares with s <= n give exactly the words of the full square.
TYPED_TEST(Kernels, SquareRangeIsExactWithinTheOperand) {
  using W = TypeParam;
  std::mt19937_64 rng(22);
  const size_t n = 12;
  auto a = random_top<W>(rng, n, 0);
  std::vector<W> full(2 * n), scratch(8 * n), dst(2 * n);
  kzp_sqrB(full.data(), a.data(), n);
  for (size_t s = 0; s <= n; s += 3) {
    for (size_t e = s + 1; e <= 2 * n; e += 5) {
      kzp_sqr_range(dst.data(), s, e, a.data(), n, scratch.data());
      ASSERT_EQ(std::vector<W>(dst.begin(), dst.begin() + (e - s)), std::vector<W>(full.begin() + s, full.begin() + e));
    }
  }
}

}  // namespace
