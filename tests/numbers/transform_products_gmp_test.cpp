// Products and squares of floats to a precision against GMP: the truncated
// products of the registries, the transform products and their windows
// (including products that wrap around a shorter transform), products by a
// word, zero factors and the failure reports of the windows.
#include "gmp_util.h"
#include "newton_util.h"
#include "numbers/transform_products.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace newtontest;

namespace {

template <typename W>
class ProductsGmp : public ::testing::Test {};
TYPED_TEST_SUITE(ProductsGmp, WordTypes);

template <typename W>
std::vector<W> exact_product(const std::vector<W>& a, const std::vector<W>& b) {
  numtest::Mpz x, y, z;
  numtest::to_mpz(x, a.data(), a.size());
  numtest::to_mpz(y, b.data(), b.size());
  mpz_mul(z, x, y);
  return numtest::from_mpz<W>(z, a.size() + b.size());
}

// The top n words of a float's words (all of them when it has fewer).
template <typename W>
std::vector<W> top_words(const BigFloat<W>& f, upL_t n, s64_t& e) {
  const upL_t k = f.L < n ? f.L : n;
  e = f.exp + (s64_t)(f.L - k);
  return std::vector<W>(f.T + (f.L - k), f.T + f.L);
}

// Z against the exact product of the cut factors: Z's words are the exact
// words at Z's positions, or at most `slack` units low in the lowest word.
template <typename W>
void expect_window(const BigFloat<W>& Z, const std::vector<W>& exact, s64_t e, W slack) {
  ASSERT_GT(Z.L, 0u);
  EXPECT_NE(Z.T[Z.L - 1], W(0));
  ASSERT_GE(Z.exp, e);
  std::vector<W> want(Z.L, 0), got(Z.T, Z.T + Z.L);
  for (upL_t i = 0; i < Z.L; i++) {
    s64_t pos = Z.exp + (s64_t)i - e;
    want[i] = pos < (s64_t)exact.size() ? exact[pos] : W(0);
  }
  // Nothing of the exact product above Z's top.
  for (s64_t pos = Z.exp + (s64_t)Z.L - e; pos < (s64_t)exact.size(); pos++) ASSERT_EQ(exact[pos], W(0));
  std::vector<W> diff(Z.L);
  const u8_t borrow = kzp_sub(diff.data(), want.data(), got.data(), Z.L, 0);
  EXPECT_EQ(borrow, 0);
  for (upL_t i = 1; i < Z.L; i++) ASSERT_EQ(diff[i], W(0));
  EXPECT_LE(diff[0], slack);
}

TYPED_TEST(ProductsGmp, ProductsToAPrecision) {
  using W = TypeParam;
  std::mt19937_64 rng(17);
  Context<W> c(8192);
  struct Shape {
    upL_t la, lb, p;
  };
  const Shape shapes[] = {{1, 1, 4},          {1, 7, 10},        {9, 12, 30},       {10, 10, 30},
                          {10, 12, 5},        {40, 3, 20},       {50, 60, 60},      {200, 180, 100},
                          {3000, 2500, 2000}, {1500, 700, 4000}, {4000, 4000, 3800}};
  for (const Shape& s : shapes) {
    for (int pattern : {0, 1}) {
      SCOPED_TRACE(testing::Message() << s.la << " x " << s.lb << " p " << s.p << " pattern " << pattern);
      OwnedFloat<W> A(random_float_words<W>(rng, s.la, pattern), -3, 1);
      OwnedFloat<W> B(random_float_words<W>(rng, s.lb, pattern), 2, 0);
      s64_t ea, eb;
      const auto ca = top_words(A.f, s.p + 2, ea), cb = top_words(B.f, s.p + 2, eb);
      const auto exact = exact_product(ca, cb);
      OwnedFloat<W> Z(s.p + 2), F(s.p + 2), Y(s.p + 2);
      Z.f.set_mul(c.ctx, A.f, B.f, s.p);
      EXPECT_EQ(Z.f.sign, 0);
      EXPECT_LE(Z.f.L, s.p + 2);
      // Exact when nothing is cut; otherwise the dropped partial products may
      // leave the lowest word a little low.
      const bool whole = ca.size() + cb.size() <= s.p + 2;
      expect_window(Z.f, exact, ea + eb, whole ? W(0) : W(2));
      // One-transform products compute the whole product of the cut factors.
      F.f.set_fmul(c.ctx, A.f, B.f, s.p);
      expect_window(F.f, exact, ea + eb, W(0));
      if constexpr (sizeof(W) == 8) {
        Y.f.set_mul_crt(c.ctx, A.f, B.f, s.p);
        expect_window(Y.f, exact, ea + eb, whole ? W(0) : W(2));
      }
      // Squares.
      const auto sq = exact_product(ca, ca);
      Z.f.set_sqr(c.ctx, A.f, s.p);
      EXPECT_EQ(Z.f.sign, 1);
      expect_window(Z.f, sq, 2 * ea, 2 * ca.size() <= s.p + 2 ? W(0) : W(2));
      F.f.set_fsqr(c.ctx, A.f, s.p);
      expect_window(F.f, sq, 2 * ea, W(0));
      // The pair: X = A * B and Y = C * B with B transformed once.
      OwnedFloat<W> C(random_float_words<W>(rng, s.la / 2 + 1, pattern), 0, 1);
      OwnedFloat<W> X(s.p + 2), Y2(s.p / 2 + 3);
      X.f.set_mul_pair(c.ctx, s.p, Y2.f, s.p / 2 + 1, A.f, B.f, C.f);
      expect_window(X.f, exact, ea + eb, W(0));
      OwnedFloat<W> Ref(s.p / 2 + 3);
      Ref.f.set_fmul(c.ctx, C.f, B.f, s.p / 2 + 1);
      EXPECT_EQ(Y2.words(), Ref.words());
      EXPECT_EQ(Y2.f.exp, Ref.f.exp);
    }
  }
  // A zero factor: zero, positive, in every product.
  OwnedFloat<W> A(std::vector<W>{W(5)}, 0, 0), zero(std::vector<W>{W(1)}, 0, 0), Z(8);
  zero.f.L = 0;
  for (int k = 0; k < 4; k++) {
    Z.f.L = 3;
    Z.f.sign = 0;
    if (k == 0) Z.f.set_mul(c.ctx, A.f, zero.f, 4);
    if (k == 1) Z.f.set_fmul(c.ctx, zero.f, A.f, 4);
    if (k == 2) Z.f.set_sqr(c.ctx, zero.f, 4);
    if (k == 3) Z.f.set_fsqr(c.ctx, zero.f, 4);
    EXPECT_EQ(Z.f.L, 0u) << k;
    EXPECT_EQ(Z.f.sign, 1) << k;
  }
}

TYPED_TEST(ProductsGmp, WindowsOfWrappedProducts) {
  // Two operands of n words in a transform of f < 2n words: the top 2n - f
  // words fold onto the bottom, the words above them are the product's.
  using W = TypeParam;
  std::mt19937_64 rng(23);
  Context<W> c(8192);
  for (upL_t n : {upL_t(6), upL_t(30), upL_t(100), upL_t(1200), upL_t(3000)}) {
    const upL_t f = n + n / 2 + 8;
    SCOPED_TRACE(testing::Message() << "n " << n);
    OwnedFloat<W> X(random_float_words<W>(rng, n, 0), -(s64_t)n, 1), Y(random_float_words<W>(rng, n, 0), 0, 1);
    const auto exact = exact_product(X.words(), Y.words());
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    BasicTransform* t = prepare_transform<W>(c.ctx, f, storage);
    TransformHelper h(c.ctx, *t);
    const upL_t fw = transform_words<W>(*t);
    ASSERT_GE(fw, f);
    const s64_t e = X.f.exp + Y.f.exp;
    const s64_t g = (s64_t)(2 * n) > (s64_t)fw ? (s64_t)(2 * n - fw) : 0;
    const s64_t ie = e + (s64_t)(2 * n) - g;
    auto y = Y.f.forward_transform(h.extra, *t, h.buffer1, n);
    // Two products against the same second record, the second record kept.
    for (s64_t te : {ie, ie - 3}) {
      const upL_t p = (upL_t)(te - (e + g)) - 2 - 2;  // window bottom two words above the folded ones
      auto x = X.f.forward_transform(h.extra, *t, h.buffer0, p);
      OwnedFloat<W> Z(p + 2);
      Z.f.set_inverse_fmul(h.extra, x, y, te, p);
      EXPECT_EQ(x.buffer, nullptr);
      ASSERT_NE(y.buffer, nullptr);
      ASSERT_EQ(Z.f.exp, te - (s64_t)p - 2);
      std::vector<W> want(exact.begin() + (Z.f.exp - e), exact.begin() + (te - e));
      while (!want.empty() && want.back() == 0) want.pop_back();
      EXPECT_EQ(Z.words(), want) << te;
    }
    // A target at or below the folded words leaves nothing.
    auto x = X.f.forward_transform(h.extra, *t, h.buffer0, n);
    OwnedFloat<W> Z(n + 2);
    Z.f.set_inverse_fmul(h.extra, x, y, e + g, n);
    EXPECT_EQ(Z.f.L, 0u);
  }
}

TYPED_TEST(ProductsGmp, ProductsByAWord) {
  using W = TypeParam;
  std::mt19937_64 rng(29);
  const W ones = (W)~W(0);
  for (W w : {W(0), W(1), W(3), ones}) {
    for (int pattern : {0, 1}) {
      OwnedFloat<W> A(random_float_words<W>(rng, 9, pattern), 4, 0);
      const auto exact = exact_product(A.words(), std::vector<W>{w});
      OwnedFloat<W> Z(10);
      Z.f.set_mul_uW(A.f, w);
      OwnedFloat<W> I(11);
      std::copy(A.buf.begin(), A.buf.begin() + 9, I.buf.begin());
      I.f.L = 9;
      I.f.exp = 4;
      I.f.sign = 0;
      I.f *= w;
      if (w == 0) {
        EXPECT_EQ(Z.f.L, 0u);
        EXPECT_EQ(I.f.L, 0u);
        continue;
      }
      auto want = exact;
      while (want.back() == 0) want.pop_back();
      EXPECT_EQ(Z.words(), want);
      EXPECT_EQ(I.words(), want);
      EXPECT_EQ(Z.f.exp, 4);
      EXPECT_EQ(I.f.sign, 0);
    }
  }
  OwnedFloat<W> tight(std::vector<W>{ones, ones}, 0, 1);
  EXPECT_THROW(tight.f *= W(2), BufferTooSmallException);
}

using ProductsDeathTest = ::testing::Test;

TEST(ProductsDeathTest, TargetAboveTheFoldedProduct) {
  // The example of two 6-word factors at exponent -6 in an 8-word transform:
  // the usable words end at -4 ("ie = -4"), a target of -3 is refused (the
  // report goes to standard output; the exit code is checked here).
  Context<u64_t> c(256);
  std::mt19937_64 rng(1);
  OwnedFloat<u64_t> X(random_float_words<u64_t>(rng, 6, 0), -6, 1);
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<u64_t>(c.ctx, 8, storage);
  TransformHelper h(c.ctx, *t);
  const s64_t e = 2 * X.f.exp, g = 12 - (s64_t)transform_words<u64_t>(*t);
  if (g <= 0) GTEST_SKIP() << "the transform does not fold this product";
  EXPECT_EXIT(
      {
        auto x = X.f.forward_transform(h.extra, *t, h.buffer0, 6);
        auto y = X.f.forward_transform(h.extra, *t, h.buffer1, 6);
        OwnedFloat<u64_t> Z(16);
        Z.f.set_inverse_fmul(h.extra, x, y, e + 12 - g + 1, 2);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
