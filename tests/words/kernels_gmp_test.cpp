// Word kernels against GMP, for both word sizes, over random and edge operands
// of 1 to 10^4 words.
#include <gtest/gtest.h>
#include "tests/numbers/gmp_util.h"
#include "tests/numbers/number_test_util.h"
#include "words/kernels.h"

using namespace kzp;
using namespace numtest;

namespace {

// Lengths run from one word through sizes just below, at and above small powers of two (7, 8, 9;
// 31, 33) up to 10^4 words, so short tails and long carry chains are both reached.
const size_t LENGTHS[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 31, 33, 100, 1000, 10000};

template <typename T>
class KernelsGmp : public ::testing::Test {};
// Each typed test runs once for every word type in WordTypes; branches on sizeof(W) pick kernels
// that exist for one width only.
TYPED_TEST_SUITE(KernelsGmp, WordTypes);

// a + b + c == dst + carry * W^n; a - b - c == dst - borrow * W^n;
// the in-place forms agree with the out-of-place ones.
TYPED_TEST(KernelsGmp, AddAndSubtractWithCarry) {
  using W = TypeParam;
  // A fixed seed makes every failing operand reproducible.
  std::mt19937_64 rng(1);
  for (size_t n : LENGTHS) {
    for (int pa = 0; pa < 4; pa++) {
      for (u8_t cin = 0; cin < 2; cin++) {
        auto a = random_words<W>(rng, n, pa);
        // b's pattern index is shifted by the carry-in, so each carry value meets a different
        // pairing of patterns.
        auto b = random_words<W>(rng, n, (pa + cin) % 4);
        Mpz za, zb, zs, zd;
        to_mpz(za, a.data(), n);
        to_mpz(zb, b.data(), n);

        std::vector<W> s(n), d(n);
        u8_t c = kzp_add(s.data(), a.data(), b.data(), n, cin);
        mpz_add(zs, za, zb);
        mpz_add_ui(zs, zs, cin);
        // The GMP sum is taken to n + 1 words: the low n must equal s and the top word is the
        // carry, 0 or 1 since a + b + cin < 2·W^n.
        auto expect = from_mpz<W>(zs, n + 1);
        ASSERT_EQ(std::vector<W>(expect.begin(), expect.begin() + n), s) << n;
        ASSERT_EQ((W)c, expect[n]) << n;

        u8_t bo = kzp_sub(d.data(), a.data(), b.data(), n, cin);
        mpz_sub(zd, za, zb);
        mpz_sub_ui(zd, zd, cin);
        // The borrow is 1 exactly when the true difference is negative.
        ASSERT_EQ(bo, mpz_sgn(zd.z) < 0 ? 1 : 0) << n;
        if (bo) {
          // A negative difference is lifted by W^n = 2^(bits·n), e.g. by 2^64 for 32-bit words and
          // n = 2, so its low n words match the kernel's wrapped result.
          Mpz wn;
          mpz_ui_pow_ui(wn, 2, sizeof(W) * 8 * n);
          mpz_add(zd, zd, wn);
        }
        ASSERT_EQ(from_mpz<W>(zd, n), d) << n;

        // The in-place forms start from a copy of a and must yield the same words and the same
        // carry or borrow.
        auto ip = a;
        ASSERT_EQ(kzp_add_ip(ip.data(), b.data(), n, cin), c);
        ASSERT_EQ(ip, s);
        ip = a;
        ASSERT_EQ(kzp_sub_ip(ip.data(), b.data(), n, cin), bo);
        ASSERT_EQ(ip, d);
      }
    }
  }
  // With n = 0 no word is processed and the carry or borrow in comes straight back out.
  W x = 7;
  EXPECT_EQ(kzp_add_ip(&x, &x, 0, 1), 1);
  EXPECT_EQ(kzp_sub_ip(&x, &x, 0, 0), 0);
}

// The rippling forms carry (borrow) past the n words until a word absorbs it.
TYPED_TEST(KernelsGmp, RipplesReachTheAbsorbingWord) {
  using W = TypeParam;
  std::mt19937_64 rng(2);
  for (size_t n : {1, 3, 8, 100}) {
    for (size_t run : {0, 1, 5}) {
      for (int pat = 0; pat < 4; pat++) {
        // Two words above the n: the absorbing word at n + run and one beyond it, which GMP's
        // total-word result shows must stay unchanged.
        size_t total = n + run + 2;
        // above the n words: `run` words that wrap, then one that absorbs
        auto dst = random_words<W>(rng, total, pat);
        auto src = random_words<W>(rng, n, (pat + 1) % 4);
        // All-ones words wrap to zero under a carry and the 5 absorbs it; whether a carry leaves
        // the low words at all, GMP decides.
        for (size_t i = n; i < n + run; i++) dst[i] = ONES<W>;
        dst[n + run] = 5;
        Mpz zd, zs, zr;
        to_mpz(zd, dst.data(), total);
        to_mpz(zs, src.data(), n);
        auto add = dst;
        kzp_add_ip_ripple(add.data(), src.data(), n, 1);
        mpz_add(zr, zd, zs);
        mpz_add_ui(zr, zr, 1);
        ASSERT_EQ(from_mpz<W>(zr, total), add);

        auto sub = dst;
        // For subtraction the run is zeros, which a borrow turns into all ones; zd is rebuilt from
        // this altered copy.
        for (size_t i = n; i < n + run; i++) sub[i] = 0;
        to_mpz(zd, sub.data(), total);
        kzp_sub_ip_ripple(sub.data(), src.data(), n, 1);
        mpz_sub(zr, zd, zs);
        mpz_sub_ui(zr, zr, 1);
        ASSERT_EQ(from_mpz<W>(zr, total), sub);
      }
    }
  }
}

// p * w + c over n words, the final carry being the word above.
TYPED_TEST(KernelsGmp, MultiplyByWord) {
  using W = TypeParam;
  std::mt19937_64 rng(3);
  // Edge multipliers: zero, one, two, all ones, all ones minus one and the top bit alone, plus two
  // random words.
  const W words[] = {0, 1, 2, ONES<W>, (W)(ONES<W> - 1), (W)((W)1 << (sizeof(W) * 8 - 1)), (W)rng(), (W)rng()};
  for (size_t n : LENGTHS) {
    for (W w : words) {
      for (int pat = 0; pat < 4; pat++) {
        // Pattern 1 takes the largest carry-in; (W^n − 1)(W − 1) + (W − 1) = (W − 1)·W^n still
        // fits n + 1 words.
        W c = pat == 1 ? ONES<W> : (W)rng();
        auto p = random_words<W>(rng, n, pat);
        Mpz z, zw;
        to_mpz(z, p.data(), n);
        to_mpz(zw, &w, 1);
        mpz_mul(z, z, zw);
        to_mpz(zw, &c, 1);
        mpz_add(z, z, zw);
        auto expect = from_mpz<W>(z, n + 1);

        // Filled with 0xAB so words the kernel leaves unwritten show up; the top word comes from
        // the return value.
        std::vector<W> dst(n + 1, 0xAB);
        W top = kzp_mul_uW(dst.data(), p.data(), n, w, c);
        dst[n] = top;
        ASSERT_EQ(expect, dst) << n;
        auto ip = p;
        ip.push_back(0);
        ip[n] = kzp_mul_uW_ip(ip.data(), n, w, c);
        ASSERT_EQ(expect, ip) << n;
        // kzp_mul_uW_store takes no carry-in, so z is recomputed as p·w alone; all n + 1 words
        // must be written and the return must equal the top one.
        if constexpr (sizeof(W) == 4) {
          std::vector<W> st(n + 1, 0xAB);
          to_mpz(z, p.data(), n);
          to_mpz(zw, &w, 1);
          mpz_mul(z, z, zw);
          W r = kzp_mul_uW_store(p.data(), n, w, st.data());
          ASSERT_EQ(from_mpz<W>(z, n + 1), st);
          ASSERT_EQ(r, st[n]);
        }
      }
    }
  }
}

// Basecase products and squares of many shapes, including the four-row
// passes and their one-row tails.
TYPED_TEST(KernelsGmp, BasecaseProducts) {
  using W = TypeParam;
  std::mt19937_64 rng(4);
  const std::pair<size_t, size_t> shapes[] = {
      {1, 1}, {2, 1},   {1, 2},   {3, 2},    {3, 3},    {4, 4},    {5, 9},    {9, 5},       {4, 7},        {7, 8},
      {8, 8}, {13, 11}, {31, 30}, {100, 37}, {37, 100}, {1000, 3}, {2, 1000}, {1000, 1000}, {10000, 10000}};
  for (auto [na, nb] : shapes) {
    for (int pat = 0; pat < 4; pat++) {
      // Only the 10000×10000 shape exceeds 10^6 word products; it runs pattern 0 alone to bound
      // run time.
      if (na * nb > 1000000 && pat != 0) continue;
      auto a = random_top<W>(rng, na, pat);
      auto b = random_top<W>(rng, nb, (pat + 3) % 4);
      Mpz za, zb, zp;
      to_mpz(za, a.data(), na);
      to_mpz(zb, b.data(), nb);
      mpz_mul(zp, za, zb);
      auto expect = from_mpz<W>(zp, na + nb);

      // 0xCD marks unwritten words; the buffer is refilled before the next kernel writes into it.
      std::vector<W> out(na + nb, 0xCD);
      kzp_mulB(out.data(), a.data(), na, b.data(), nb);
      ASSERT_EQ(expect, out) << na << "x" << nb;
      std::fill(out.begin(), out.end(), 0xCD);
      if constexpr (sizeof(W) == 4) {
        kzb_MULB_c32i_mulB(out.data(), a.data(), na, b.data(), nb);
        ASSERT_EQ(expect, out) << na << "x" << nb;
      } else if (na >= 2) {
        kzb_MULB_c64i_mulB(out.data(), a.data(), na, b.data(), nb);
        ASSERT_EQ(expect, out) << na << "x" << nb;
      }

      std::vector<W> sq(2 * na, 0xCD);
      kzp_sqrB(sq.data(), a.data(), na);
      mpz_mul(zp, za, za);
      ASSERT_EQ(from_mpz<W>(zp, 2 * na), sq) << na;
    }
  }
}

// The 64-bit basecase square against mpn_sqr for every length 1 .. 64 and
// some longer ones, with random, all-ones and sparse-run operands.
TEST(KernelsGmp64, SquareBasecaseAgainstMpnSqr) {
  // The reinterpret_casts below need GMP limbs as wide as u64_t.
  static_assert(sizeof(mp_limb_t) == sizeof(u64_t), "GMP limbs are 64-bit words");
  std::mt19937_64 rng(6);
  std::vector<size_t> lengths;
  for (size_t n = 1; n <= 64; n++) lengths.push_back(n);
  for (size_t n : {100, 257, 1000}) lengths.push_back(n);
  for (size_t n : lengths) {
    for (int pat : {0, 1, 3}) {
      auto a = random_words<u64_t>(rng, n, pat);
      std::vector<u64_t> expect(2 * n);
      mpn_sqr(reinterpret_cast<mp_limb_t*>(expect.data()), reinterpret_cast<const mp_limb_t*>(a.data()), (mp_size_t)n);
      // One guard word past 2n must keep 0x77, proving exactly 2n words are written.
      std::vector<u64_t> out(2 * n + 1, 0x77);
      kzb_MULB_c64i_sqrB(out.data(), a.data(), n);
      ASSERT_EQ(std::vector<u64_t>(out.begin(), out.begin() + 2 * n), expect) << n << " pattern " << pat;
      ASSERT_EQ(out[2 * n], 0x77u) << n;
      std::fill(out.begin(), out.end(), 0x77);
      // kzp_sqrB is checked against the same mpn_sqr result on the refilled buffer.
      kzp_sqrB(out.data(), a.data(), n);
      ASSERT_EQ(std::vector<u64_t>(out.begin(), out.begin() + 2 * n), expect) << n << " pattern " << pat;
    }
  }
}

}  // namespace
