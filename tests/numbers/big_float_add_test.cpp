// BigFloat sums, differences, windowed differences, in-place word addition and
// conversion of doubles: known values for both word sizes (both programs).
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include "number_test_util.h"
#include "numbers/records.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class BigFloatAdd : public ::testing::Test {};
TYPED_TEST_SUITE(BigFloatAdd, WordTypes);

template <typename W>
BigFloat<W> view(std::vector<W>& w, s64_t exp, u8_t sign = 1) {
  BigFloat<W> x;
  x.T = w.data();
  x.base = w.data();
  x.L = w.size();
  x.AL = w.size();
  x.exp = exp;
  x.sign = sign;
  return x;
}

template <typename W>
std::vector<W> words(const BigFloat<W>& x) {
  return std::vector<W>(x.T, x.T + x.L);
}

TYPED_TEST(BigFloatAdd, WindowsAndSignsOfSumsAndDifferences) {
  using W = TypeParam;
  const W ONE = 1, MAX = ONES<W>;
  std::vector<W> zb(8, 0x77);
  BigFloat<W> Z(zb.data(), zb.size());

  // B lies below the window of p + 1 words under the larger top; the zero low word stays
  std::vector<W> a = {1}, b = {9};
  Z.set_uadd(view(a, 0), view(b, -5), 1);
  EXPECT_EQ(words(Z), (std::vector<W>{0, 1}));
  EXPECT_EQ(Z.exp, -1);
  EXPECT_EQ(Z.sign, 1);

  // a carry out of the top gives n + 1 words
  std::vector<W> c = {MAX, MAX}, d = {1};
  Z.set_uadd(view(c, 3), view(d, 3), 10);
  EXPECT_EQ(words(Z), (std::vector<W>{0, 0, 1}));
  EXPECT_EQ(Z.exp, 3);

  // differences borrow across positions and strip zero top words
  std::vector<W> e = {0, 0, 1}, f = {1};
  Z.set_usub(view(e, 0), view(f, 0), 10);
  EXPECT_EQ(words(Z), (std::vector<W>{MAX, MAX}));
  EXPECT_EQ(Z.exp, 0);
  Z.set_usub(view(e, 0), view(e, 0), 10);
  EXPECT_EQ(Z.L, 0u);
  EXPECT_EQ(Z.exp, 0);
  EXPECT_EQ(Z.sign, 1);

  // the sum of magnitudes is positive even when the other operand is zero
  std::vector<W> none;
  Z.set_uadd(view(none, 0), view(b, 2, 0), 4);
  EXPECT_EQ(Z.sign, 1);
  EXPECT_EQ(words(Z), std::vector<W>{9});
  Z.set_usub(view(b, 2, 0), view(none, 0), 4);
  EXPECT_EQ(Z.sign, 1);

  // signed sums and differences: the value and the sign of each case
  std::vector<W> two = {2}, three = {3};
  struct Case {
    bool sub;
    std::vector<W>* A;
    u8_t sa;
    std::vector<W>* B;
    u8_t sb;
    W word;  // 0 for a zero result
    u8_t sign;
  };
  const Case cases[] = {
      {false, &two, 0, &three, 0, 5, 0},    // -2 + -3
      {false, &two, 1, &three, 0, 1, 0},    // 2 + -3
      {false, &three, 1, &two, 0, 1, 1},    // 3 + -2
      {false, &three, 0, &three, 1, 0, 1},  // -3 + 3: zero, positive
      {true, &two, 1, &three, 1, 1, 0},     // 2 - 3
      {true, &three, 0, &two, 0, 1, 0},     // -3 - -2
      {true, &two, 0, &three, 0, 1, 1},     // -2 - -3
      {true, &three, 1, &three, 1, 0, 1},   // 3 - 3
      {true, &two, 1, &three, 0, 5, 1},     // 2 - -3
      {true, &two, 0, &three, 1, 5, 0},     // -2 - 3
      {true, &none, 1, &three, 1, 3, 0},    // 0 - 3
      {false, &none, 1, &three, 0, 3, 0},   // 0 + -3
  };
  for (const Case& k : cases) {
    BigFloat<W> A = view(*k.A, 0, k.sa), B = view(*k.B, 0, k.sb);
    if (k.sub)
      Z.set_sub(A, B, 4);
    else
      Z.set_add(A, B, 4);
    if (k.word == 0) {
      EXPECT_EQ(Z.L, 0u);
    } else {
      ASSERT_EQ(Z.L, 1u);
      EXPECT_EQ(Z.T[0], k.word);
    }
    EXPECT_EQ(Z.sign, k.sign) << (k.sub ? "sub " : "add ") << (int)k.sa << (int)k.sb;
  }
  (void)ONE;
}

