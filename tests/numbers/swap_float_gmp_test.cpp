// Swap floats against GMP: random signed floats of many sizes and exponents,
// their sums and differences in and out of a precision window, products by a
// word and negations, streamed through buffers of a few words to many.
#include <gtest/gtest.h>
#include <random>
#include "numbers/swap_float.h"
#include "tests/numbers/gmp_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using numtest::Mpz;

namespace {

struct Swap {
  storage_test::MemoryDescriptor d;
  std::vector<u64_t> buffer;
  SwapMulContext ctx;
  explicit Swap(upL_t bytes) : buffer(bytes / 8 + 1) {
    ctx.scratch = buffer.data();
    ctx.scratch_bytes = bytes;
    ctx.descriptor = &d;
  }
};

// The value of a float times 2^(64 shift), exactly (shift >= -exp).
void value_of(mpz_t out, const SwapFloat& x, s64_t shift) {
  std::vector<u64_t> w(x.L);
  if (x.L != 0) x.T.file->read(x.T.offset, 8 * x.L, w.data());
  numtest::to_mpz(out, w.data(), w.size());
  mpz_mul_2exp(out, out, 64 * u64_t(x.exp + shift));
  if (x.sign == 0) mpz_neg(out, out);
}

SwapFloatO random_float(Swap& s, std::mt19937_64& rng, upL_t n, s64_t exp) {
  std::vector<u64_t> w(n);
  for (u64_t& x : w) x = rng() >> (rng() % 64);
  if (n != 0 && w.back() == 0) w.back() = 1;
  std::unique_ptr<SwapFile> f = s.d.make_swapfile_u64(n + 4);
  if (n != 0) f->write(0, 8 * n, w.data());
  SwapFloatO x(f, n + 4, n, exp);
  x.sign = u8_t(rng() & 1);
  return x;
}

// Cuts the exact value to the words from position bottom up (truncating the
// magnitude), as the window does.
void truncate_to(mpz_t z, s64_t bottom, s64_t shift) {
  const u64_t bits = 64 * u64_t(bottom + shift);
  mpz_tdiv_q_2exp(z, z, bits);
  mpz_mul_2exp(z, z, bits);
}

}  // namespace

TEST(SwapFloatGmp, SumsAndDifferencesMatch) {
  std::mt19937_64 rng(2024);
  const s64_t shift = 64;
  for (upL_t bytes : {16u, 48u, 4096u}) {
    Swap s(bytes);
    kzp_test::ScopedCapture quiet;  // small buffers warn
    for (int trial = 0; trial < 120; trial++) {
      SwapFloatO A = random_float(s, rng, 1 + rng() % 20, s64_t(rng() % 20) - 10);
      SwapFloatO B = random_float(s, rng, 1 + rng() % 20, s64_t(rng() % 20) - 10);
      const upL_t p = trial % 3 == 0 ? 0 : rng() % 12;
      Mpz a, b, want, got;
      value_of(a, A, shift);
      value_of(b, B, shift);
      const bool subtract = trial % 2 == 1;
      SwapFloatO r = subtract ? SwapFloatO::sub(s.ctx, "", A, B, p) : SwapFloatO::add(s.ctx, "", A, B, p);
      // The window: the words below it are dropped from the operands first.
      const s64_t top = std::max(A.exp + s64_t(A.L), B.exp + s64_t(B.L));
      s64_t bottom = std::min(A.exp, B.exp);
      if (p != 0 && bottom < top - s64_t(p) - 1) bottom = top - s64_t(p) - 1;
      for (mpz_ptr z : {a.z, b.z}) {
        const bool negative = mpz_sgn(z) < 0;
        mpz_abs(z, z);
        truncate_to(z, bottom, shift);
        if (negative) mpz_neg(z, z);
      }
      if (subtract) {
        mpz_sub(want, a, b);
      } else {
        mpz_add(want, a, b);
      }
      value_of(got, r, shift);
      ASSERT_EQ(mpz_cmp(got, want), 0) << "trial " << trial << " buffer " << bytes;
      if (r.L != 0) {
        EXPECT_NE(r.get_word(r.exp + s64_t(r.L) - 1), 0u);
      }
      if (r.L == 0) {
        EXPECT_EQ(r.sign, 1);
      }
    }
  }
}

TEST(SwapFloatGmp, ProductsByAWordAndNegations) {
  std::mt19937_64 rng(77);
  for (upL_t bytes : {16u, 40u, 8192u}) {
    Swap s(bytes);
    for (int trial = 0; trial < 30; trial++) {
      SwapFloatO X = random_float(s, rng, rng() % 40, s64_t(rng() % 9) - 4);
      const u64_t w = trial % 5 == 0 ? ~u64_t(0) : rng() | 1;
      Mpz x, want, got;
      value_of(x, X, 8);
      mpz_mul_ui(want, x, 1);
      {
        Mpz ww;
        numtest::to_mpz(ww, &w, 1);
        mpz_mul(want, x, ww);
      }
      SwapFloatO R;
      SwapFloatO_mul_uW_S(R, s.ctx, "", X, w);
      value_of(got, R, 8);
      ASSERT_EQ(mpz_cmp(got, want), 0) << trial;
      X.mul_uW(s.ctx, w);  // in place: the same value
      value_of(got, X, 8);
      ASSERT_EQ(mpz_cmp(got, want), 0) << trial;

      // The two's complement of the L words: 2^(64 L) - |value|.
      if (X.L == 0) continue;
      Mpz m, power;
      value_of(m, X, -X.exp);
      mpz_abs(m, m);
      mpz_ui_pow_ui(power, 2, 64 * X.L);
      mpz_sub(want, power, m);
      if (mpz_cmp(want, power) == 0) mpz_set_ui(want, 0);
      X.negate(s.buffer.data(), bytes, nullptr);
      X.sign = 1;
      value_of(got, X, -X.exp);
      ASSERT_EQ(mpz_cmp(got, want), 0) << trial;
    }
  }
}
