// Number records without GMP (both programs): known values, capacity checks
// and the fatal ends of unsupported values.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <functional>
#include "number_test_util.h"
#include "platform/hashes/hash61.h"
#include "numbers/records.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace numtest;

namespace {

// An empty fixture, so that each TYPED_TEST below runs once for every word type listed in
// WordTypes.
template <typename T>
class Records : public ::testing::Test {};
TYPED_TEST_SUITE(Records, WordTypes);

// Copies the L words from T upward, low word first, so a result can be compared with a literal
// vector; words past L are left out.
template <typename W>
std::vector<W> words_of(const BigInt<W>& x) {
  return std::vector<W>(x.T, x.T + x.L);
}

// The BigInt points into the vector's storage, so the vector must outlive it and must not be
// resized while it is in use. Sign 1 marks a non-negative value and sign 0 a negative one, as the
// comparisons below show.
template <typename W>
BigInt<W> big_view(std::vector<W>& w, u8_t sign) {
  BigInt<W> x;
  x.T = w.data();
  x.L = w.size();
  x.sign = sign;
  return x;
}

TYPED_TEST(Records, ConversionsKeepTheStatedWords) {
  using W = TypeParam;
  // a 10-word float to precision 3 keeps its top 5 words; to precision 20, all
  std::vector<W> v(10);
  for (size_t i = 0; i < 10; i++) v[i] = W(i + 1);
  BigFloat<W> x;
  x.T = v.data();
  x.L = 10;
  x.exp = -4;
  x.sign = 0;
  std::vector<W> fb(12);
  BigFloat<W> F(fb.data(), fb.size());
  // Precision 3 keeps p + 2 = 5 top words, the values 6 to 10, and the exponent rises by the 5
  // dropped words, from -4 to 1.
  F.set_BigFloat(x, 3);
  EXPECT_EQ(F.L, 5u);
  EXPECT_EQ(F.exp, 1);
  EXPECT_EQ(F.T[0], W(6));
  EXPECT_EQ(F.sign, 0);
  // A precision past the length keeps all 10 words and leaves the exponent at -4.
  F.set_BigFloat(x, 20);
  EXPECT_EQ(F.L, 10u);
  EXPECT_EQ(F.exp, -4);

  // the integer part of floats below position 0, and above it
  std::vector<W> ib(8, 0x55);
  BigInt<W> I(ib.data(), ib.size());
  // With exponent -10 the top of the 10 words sits at position -1, so the integer part is zero: L
  // becomes 0 and the sign 1, even though x is negative.
  x.exp = -10;
  I.set_BigFloat(x);
  EXPECT_EQ(I.L, 0u);
  EXPECT_EQ(I.sign, 1);
  x.L = 3;
  // With exponent 2 the three words move up two places below zeros, giving 0, 0, 1, 2, 3, and the
  // negative sign is kept.
  x.exp = 2;
  I.set_BigFloat(x);
  EXPECT_EQ(words_of(I), (std::vector<W>{0, 0, 1, 2, 3}));
  EXPECT_EQ(I.sign, 0);

  // integers from words trim their zero top words
  std::vector<W> w4 = {3, 4, 0, 0};
  I.set_BasicInt(w4.data(), 4);
  EXPECT_EQ(I.L, 2u);
  std::vector<W> z4(4, 0);
  // Setting the sign to 0 first shows that an all-zero input resets it to 1.
  I.sign = 0;
  I.set_BasicInt(z4.data(), 4);
  EXPECT_EQ(I.L, 0u);
  EXPECT_EQ(I.sign, 1);

  // stripping low zero words of floats
  std::vector<W> s = {0, 0, 7, 8};
  BigFloat<W> S;
  S.T = s.data();
  S.L = 4;
  S.exp = 3;
  // The two low zero words go, the exponent rises from 3 to 5, and T moves up so that T[0] is 7.
  S.strip_low_zero_words();
  EXPECT_EQ(S.L, 2u);
  EXPECT_EQ(S.exp, 5);
  EXPECT_EQ(S.T[0], W(7));
  ExactFloat<W> E;
  E.T = s.data();
  E.L = 4;
  E.exp = -1;
  E.strip_low_zero_words();
  EXPECT_EQ(E.exp, 1);
  // T advances two words inside the same storage instead of the words being copied.
  EXPECT_EQ(E.T, s.data() + 2);
}

TYPED_TEST(Records, Comparisons) {
  using W = TypeParam;
  std::vector<W> five = {5}, three = {3}, seven = {7};
  std::vector<W> zero;
  auto m5 = big_view(five, 0), p3 = big_view(three, 1), m7 = big_view(seven, 0), z = big_view(zero, 1),
       m3 = big_view(three, 0);
  EXPECT_EQ(m5.compare(p3), -1);
  EXPECT_EQ(z.compare(m3), 1);
  // -7 is below -5: among negatives, the larger magnitude compares lower.
  EXPECT_EQ(m7.compare(m5), -1);
  EXPECT_EQ(m5.compare(m5), 0);
  // Zero, stored with L 0 and sign 1, is above -3 but below +3.
  EXPECT_EQ(z.compare(p3), -1);
}

TYPED_TEST(Records, HashesOfKnownValues) {
  using W = TypeParam;
  u64_t x = 0;
  pow_mod_M61(x, 0);
  EXPECT_EQ(x, 1u);
  x = 2;
  // 2^61 is congruent to 1 modulo 2^61 - 1, so raising 2 in place to the 61st power gives 1.
  pow_mod_M61(x, 61);
  EXPECT_EQ(x, 1u);
  std::vector<W> one = {1};
  ExactFloat<W> e;
  e.T = one.data();
  e.L = 1;
  e.exp = -1;
  // Exponent -1 scales by 2^(-BITS). With 64-bit words, -64 mod 61 is 58; with 32-bit words, -32
  // mod 61 is 29. The hash of 1 is therefore 2^58 or 2^29.
  EXPECT_EQ(e.compute_hash(), (u64_t)1 << (sizeof(W) == 8 ? 58 : 29));
  // 1 - 3 wraps around the modulus to P - 2.
  EXPECT_EQ(hash61_sub(1, 3), HASH61_P - 2);
}

TEST(RecordsDouble, ToDoubleOfKnownFloats) {
  std::vector<u64_t> t = {0, (u64_t)1 << 63};
  BigFloat<u64_t> x;
  x.T = t.data();
  x.L = 2;
  x.exp = -1;
  s64_t e = 0;
  // The top word 2^63 is read as 2^63 / 2^64 = 0.5, and e is exp + L = 1. So the value is 0.5
  // times one word, which is the 2^63 held at position 0.
  EXPECT_EQ(x.to_double(e), 0.5);
  EXPECT_EQ(e, 1);
  x.L = 0;
  x.exp = 9;
  // With no words the result is 0.0, and e still equals exp + L, here 9 + 0.
  EXPECT_EQ(x.to_double(e), 0.0);
  EXPECT_EQ(e, 9);
  // 32-bit words use three words: 1 + 2^-32 + 2^-64 at the top
  std::vector<u32_t> w = {1, 1, 1};
  BigFloat<u32_t> y;
  y.T = w.data();
  y.L = 3;
  y.sign = 0;
  // Each word 1, read from the top, adds 2^-32, 2^-64 and 2^-96; sign 0 makes the result negative.
  EXPECT_EQ(y.to_double(e), -(0x1p-32 + 0x1p-64 + 0x1p-96));
  EXPECT_EQ(e, 3);
}

TYPED_TEST(Records, BasicIntKnownValues) {
  using W = TypeParam;
  const W M = ONES<W>;
  // W - 1 from W: the borrow empties word 1 and the trim removes it
  std::vector<W> a = {0, 1, 0}, b = {1};
  BasicInt<W> A = basic_over(a, 2), B = basic_over(b, 1);
  // The value W minus 1 borrows out of word 1. That word becomes zero and is trimmed, so one
  // all-ones word is left, and its hash is carried along.
  A -= B;
  EXPECT_EQ(A.L, 1u);
  EXPECT_EQ(A.T[0], M);
  EXPECT_EQ(A.hash, hash61_word(M));
  // the text of 10^9, of 2^64 - 1 and of 5
  std::vector<W> t = {(W)1000000000, 0};
  BasicIntO<W> O(basic_over(t, 1));
  EXPECT_EQ(O.to_string(), "1000000000");
  // 2^64 - 1 fills one 64-bit word or two all-ones 32-bit words.
  std::vector<W> big = sizeof(W) == 8 ? std::vector<W>{M, 0} : std::vector<W>{M, M};
  BasicIntO<W> G(basic_over(big, sizeof(W) == 8 ? 1 : 2));
  EXPECT_EQ(G.to_string(), "18446744073709551615");
  std::vector<W> f = {5};
  EXPECT_EQ(BasicIntO<W>(basic_over(f, 1)).to_string(), "5");
}

// Beyond 10000 words the decimal text warns about its quadratic cost and still converts.
TEST(BasicIntText, PerformanceWarningAbove10000Words) {
  // With 32-bit pointers the quadratic conversion is skipped.
  if (sizeof(void*) == 4) GTEST_SKIP() << "quadratic conversion: too slow under emulation";
  // Exactly 10000 words must convert silently; 10001 words must print the warning.
  for (size_t n : {(size_t)10000, (size_t)10001}) {
    std::vector<u32_t> w(n, 0);
    // The value is 2^(32 (n - 1)): a single 1 in the top word.
    w[n - 1] = 1;
    BasicIntO<u32_t> O(basic_over(w, n));
    // The warning goes to stdout, so stdout is captured to look for it.
    testing::internal::CaptureStdout();
    std::string s = O.to_string();
    std::string out = testing::internal::GetCapturedStdout();
    // 2^k has floor(k log10 2) + 1 digits and ends in 6 for k a multiple of 4
    u64_t k = 32 * (n - 1);
    // For n = 10000, k is 319968. The last digit is 6 because 2^4 = 16, and every power of 16 ends
    // in 6.
    EXPECT_EQ(s.size(), (size_t)std::floor(k * std::log10(2.0)) + 1);
    EXPECT_EQ(s.back(), '6');
    bool warned = out.find(
                      "BasicIntO::to_string(): Performance Warning\n    Converting a 10001-word number "
                      "using the O(n^2) algorithm.") != std::string::npos;
    EXPECT_EQ(warned, n == 10001) << out;
  }
}

TYPED_TEST(Records, BigIntKnownValues) {
  using W = TypeParam;
  const W M = ONES<W>;
  const W H = (W)((W)1 << (sizeof(W) * 8 - 1));
  const u64_t B = sizeof(W) * 8;
  std::vector<W> buf(8, 0x66);
  BigInt<W> X(buf.data(), buf.size());
  // set_u64(1) sets up one word; it is then overwritten with the top bit H, so the shift by 1 must
  // carry it into a new word, giving 0, 1.
  X.set_u64(1);
  X.T[0] = H;
  X <<= 1;
  EXPECT_EQ(words_of(X), (std::vector<W>{0, 1}));
  X.set_u64(1);
  X.T[0] = H;
  // A shift by a whole word moves H up one position and puts a zero word below it.
  X <<= B;
  EXPECT_EQ(words_of(X), (std::vector<W>{0, H}));
  // shifts by 0 and of zero check no buffer
  BigInt<W> none;
  none.L = 0;
  // A zero value with no buffer, shifted, and a full one-word buffer shifted by 0, must both pass
  // without a capacity error.
  none <<= 5;
  std::vector<W> one = {1};
  BigInt<W> tight(one.data(), 1);
  tight.L = 1;
  tight <<= 0;
  EXPECT_EQ(tight.L, 1u);

  std::vector<W> w5 = {5}, w3 = {3}, w7 = {7}, wm = {M}, w1 = {1}, w01 = {0, 1};
  std::vector<W> empty;
  auto p5 = big_view(w5, 1), m5 = big_view(w5, 0), m3 = big_view(w3, 0), p3 = big_view(w3, 1), p7 = big_view(w7, 1),
       pm = big_view(wm, 1), p1 = big_view(w1, 1), m01 = big_view(w01, 0), p01 = big_view(w01, 1),
       z = big_view(empty, 1);
  // 5 + (-5) gives zero, stored as L 0 and sign 1.
  X.set_add(p5, m5);
  EXPECT_EQ(X.L, 0u);
  EXPECT_EQ(X.sign, 1);
  X.set_sub(m3, m3);
  EXPECT_EQ(X.L, 0u);
  EXPECT_EQ(X.sign, 1);
  // 3 - 5 = -2: the magnitude is 2 and the sign is 0.
  X.set_sub(p3, p5);
  EXPECT_EQ(words_of(X), (std::vector<W>{2}));
  EXPECT_EQ(X.sign, 0);
  X.set_sub(z, p7);
  EXPECT_EQ(words_of(X), (std::vector<W>{7}));
  EXPECT_EQ(X.sign, 0);
  BigInt<W> nobuf;
  // A record with no buffer can still receive 0 + 0, because zero needs no words.
  nobuf.set_add(z, z);
  EXPECT_EQ(nobuf.L, 0u);
  EXPECT_EQ(nobuf.sign, 1);
  // M + 1 carries into a second word, giving 0, 1, which is W.
  X.set_add(pm, p1);
  EXPECT_EQ(words_of(X), (std::vector<W>{0, 1}));
  X.set_sub(m01, p1);
  // -W - 1 is -(W + 1): the magnitudes add to 1, 1 and the sign stays negative.
  EXPECT_EQ(words_of(X), (std::vector<W>{1, 1}));
  EXPECT_EQ(X.sign, 0);
  X.set_usub(p01, p1);
  // The magnitude difference W - 1 is one all-ones word.
  EXPECT_EQ(words_of(X), (std::vector<W>{M}));
}

// Every writing operation checks its capacity first: the exception names the
// operation and both sizes, and no word of the destination changes.
TYPED_TEST(Records, CapacityChecks) {
  using W = TypeParam;
  const bool w32 = sizeof(W) == 4;
  std::vector<W> w3 = {1, 2, 3}, w2 = {0, 1}, w1 = {1}, wm = {ONES<W>};
  std::vector<W> w10(10, 9);
  std::vector<W> empty;
  BasicInt<W> b3 = basic_over(w3, 3);
  auto i3 = big_view(w3, 1), i2n = big_view(w2, 0), i1 = big_view(w1, 1), im = big_view(wm, 1), i2 = big_view(w2, 1),
       z = big_view(empty, 1);
  BigFloat<W> f3;
  f3.T = w3.data();
  f3.L = 3;
  f3.exp = 2;
  BigFloat<W> f10;
  f10.T = w10.data();
  f10.L = 10;
  ExactFloat<W> e3;
  e3.T = w3.data();
  e3.L = 3;

  // Each case gives the location the exception must name, the capacity offered, the size it must
  // report, and an operation that builds a record over p with n words.
  struct Case {
    const char* location;
    upL_t capacity, required;
    std::function<void(W*, upL_t)> op;
  };
  // The required sizes follow the operands. set_u64(2^40) needs two 32-bit words or one 64-bit
  // word; f3's 3 words at exponent 2 need 5. A signed sum or difference needs one word more than
  // the longer operand when the magnitudes add, and only the longer length when they subtract or
  // one operand is zero.
  const Case cases[] = {
      {"BigInt::set_u64()", w32 ? 1u : 0u, w32 ? 2u : 1u,
       [](W* p, upL_t n) { BigInt<W>(p, n).set_u64((u64_t)1 << 40); }},
      {"BigFloat::set_u64()", w32 ? 1u : 0u, w32 ? 2u : 1u,
       [](W* p, upL_t n) { BigFloat<W>(p, n).set_u64((u64_t)1 << 40); }},
      {"BigInt::set_BasicInt()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_BasicInt(w3.data(), 3); }},
      {"BigInt::set_BasicInt()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_BasicInt(b3); }},
      {"BigInt::set_BigInt()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_BigInt(i3); }},
      {"BigInt::set_BigFloat()", 4, 5, [&](W* p, upL_t n) { BigInt<W>(p, n).set_BigFloat(f3); }},
      {"BigFloat::set_BasicInt()", 2, 3, [&](W* p, upL_t n) { BigFloat<W>(p, n).set_BasicInt(b3); }},
      {"BigFloat::set_ExactFloat()", 2, 3, [&](W* p, upL_t n) { BigFloat<W>(p, n).set_ExactFloat(e3); }},
      {"BigFloat::set_BigInt()", 2, 3, [&](W* p, upL_t n) { BigFloat<W>(p, n).set_BigInt(i3); }},
      {"BigFloat::set_BigFloat()", 4, 5, [&](W* p, upL_t n) { BigFloat<W>(p, n).set_BigFloat(f10, 3); }},
      {"BasicInt::set_BasicInt()", 2, 3, [&](W* p, upL_t n) { BasicInt<W>(p, n).set_BasicInt(b3); }},
      {"BasicInt::operator-=()", 3, 4,
       [&](W* p, upL_t n) {
         BasicInt<W> x(p, n);
         x.L = 3;
         x -= basic_over(w1, 1);
       }},
      {"BasicIntR::set_sub()", 3, 4, [&](W* p, upL_t n) { BasicInt<W>(p, n).set_sub(b3, basic_over(w1, 1)); }},
      // a shift by two words and a bit needs L + 3 words when T = base
      {"BigInt::operator<<=()", 3, 4,
       [&](W* p, upL_t n) {
         BigInt<W> x(p, n);
         x.L = 1;
         x <<= 2 * sizeof(W) * 8 + 1;
       }},
      {"BigInt::set_add()", 1, 2, [&](W* p, upL_t n) { BigInt<W>(p, n).set_add(im, i1); }},
      {"BigInt::set_add()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_add(z, i3); }},
      {"BigInt::set_add()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_add(i2n, i3); }},
      {"BigInt::set_sub()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_sub(i2n, i1); }},
      {"BigInt::set_sub()", 1, 2, [&](W* p, upL_t n) { BigInt<W>(p, n).set_sub(i2, i1); }},
      {"BigInt::set_sub()", 2, 3, [&](W* p, upL_t n) { BigInt<W>(p, n).set_sub(z, i3); }},
      {"BigInt::set_usub()", 1, 2, [&](W* p, upL_t n) { BigInt<W>(p, n).set_usub(i2, i1); }},
  };
  for (const Case& c : cases) {
    // Four spare words and a marker pattern let the test see any write, even one past the stated
    // capacity.
    std::vector<W> buf(c.capacity + 4, (W)0x5EED5EED);
    auto before = buf;
    bool thrown = false;
    try {
      c.op(buf.data(), c.capacity);
    } catch (const BufferTooSmallException& e) {
      thrown = true;
      EXPECT_STREQ(e.location, c.location);
      EXPECT_EQ(e.buffer_size, c.capacity) << c.location;
      EXPECT_EQ(e.required_size, c.required) << c.location;
      EXPECT_STREQ(e.title, "Buffer is too small.");
    }
    EXPECT_TRUE(thrown) << c.location;
    EXPECT_EQ(buf, before) << c.location << " wrote into its buffer";
    // one more word is enough
    std::vector<W> room(c.required + 4, (W)0x5EED5EED);
    // The same operation, given exactly the required size, must succeed.
    EXPECT_NO_THROW(c.op(room.data(), c.required)) << c.location;
  }
}

// Unsupported values print the library's report and end the program with
// exit code 1 (the report goes to stdout; it is sent to stderr here so the
// death test can read it).
template <typename F>
void expect_unsupported(F f, const std::string& text, const std::string& location) {
  // The pattern uses (.|\n)* so that the title, the location and the text can match on different
  // lines of the report.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        f();
      },
      ::testing::ExitedWithCode(1), "Value is unsupported\\.(.|\n)*" + location + "(.|\n)*" + text);
}

TYPED_TEST(Records, UnsupportedValuesEndTheProgram) {
  using W = TypeParam;
  std::vector<W> seven = {7, 0}, three = {3, 0, 0}, w01 = {0, 1, 0}, w11 = {1, 1}, w64 = {0, 1};
  std::vector<W> dst(4);
  expect_unsupported(
      [&] {
        BasicInt<W> a = basic_over(seven, 1);
        // 7 - 7 gives zero, which a BasicInt may not hold.
        a -= basic_over(seven, 1);
      },
      "Zero was encountered\\.", "BasicInt::operator-=\\(\\)");
  expect_unsupported(
      [&] {
        BasicInt<W> a = basic_over(three, 1);
        // 3 - W is negative, and the subtrahend has more words than the minuend.
        a -= basic_over(w64, 2);
      },
      "A negative value was encountered\\.", "BasicInt::operator-=\\(\\)");
  expect_unsupported(
      [&] {
        BasicInt<W> a = basic_over(w01, 2);
        // W - (W + 1) is negative with equal lengths, so the sign only shows in the top words.
        a -= basic_over(w11, 2);
      },
      "A negative value was encountered\\.", "BasicInt::operator-=\\(\\)");
  expect_unsupported(
      [&] {
        BasicInt<W> z(dst.data(), dst.size());
        // A zero result here is reported under BasicIntR::set_sub(), while the negative cases
        // below are reported under BasicInt::set_sub().
        z.set_sub(basic_over(seven, 1), basic_over(seven, 1));
      },
      "Zero was encountered\\.", "BasicIntR::set_sub\\(\\)");
  expect_unsupported(
      [&] {
        BasicInt<W> z(dst.data(), dst.size());
        z.set_sub(basic_over(w01, 2), basic_over(w11, 2));
      },
      "A negative value was encountered\\.", "BasicInt::set_sub\\(\\)");
  expect_unsupported(
      [&] {
        BasicInt<W> z(dst.data(), dst.size());
        z.set_sub(basic_over(three, 1), basic_over(w64, 2));
      },
      "A negative value was encountered\\.", "BasicInt::set_sub\\(\\)");
  expect_unsupported(
      [&] {
        BigInt<W> z(dst.data(), dst.size());
        // W - (W + 1) as magnitudes: an unsigned difference that comes out negative is rejected.
        z.set_usub(big_view(w64, 1), big_view(w11, 1));
      },
      "A negative value was encountered\\.", "BigInt::set_usub\\(\\)");
}

TEST(RecordsFatal, DenormalFloatStops) {
  std::vector<u32_t> w = {1, 0};
  BigFloat<u32_t> x;
  x.T = w.data();
  x.L = 2;
  // A zero top word with L 2 is not normalized, so the check must end the program with the stated
  // message.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        x.check_normalization();
      },
      ::testing::ExitedWithCode(1), "BigFloat::check_normalization\\(\\): Top word is zero\\.");
  x.L = 1;
  // With L 1 the top word is 1, and the check returns normally.
  x.check_normalization();
}

}  // namespace
