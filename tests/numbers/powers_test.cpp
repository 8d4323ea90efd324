// Powers of a word: known small powers exactly, the stripping of low zero
// words, negative exponents through the reciprocal, and the capacity checks.
#include <gtest/gtest.h>

#include "newton_util.h"
#include "numbers/powers.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace newtontest;

namespace {

template <typename W>
class Powers : public ::testing::Test {};
TYPED_TEST_SUITE(Powers, WordTypes);

// x^e as exact words by repeated schoolbook products (small results only).
template <typename W>
std::vector<W> naive_power(W x, u64_t e) {
  std::vector<W> r{W(1)};
  for (u64_t i = 0; i < e; i++) {
    r = schoolbook(r, std::vector<W>{x});
    while (r.size() > 1 && r.back() == 0) r.pop_back();
  }
  return r;
}

// The float's value as words from position 0 up (exp >= 0 expected).
template <typename W>
std::vector<W> integer_words(const BigFloat<W>& f) {
  std::vector<W> v((size_t)f.exp, W(0));
  v.insert(v.end(), f.T, f.T + f.L);
  return v;
}

TYPED_TEST(Powers, ExactSmallPowers) {
  using W = TypeParam;
  Context<W> c(64);
  const W big = (W)~W(0);
  struct Case {
    W x;
    u64_t e;
  };
  const std::vector<Case> cases = {{3, 0},  {0, 0}, {7, 1},  {big, 1}, {0, 1},   {0, 5},   {1, 1000},
                                   {10, 5}, {3, 2}, {3, 13}, {big, 2}, {big, 7}, {2, 100}, {12345, 17}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << (u64_t)k.x << " e " << k.e);
    const upL_t p = 20;
    OwnedFloat<W> T(p + 3);
    BigFloatR_pow_uW_uL_P(c.ctx, T.f, k.x, k.e, p, nullptr);
    EXPECT_EQ(T.f.sign, 1);
    if (k.x == 0 && k.e > 0) {
      EXPECT_EQ(T.f.L, 0u);
      continue;
    }
    T.f.strip_low_zero_words();
    ASSERT_GE(T.f.exp, 0);
    EXPECT_EQ(integer_words(T.f), naive_power<W>(k.x, k.e));
  }
  // 10^5 is the single word 100000; 1 and x^1 are single words at exponent 0.
  OwnedFloat<W> T(23);
  BigFloatR_pow_uW_uL_P(c.ctx, T.f, W(10), 5, 20, nullptr);
  EXPECT_EQ(T.words(), std::vector<W>{W(100000)});
  EXPECT_EQ(T.f.exp, 0);
}

TYPED_TEST(Powers, LowZeroWordsAreStripped) {
  using W = TypeParam;
  constexpr int BITS = 8 * sizeof(W);
  Context<W> c(64);
  // (2^(BITS/2))^2 = W: the word 1 at exponent 1; 2^(BITS-1) to the 8th: one word.
  OwnedFloat<W> T(9);  // room for the guard word of a wide exponent
  BigFloatR_pow_uW_uL_P(c.ctx, T.f, W(W(1) << (BITS / 2)), 2, 5, nullptr);
  EXPECT_EQ(T.words(), std::vector<W>{W(1)});
  EXPECT_EQ(T.f.exp, 1);
  BigFloatR_pow_uW_uL_P(c.ctx, T.f, W(W(1) << (BITS - 1)), 8, 5, nullptr);
  EXPECT_EQ(T.words(), std::vector<W>{W(W(1) << (BITS - 8))});
  EXPECT_EQ(T.f.exp, 7);
  // A huge exponent of a power of two stays one word.
  BigFloatR_pow_uW_uL_P(c.ctx, T.f, W(2), u64_t(1) << 40, 5, nullptr);
  EXPECT_EQ(T.words(), std::vector<W>{W(1)});
  EXPECT_EQ(T.f.exp, (s64_t)((u64_t(1) << 40) / BITS));
}

TYPED_TEST(Powers, TruncatedPowerMatchesExactTopWords) {
  using W = TypeParam;
  Context<W> c(64);
  // 3^200 and 0xff..ff^40 have more words than p: the top p words agree with
  // the exact power but for a few units in the last of them.
  for (W x : {W(3), (W)~W(0), W(1000003)}) {
    for (u64_t e : {u64_t(40), u64_t(200), u64_t(201)}) {
      const upL_t p = 4;
      SCOPED_TRACE(testing::Message() << "x " << (u64_t)x << " e " << e);
      OwnedFloat<W> T(p + 3);
      BigFloatR_pow_uW_uL_P(c.ctx, T.f, x, e, p, nullptr);
      EXPECT_LE(T.f.L, p + 3);
      const auto exact = naive_power<W>(x, e);
      const s64_t top = difference_top(std::vector<W>(T.f.T, T.f.T + T.f.L), T.f.exp, exact, 0);
      EXPECT_LT(top, (s64_t)exact.size() - (s64_t)p);
    }
  }
}

