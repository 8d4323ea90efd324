// Sums, basecase products, shifts and word products of BasicInt, BigInt,
// ExactFloat and BigFloat, checked against schoolbook arithmetic written here
// word by word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <vector>

#include "newton_util.h"
#include "number_test_util.h"
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "platform/exceptions.h"

namespace {

using namespace kzp;
using newtontest::schoolbook;
using numtest::ONES;
using numtest::random_top;

template <typename W>
constexpr unsigned BITS = sizeof(W) * 8;

// a + b, one word longer than the longer operand.
template <typename W>
std::vector<W> naive_add(const std::vector<W>& a, const std::vector<W>& b) {
  size_t n = std::max(a.size(), b.size());
  std::vector<W> r(n + 1, 0);
  W carry = 0;
  for (size_t i = 0; i < n; i++) {
    W x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    W s = x + y;
    W c1 = s < x;
    W t = s + carry;
    W c2 = t < s;
    r[i] = t;
    carry = c1 | c2;
  }
  r[n] = carry;
  return r;
}

template <typename W>
std::vector<W> trimmed(std::vector<W> v) {
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

// The bits of v as a vector of booleans, lowest first, and back.
template <typename W>
std::vector<bool> to_bits(const std::vector<W>& v) {
  std::vector<bool> b;
  for (W w : v)
    for (unsigned i = 0; i < BITS<W>; i++) b.push_back((w >> i) & 1);
  return b;
}
template <typename W>
std::vector<W> from_bits(const std::vector<bool>& b) {
  std::vector<W> v((b.size() + BITS<W> - 1) / BITS<W>, 0);
  for (size_t i = 0; i < b.size(); i++)
    if (b[i]) v[i / BITS<W>] |= (W)1 << (i % BITS<W>);
  return trimmed(v);
}

template <typename W>
std::vector<W> words_of(const BigInt<W>& x) {
  return std::vector<W>(x.T, x.T + x.L);
}

// Runs op and expects the buffer error with the location and sizes given,
// with nothing written into the buffer.
template <typename W>
void expect_buffer_error(const char* location, u64_t capacity, u64_t required, std::vector<W>& buf,
                         const std::function<void()>& op) {
  auto before = buf;
  bool thrown = false;
  try {
    op();
  } catch (const BufferTooSmallException& e) {
    thrown = true;
    EXPECT_STREQ(e.location, location);
    EXPECT_EQ(e.buffer_size, capacity) << location;
    EXPECT_EQ(e.required_size, required) << location;
  }
  EXPECT_TRUE(thrown) << location;
  EXPECT_EQ(buf, before) << location << " wrote into its buffer";
}

template <typename W>
class IntOps : public ::testing::Test {};
TYPED_TEST_SUITE(IntOps, numtest::WordTypes);

TYPED_TEST(IntOps, BasicIntSumsMatchSchoolbookAndAddHashes) {
  using W = TypeParam;
  std::mt19937_64 rng(11);
  // Lengths around one word, the chunk borders of the kernels and beyond.
  const size_t lengths[] = {1, 2, 3, 4, 5, 8, 17, 40};
  for (size_t la : lengths)
    for (size_t lb : lengths)
      for (int pattern = 0; pattern < 4; pattern++) {
        auto a = random_top<W>(rng, la, pattern);
        auto b = random_top<W>(rng, lb, pattern);
        auto want = trimmed(naive_add(a, b));
        const u64_t hash = hash61_add(hash61_words(a.data(), la, 0), hash61_words(b.data(), lb, 0));
        std::vector<W> za(a), zb(b);
        auto A = numtest::basic_over(za, la);
        auto B = numtest::basic_over(zb, lb);
        // into a destination
        std::vector<W> zbuf(std::max(la, lb) + 1, 0x77);
        BasicInt<W> Z(zbuf.data(), zbuf.size());
        Z.set_add(A, B);
        EXPECT_EQ(std::vector<W>(Z.T, Z.T + Z.L), want) << la << " " << lb << " " << pattern;
        EXPECT_EQ(Z.hash, hash);
        // in place, the longer one receiving
        std::vector<W> x(la >= lb ? a : b), y(la >= lb ? b : a);
        x.push_back(0x55);
        auto X = numtest::basic_over(x, std::max(la, lb));
        auto Y = numtest::basic_over(y, std::min(la, lb));
        X += Y;
        EXPECT_EQ(std::vector<W>(X.T, X.T + X.L), want);
        EXPECT_EQ(X.hash, hash);
        EXPECT_EQ(X.compute_hash(), hash);
      }
}

TYPED_TEST(IntOps, BasicIntEdgeSumsAndCapacity) {
  using W = TypeParam;
  // (W - 1) + (W - 1) = {W - 2, 1}
  std::vector<W> a = {ONES<W>, 0}, b = {ONES<W>};
  auto A = numtest::basic_over(a, 1);
  auto B = numtest::basic_over(b, 1);
  A += B;
  EXPECT_EQ(A.L, 2u);
  EXPECT_EQ(a[0], (W)(ONES<W> - 1));
  EXPECT_EQ(a[1], (W)1);
  EXPECT_EQ(A.hash, hash61_add(hash61_word(ONES<W>), hash61_word(ONES<W>)));
  // A carry through a run of all-ones words up to the fresh word.
  std::vector<W> ones(5, ONES<W>), one = {1};
  ones.push_back(0x99);
  auto O = numtest::basic_over(ones, 5);
  O += numtest::basic_over(one, 1);
  EXPECT_EQ(O.L, 6u);
  EXPECT_EQ(std::vector<W>(ones.begin(), ones.end()), (std::vector<W>{0, 0, 0, 0, 0, 1}));

  // No room for the carry word: the buffer errors, before any word is written.
  std::vector<W> full = {5, 6};
  auto F = numtest::basic_over(full, 2);
  F.AL = 2;
  expect_buffer_error<W>("BasicInt::operator+=()", 2, 3, full, [&] { F += B; });
  std::vector<W> dst(2, 0x33);
  BasicInt<W> D(dst.data(), 2);
  expect_buffer_error<W>("BasicIntR::set_add()", 2, 3, dst, [&] { D.set_add(F, B); });
  expect_buffer_error<W>("BasicInt::set_sqrB()", 2, 4, dst, [&] { D.set_sqrB(F); });
  expect_buffer_error<W>("BasicIntR::set_mulB()", 2, 3, dst, [&] { D.set_mulB(F, B); });
}

TYPED_TEST(IntOps, BasicIntAddOfLongerOperandStops) {
  using W = TypeParam;
  std::vector<W> a = {1, 0, 0}, b = {1, 1};
  auto A = numtest::basic_over(a, 1);
  auto B = numtest::basic_over(b, 2);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        A += B;
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

TYPED_TEST(IntOps, BasicIntBasecaseProductsMatchSchoolbook) {
  using W = TypeParam;
  std::mt19937_64 rng(12);
  // One word, and lengths around the Karatsuba thresholds of both word sizes.
  const size_t lengths[] = {1, 2, 3, 13, 14, 15, 21, 22, 23, 30, 31, 32, 45};
  for (size_t la : lengths)
    for (int pattern : {0, 1, 3}) {
      auto a = random_top<W>(rng, la, pattern);
      auto A = numtest::basic_over(a, la);
      std::vector<W> zbuf(2 * la, 0x11);
      BasicInt<W> Z(zbuf.data(), zbuf.size());
      Z.set_sqrB(A);
      EXPECT_EQ(std::vector<W>(Z.T, Z.T + Z.L), trimmed(schoolbook(a, a))) << la << " " << pattern;
      EXPECT_EQ(Z.hash, hash61_mul(A.hash, A.hash));
      EXPECT_EQ(Z.compute_hash(), Z.hash);
      for (size_t lb : {(size_t)1, (size_t)2, la, la + 7}) {
        auto b = random_top<W>(rng, lb, pattern);
        auto B = numtest::basic_over(b, lb);
        std::vector<W> pbuf(la + lb, 0x22);
        BasicInt<W> P(pbuf.data(), pbuf.size());
        P.set_mulB(A, B);
        EXPECT_EQ(std::vector<W>(P.T, P.T + P.L), trimmed(schoolbook(a, b))) << la << " x " << lb;
        EXPECT_EQ(P.hash, hash61_mul(A.hash, B.hash));
        P.set_mulB(B, A);
        EXPECT_EQ(std::vector<W>(P.T, P.T + P.L), trimmed(schoolbook(a, b))) << lb << " x " << la;
      }
    }
}

TYPED_TEST(IntOps, BigIntRightShiftTruncatesTowardZero) {
  using W = TypeParam;
  std::vector<W> buf(4);
  BigInt<W> x(buf.data(), buf.size());
  // -5 >> 1 = -2
  x.set_u64(5);
  x.sign = 0;
  x >>= 1;
  EXPECT_EQ(x.L, 1u);
  EXPECT_EQ(x.T[0], (W)2);
  EXPECT_EQ(x.sign, 0);
  // -1 >> 1 is zero with the positive sign
  x.set_u64(1);
  x.sign = 0;
  x >>= 1;
  EXPECT_EQ(x.L, 0u);
  EXPECT_EQ(x.sign, 1);
  // by a whole word the words move down
  W w3[3] = {7, 8, 9};
  x.set_BasicInt(w3, 3);
  x >>= BITS<W>;
  EXPECT_EQ(words_of(x), (std::vector<W>{8, 9}));
  // nothing to do: zero, and a shift by 0
  x >>= 0;
  EXPECT_EQ(words_of(x), (std::vector<W>{8, 9}));
  x.set_u64(0);
  x >>= 3;
  EXPECT_EQ(x.L, 0u);

  // Random values and shifts against a bit-by-bit shift.
  std::mt19937_64 rng(13);
  for (int iter = 0; iter < 200; iter++) {
    size_t n = 1 + rng() % 9;
    auto v = random_top<W>(rng, n, (int)(rng() % 4));
    u64_t k = rng() % (BITS<W> * (n + 1));
    std::vector<W> b(v);
    BigInt<W> y(b.data(), b.size());
    y.L = n;
    y.sign = (u8_t)(rng() & 1);
    const u8_t s = y.sign;
    y >>= k;
    auto bits = to_bits(v);
    bits.erase(bits.begin(), bits.begin() + std::min<size_t>(k, bits.size()));
    auto want = from_bits<W>(bits);
    EXPECT_EQ(words_of(y), want) << n << " " << k;
    EXPECT_EQ(y.sign, want.empty() ? 1 : s);
  }
}

TYPED_TEST(IntOps, BigIntWordProducts) {
  using W = TypeParam;
  std::mt19937_64 rng(14);
  for (int iter = 0; iter < 100; iter++) {
    size_t n = 1 + rng() % 12;
    auto v = random_top<W>(rng, n, (int)(rng() % 4));
    W w = iter % 10 == 0 ? ONES<W> : (W)rng();
    if (w == 0) w = 3;
    auto want = trimmed(schoolbook(v, std::vector<W>{w}));
    // in place, the value standing one word above base
    std::vector<W> b(n + 2, 0);
    std::copy(v.begin(), v.end(), b.begin() + 1);
    BigInt<W> x(b.data(), b.size());
    x.T = b.data() + 1;
    x.L = n;
    x.sign = 0;
    x.mul_uW(w);
    EXPECT_EQ(words_of(x), want);
    EXPECT_EQ(x.sign, 0);
    // into a destination
    std::vector<W> d(n + 1);
    BigInt<W> z(d.data(), d.size());
    std::vector<W> a(v);
    BigInt<W> A(a.data(), a.size());
    A.L = n;
    z.set_mul_uW(A, w);
    EXPECT_EQ(words_of(z), want);
    EXPECT_EQ(z.T, z.base);
  }
  // A carry out of the top word adds a word; multiplication by 0 makes zero.
  std::vector<W> b = {ONES<W>, 0};
  BigInt<W> x(b.data(), 2);
  x.L = 1;
  x.mul_uW(ONES<W>);
  EXPECT_EQ(words_of(x), (std::vector<W>{1, (W)(ONES<W> - 1)}));
  x.sign = 0;
  x.mul_uW(0);
  EXPECT_EQ(x.L, 0u);
  EXPECT_EQ(x.sign, 1);
  // Capacity: the in-place form counts the words below T.
  std::vector<W> c = {0, 5, 6};
  BigInt<W> y(c.data(), 3);
  y.T = c.data() + 1;
  y.L = 2;
  expect_buffer_error<W>("BigInt::mul_uW()", 3, 4, c, [&] { y.mul_uW(3); });
  std::vector<W> d(2);
  BigInt<W> z(d.data(), 2);
  expect_buffer_error<W>("BigInt::set_mul_uW()", 2, 3, d, [&] { z.set_mul_uW(y, 3); });
}

TYPED_TEST(IntOps, BigIntProductsMatchSchoolbook) {
  using W = TypeParam;
  // corvo's registry reaches 5120 bits (Karatsuba) so far; vesk's far beyond.
  const size_t limit = sizeof(void*) == 4 ? 5120 / BITS<W> : 3000;
  newtontest::Context<W> c(limit);
  std::mt19937_64 rng(15);
  // Below and at the registry's reach (10 words each, 20 words squared), and
  // well inside it.
  struct Case {
    size_t na, nb;
  };
  const Case cases[] = {{1, 1},   {1, 7},   {9, 70},   {9, 100},   {9, 9},      {10, 10},
                        {10, 11}, {12, 40}, {137, 60}, {250, 250}, {1200, 1500}};
  for (const Case& k : cases)
    for (int pattern : {0, 1}) {
      if (k.na + k.nb > limit) continue;
      auto a = random_top<W>(rng, k.na, pattern);
      auto b = random_top<W>(rng, k.nb, pattern);
      BigInt<W> A(a.data(), a.size()), B(b.data(), b.size());
      A.L = k.na;
      B.L = k.nb;
      A.sign = 0;
      B.sign = (u8_t)(k.na & 1);
      std::vector<W> z(k.na + k.nb, 0x44);
      BigInt<W> Z(z.data(), z.size());
      Z.set_mul(c.ctx, A, B);
      EXPECT_EQ(words_of(Z), trimmed(schoolbook(a, b))) << k.na << " x " << k.nb << " " << pattern;
      EXPECT_EQ(Z.sign, B.sign ? 0 : 1);
      if (2 * k.na > limit) continue;
      std::vector<W> s(2 * k.na, 0x44);
      BigInt<W> S(s.data(), s.size());
      S.set_sqr(c.ctx, A);
      EXPECT_EQ(words_of(S), trimmed(schoolbook(a, a))) << k.na << " squared";
      EXPECT_EQ(S.sign, 1);
    }
  // Zero operands, and the capacity errors before anything is written.
  std::vector<W> a = {3, 4}, zero;
  BigInt<W> A(a.data(), 2), Zero;
  A.L = 2;
  std::vector<W> z(3, 0x66);
  BigInt<W> Z(z.data(), 3);
  Z.set_mul(c.ctx, A, Zero);
  EXPECT_EQ(Z.L, 0u);
  EXPECT_EQ(Z.sign, 1);
  expect_buffer_error<W>("BigInt::set_mul()", 3, 4, z, [&] { Z.set_mul(c.ctx, A, A); });
  expect_buffer_error<W>("BigInt::set_sqr()", 3, 4, z, [&] { Z.set_sqr(c.ctx, A); });
}

TYPED_TEST(IntOps, BigFloatShiftByBits) {
  using W = TypeParam;
  // 1 >> 1: exponent -1 and the top bit of the word.
  std::vector<W> b(3);
  BigFloat<W> x(b.data(), b.size());
  x.set_u64(1);
  x <<= -1;
  EXPECT_EQ(x.exp, -1);
  EXPECT_EQ(x.L, 1u);
  EXPECT_EQ(x.T[0], (W)1 << (BITS<W> - 1));
  // Random values and shifts: the value times 2^k, bit by bit.
  std::mt19937_64 rng(16);
  for (int iter = 0; iter < 300; iter++) {
    size_t n = 1 + rng() % 6;
    auto v = random_top<W>(rng, n, (int)(rng() % 4));
    s64_t e = (s64_t)(rng() % 9) - 4;
    s64_t k = (s64_t)(rng() % (6 * BITS<W>)) - 3 * (s64_t)BITS<W>;
    std::vector<W> buf(n + 1, 0x12);
    std::copy(v.begin(), v.end(), buf.begin());
    BigFloat<W> f(buf.data(), buf.size());
    f.L = n;
    f.exp = e;
    f.sign = 0;
    f <<= k;
    // Compare as bit strings at a common origin far below both values.
    const s64_t origin = -16 * (s64_t)BITS<W>;
    auto place = [&](const std::vector<W>& w, s64_t exp_words, s64_t shift) {
      std::vector<bool> bits((size_t)(exp_words * BITS<W> - origin + shift), false);
      auto wb = to_bits(w);
      bits.insert(bits.end(), wb.begin(), wb.end());
      return from_bits<W>(bits);
    };
    EXPECT_EQ(place(std::vector<W>(f.T, f.T + f.L), f.exp, 0), place(v, e, k)) << n << " " << k;
    EXPECT_EQ(f.sign, 0);
    EXPECT_NE(f.T[f.L - 1], (W)0);
  }
  // The error names the shift.
  std::vector<W> c = {ONES<W>, 5};
  BigFloat<W> y(c.data(), 2);
  y.L = 2;
  expect_buffer_error<W>("BigFloat::operator<<=()", 2, 3, c, [&] { y <<= 1; });
  // Whole words move only the exponent and need no room.
  y <<= -(s64_t)BITS<W>;
  EXPECT_EQ(y.exp, -1);
}

TYPED_TEST(IntOps, ExactFloatInPlaceSum) {
  using W = TypeParam;
  // Z = W^3 - 1 at exponent 2 (words {-1, -1, -1}), B = 1 at position 3.
  std::vector<W> z = {ONES<W>, ONES<W>, ONES<W>, 0x99};
  ExactFloat<W> Z(z.data(), z.size());
  Z.L = 3;
  Z.exp = 2;
  Z.hash = Z.compute_hash();
  std::vector<W> b = {1};
  ExactFloat<W> B(b.data(), 1);
  B.L = 1;
  B.exp = 3;
  B.hash = B.compute_hash();
  const u64_t want = hash61_add(Z.hash, B.hash);
  Z += B;
  EXPECT_EQ(std::vector<W>(Z.T, Z.T + Z.L), (std::vector<W>{ONES<W>, 0, 0, 1}));
  EXPECT_EQ(Z.hash, want);
  EXPECT_EQ(Z.compute_hash(), want);
  // B reaching above Z's top word stops the program.
  std::vector<W> hi = {1, 1};
  ExactFloat<W> H(hi.data(), 2);
  H.L = 2;
  H.exp = 6;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Z += H;
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