TYPED_TEST(BigFloatAdd, CarriesAndBorrowsCrossChunkBorders) {
  using W = TypeParam;
  const W MAX = ONES<W>;
  // 300 words of all ones plus one word: the carry runs through three chunks
  std::vector<W> a(300, MAX), one = {1}, zb(302);
  BigFloat<W> Z(zb.data(), zb.size());
  Z.set_uadd(view(a, -300), view(one, -300), 400);
  ASSERT_EQ(Z.L, 301u);
  EXPECT_EQ(Z.T[300], W(1));
  for (size_t i = 0; i < 300; i++) ASSERT_EQ(Z.T[i], W(0)) << i;
  // and back: the borrow runs through the same chunks
  BigFloat<W> S = Z;
  std::vector<W> zb2(302);
  BigFloat<W> Y(zb2.data(), zb2.size());
  Y.set_usub(S, view(one, -300), 400);
  EXPECT_EQ(words(Y), a);
  EXPECT_EQ(Y.exp, -300);
}

TYPED_TEST(BigFloatAdd, CompareMagnitudes) {
  using W = TypeParam;
  std::vector<W> none, x = {5, 7}, x0 = {0, 0, 5, 7}, y = {6, 7}, z = {1};
  EXPECT_EQ(BigFloat<W>::ucmp(view(none, 0), view(none, 3)), 0);
  EXPECT_EQ(BigFloat<W>::ucmp(view(x, 0), view(x0, -2, 0)), 0);  // trailing zero words
  EXPECT_EQ(BigFloat<W>::ucmp(view(x, 0), view(y, 0)), -1);
  EXPECT_EQ(BigFloat<W>::ucmp(view(z, 2), view(y, 0)), 1);
  EXPECT_EQ(BigFloat<W>::ucmp(view(none, 0), view(z, -9)), -1);
}

TYPED_TEST(BigFloatAdd, WindowedDifferenceAndNegation) {
  using W = TypeParam;
  const W MAX = ONES<W>;
  // A - B over the two words below position 0, the words at and above 0 ignored
  std::vector<W> a = {0, 5, 9}, b = {1, 5, 8}, zb(4);
  BigFloat<W> Z(zb.data(), zb.size());
  Z.set_rsub(view(a, -2), view(b, -2), 0, 1, 0);
  EXPECT_EQ(words(Z), (std::vector<W>{MAX, MAX}));
  EXPECT_EQ(Z.exp, -2);
  EXPECT_EQ(Z.sign, 0);
  Z.set_rsub(view(a, -2), view(a, -2), 0, 1, 0);
  EXPECT_EQ(Z.L, 0u);
  EXPECT_EQ(Z.sign, 1);

  // The distance up to the power of W above the top word. 0.FFFF FFFF 0000
  // 0005 lies W^-2 - 5 W^-4 below one: the all-ones words go, the zero word
  // below them stays and complements to an all-ones word.
  struct Case {
    std::vector<W> words;
    s64_t exp;
    std::vector<W> want;
    s64_t want_exp;
  };
  const std::vector<Case> cases = {
      {{5, 0, MAX, MAX}, -4, {W(MAX - 4), MAX}, -4},
      {{3, 1, MAX}, -3, {W(MAX - 2), W(MAX - 1)}, -3},
      {{7, 0, 0, MAX}, -4, {W(MAX - 6), MAX, MAX}, -4},
      {{9, 2}, 0, {W(MAX - 8), W(MAX - 2)}, 0},  // no all-ones word: W^2 - value
      // nothing but zeros below the all-ones words: one unit of the lowest
      {{0, 0, MAX}, -3, {W(1)}, -1},
      {{MAX, MAX, MAX}, -3, {W(1)}, -3},
  };
  for (const Case& c : cases) {
    std::vector<W> buf = c.words;
    BigFloat<W> R = view(buf, c.exp, 0);
    R.strip_l1s_negate();
    EXPECT_EQ(words(R), c.want) << c.words.size() << " words at " << c.exp;
    EXPECT_EQ(R.exp, c.want_exp);
    EXPECT_EQ(R.sign, 0);
  }
  std::vector<W> zero;
  BigFloat<W> R = view(zero, -3);
  R.strip_l1s_negate();
  EXPECT_EQ(R.L, 0u);
}