TYPED_TEST(Powers, NegativeExponents) {
  using W = TypeParam;
  Context<W> c(64);
  const upL_t p = 12;
  std::vector<W> P(2 * p + 10);
  for (W x : {W(2), W(3), W(10), (W)~W(0)}) {
    for (s64_t e : {s64_t(-1), s64_t(-2), s64_t(-7)}) {
      SCOPED_TRACE(testing::Message() << "x " << (u64_t)x << " e " << e);
      OwnedFloat<W> T(p + 3);
      EXPECT_EQ(BigFloatR_pow_uW_sL_P(c.ctx, T.f, x, e, p, P.data(), 2 * p + 9, nullptr), 0);
      // T * x^-e is 1 to about p words.
      const auto pw = naive_power<W>(x, (u64_t)-e);
      const auto prod = schoolbook(T.words(), pw);
      EXPECT_LE(difference_top(prod, T.f.exp, std::vector<W>{W(1)}, 0), -(s64_t)p + 1);
    }
  }
  // A non-negative exponent takes the unsigned path and needs no scratch.
  OwnedFloat<W> T(p + 3);
  EXPECT_EQ(BigFloatR_pow_uW_sL_P<W>(c.ctx, T.f, W(10), 3, p, nullptr, 0, nullptr), 0);
  EXPECT_EQ(T.words(), std::vector<W>{W(1000)});
  // The most negative exponent: 2^-(2^63) is the word 1 at exponent -(2^63 / bits).
  BigFloatR_pow_uW_sL_P(c.ctx, T.f, W(2), INT64_MIN, p, P.data(), P.size(), nullptr);
  T.f.strip_low_zero_words();
  EXPECT_EQ(T.words(), std::vector<W>{W(1)});
  EXPECT_EQ(T.f.exp, -(s64_t)((u64_t(1) << 63) / (8 * sizeof(W))));
}

TYPED_TEST(Powers, Failures) {
  using W = TypeParam;
  Context<W> c(64);
  const upL_t p = 6;
  auto location_of = [](auto&& f) -> std::pair<std::string, u64_t> {
    try {
      f();
    } catch (const BufferTooSmallException& e) {
      return {e.location, e.required_size};
    }
    return {"", 0};
  };
  // One word short: refused before anything is written, for every exponent.
  for (u64_t e : {u64_t(0), u64_t(1), u64_t(2), u64_t(77)}) {
    OwnedFloat<W> T(p + 2);
    std::fill(T.buf.begin(), T.buf.end(), W(9));
    auto r = location_of([&] { BigFloatR_pow_uW_uL_P(c.ctx, T.f, W(5), e, p, nullptr); });
    EXPECT_EQ(r.first, "BigFloatR_pow_uW_uL_P()") << e;
    EXPECT_EQ(r.second, p + 3) << e;
    for (W w : T.buf) EXPECT_EQ(w, W(9)) << e;
  }
  OwnedFloat<W> empty(0);
  EXPECT_THROW(BigFloatR_pow_uW_uL_P(c.ctx, empty.f, W(5), 0, 0, nullptr), BufferTooSmallException);
  // An exponent wider than a word needs a guard word with 32-bit words only.
  const u64_t wide = u64_t(1) << 32;
  EXPECT_EQ(BigFloatR_pow_uW_uL_tsize<W>(wide, p), sizeof(W) == 4 ? p + 4 : p + 3);
  EXPECT_EQ(BigFloatR_pow_uW_uL_tsize<W>(wide - 1, p), p + 3);
  // Short scratch for a negative exponent.
  OwnedFloat<W> T(p + 3);
  std::vector<W> P(2 * p + 9);
  auto r = location_of([&] { BigFloatR_pow_uW_sL_P(c.ctx, T.f, W(5), -3, p, P.data(), 2 * p + 8, nullptr); });
  EXPECT_EQ(r.first, "BigFloatR_pow_uW_sL_P()");
  EXPECT_EQ(r.second, 2 * p + 9);
  // Zero to a negative power is the reciprocal of zero.
  try {
    BigFloatR_pow_uW_sL_P(c.ctx, T.f, W(0), -2, p, P.data(), P.size(), nullptr);
    ADD_FAILURE();
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, -3);
    EXPECT_EQ(std::string(e.what()), "BigFloatR_rcp_E(): Divide-by-Zero");
  }
}

}  // namespace