TYPED_TEST(BigFloatAdd, AddWordInPlace) {
  using W = TypeParam;
  const W MAX = ONES<W>;
  std::vector<W> b(5, 0);
  b[0] = 1;
  b[1] = 2;
  BigFloat<W> Z(b.data(), 5);
  Z.L = 2;
  Z.exp = -1;
  Z.add_ip(4, 1);  // at the top position: a new top word
  EXPECT_EQ(words(Z), (std::vector<W>{1, 2, 4}));
  b[0] = MAX;
  b[1] = MAX;
  b[2] = MAX;
  Z.add_ip(1, -1);  // the carry runs through the ones into the fresh top word
  EXPECT_EQ(words(Z), (std::vector<W>{0, 0, 0, 1}));
  EXPECT_EQ(Z.exp, -1);

  for (s64_t pos : {(s64_t)-2, (s64_t)4}) {
    try {
      Z.add_ip(1, pos);
      ADD_FAILURE() << "position " << pos << " accepted";
    } catch (const kz_error& e) {
      EXPECT_STREQ(e.cause.message, "BigFloat::add_ip(): Magnitude is out of range.");
      EXPECT_EQ(e.cause.code, 0);
      EXPECT_EQ(e.cause.action, 3);
    }
  }
  BigFloat<W> zero(b.data(), 5);
  EXPECT_THROW(zero.add_ip(1, 0), kz_error);
}

TYPED_TEST(BigFloatAdd, DoublesConvertExactly) {
  using W = TypeParam;
  constexpr int BITS = sizeof(W) * 8;
  std::vector<W> b(4);
  BigFloat<W> Z(b.data(), b.size());

  Z.set_double(1.0, 0);
  if (BITS == 64) {
    EXPECT_EQ(words(Z), (std::vector<W>{0, 1}));
    EXPECT_EQ(Z.exp, -1);
  }
  Z.set_double(-0.0, 7);
  EXPECT_EQ(Z.L, 0u);
  EXPECT_EQ(Z.sign, 1);
  Z.set_double(std::numeric_limits<double>::denorm_min(), 0);
  if (BITS == 64) {
    EXPECT_EQ(words(Z), std::vector<W>{W(1) << 14});
    EXPECT_EQ(Z.exp, -17);
  } else {
    EXPECT_EQ(words(Z), std::vector<W>{W(1) << 14});
    EXPECT_EQ(Z.exp, -34);  // 2^-1074 = 2^14 * 2^(32 * -34)
  }

  // every value comes back as the sum of its words times their weights
  const double xs[] = {1.0, -1.5, 3.0e300, -2.5e-300, 0.1, 123456789.0, 4503599627370497.0, 1e-310};
  for (double x : xs) {
    for (s64_t e : {(s64_t)0, (s64_t)2, (s64_t)-3}) {
      Z.set_double(x, e);
      long double v = 0;
      for (upL_t i = 0; i < Z.L; i++) v += std::ldexp((long double)Z.T[i], BITS * (int)(Z.exp - e + (s64_t)i));
      if (!Z.sign) v = -v;
      EXPECT_EQ(v, (long double)x) << x << " e=" << e;
    }
  }
}

TYPED_TEST(BigFloatAdd, ShortDestinationsNameTheirOperation) {
  using W = TypeParam;
  std::vector<W> a = {1, 2, 3}, b = {4, 5};
  struct Case {
    const char* location;
    upL_t required;
    std::function<void(BigFloat<W>&)> op;
  };
  const Case cases[] = {
      {"BigFloat::set_uadd()", 4, [&](BigFloat<W>& Z) { Z.set_uadd(view(a, 0), view(b, 0), 10); }},
      {"BigFloat::set_usub()", 3, [&](BigFloat<W>& Z) { Z.set_usub(view(a, 0), view(b, 0), 10); }},
      {"BigFloat::set_rsub()", 3, [&](BigFloat<W>& Z) { Z.set_rsub(view(a, 0), view(b, 0), 3, 2, 1); }},
      {"BigFloat::set_BigFloat()", 3,
       [&](BigFloat<W>& Z) {
         std::vector<W> none;
         Z.set_uadd(view(none, 0), view(a, 0), 10);
       }},
      {"BigFloat::set_double()", sizeof(W) == 8 ? 2u : 3u, [&](BigFloat<W>& Z) { Z.set_double(-1.0e100, 0); }},
      {"BigFloat::add_ip()", 4,
       [&](BigFloat<W>& Z) {
         Z.T = Z.base;
         Z.L = 3;
         Z.add_ip(1, 0);
       }},
  };
  for (const Case& c : cases) {
    std::vector<W> buf(c.required, 0x5A);
    BigFloat<W> Z(buf.data(), c.required - 1);
    bool thrown = false;
    try {
      c.op(Z);
    } catch (const BufferTooSmallException& e) {
      thrown = true;
      EXPECT_STREQ(e.location, c.location);
      EXPECT_EQ(e.buffer_size, c.required - 1);
      EXPECT_EQ(e.required_size, c.required);
    }
    EXPECT_TRUE(thrown) << c.location;
    BigFloat<W> Y(buf.data(), c.required);
    EXPECT_NO_THROW(c.op(Y)) << c.location;
  }
}

}  // namespace
