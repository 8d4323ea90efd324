// FloatString steps and the hexadecimal texts (both programs).
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include "number_test_util.h"
#include "numbers/float_string.h"
#include "numbers/records.h"
#include "platform/exceptions.h"

using namespace kzp;
using namespace numtest;

namespace {

// A FloatString as a producer leaves it: the digits 3 bytes behind the
// buffer's start, size = digits + 25 (+ 6 for a float's exponent marker).
struct Digits {
  std::vector<char> buf;
  FloatString fs;
  Digits(const std::string& digits, s64_t exp, u8_t sign = 1, upL_t extra = 31) : buf(digits.size() + extra, '#') {
    fs.base_ptr = buf.data();
    fs.T = buf.data() + 3;
    std::memcpy(fs.T, digits.data(), digits.size());
    fs.L = digits.size();
    fs.exp = exp;
    fs.sign = sign;
    fs.size = buf.size();
  }
  std::string str() const { return std::string(fs.T, fs.L); }
};

TEST(FloatString, TruncateRoundsHalfUp) {
  struct C {
    const char* digits;
    s64_t exp, a;
    const char* out;
    s64_t exp_out;
  };
  const C cases[] = {
      {"9997", -1, 0, "1000", 0},  // the carry runs out: a digit is prepended
      {"1234", -2, 0, "12", 0},    // first dropped digit 3: no rounding
      {"1250", -2, 0, "13", 0},    // 5 rounds up
      {"5", -1, 0, "1", 0},        // no digit kept, rounds to 1
      {"4", -1, 0, "0", 0},        // no digit kept, 0
      {"123", -5, 0, "0", -5},     // everything below position a
      {"123", 0, 0, "123", 0},     // nothing to drop
      {"0995", -3, -1, "10", -1},  // leading zero takes the carry
  };
  for (const C& c : cases) {
    Digits d(c.digits, c.exp);
    d.fs.truncate(c.a, '5', '9');
    EXPECT_EQ(d.str(), c.out) << c.digits;
    EXPECT_EQ(d.fs.exp, c.exp_out) << c.digits;
  }
}

TEST(FloatString, FixedAndScientificLayouts) {
  struct C {
    const char* digits;
    s64_t exp;
    u8_t sign;
    upL_t a;
    const char* text;
  };
  const C cases[] = {
      {"31415", -4, 1, 10, "3.1415"},
      {"31415", -4, 0, 3, "-3.14"},             // cut, never rounded
      {"31415", 0, 1, 10, "31415."},            // last digit at exponent 0: ends with the point
      {"31415", 0, 1, 3, "3.14 *10^ 4"},        // the cut leaves a positive exponent
      {"12345", -5, 1, 10, "0.12345"},          // point right before the first digit
      {"12345", -7, 0, 10, "-1.2345 *10^ -3"},  // zeros would be needed after the point
      {"0012345", -6, 1, 3, "0.0123"},          // leading zeros are not significant
      {"00042", -2, 1, 10, "0.42"},
      {"000", -3, 1, 5, "0.000"},
      {"7", 5, 0, 1, "-7. *10^ 5"},
  };
  for (const C& c : cases) {
    Digits d(c.digits, c.exp, c.sign);
    if (!d.fs.format_fixed(c.a)) d.fs.format_sci(c.a, " *10^ ");
    ASSERT_NE(d.fs.text(), nullptr) << c.digits;
    EXPECT_STREQ(d.fs.text(), c.text) << c.digits << " exp " << c.exp;
  }
  // the cut of 0012345 to 3 digits keeps 00123 and raises the exponent by 2
  Digits e("0012345", 1);
  EXPECT_FALSE(e.fs.format_fixed(3));
  EXPECT_EQ(e.str(), "00123");
  EXPECT_EQ(e.fs.exp, 3);
  EXPECT_EQ(e.fs.text(), nullptr);
}

TEST(FloatString, ExponentText) {
  Digits d("5", 0);
  d.fs.apply_exp(" *10^ ");
  EXPECT_EQ(d.str(), "5");
  EXPECT_TRUE(d.fs.exp_applied);
  Digits n("5", -17);
  n.fs.apply_exp(" *10^ ");
  EXPECT_EQ(n.str(), "5 *10^ -17");

  // no room for the exponent text: refused with the room and the length
  Digits s("5", -17, 1, 3 + 8);  // 8 bytes behind the digit, 9 needed
  try {
    s.fs.apply_exp(" *10^ ");
    ADD_FAILURE() << "accepted";
  } catch (const BufferTooSmallException& e) {
    EXPECT_STREQ(e.location, "FloatString::apply_exp()");
    EXPECT_EQ(e.buffer_size, 8u);
    EXPECT_EQ(e.required_size, 9u);
  }
  EXPECT_EQ(s.str(), "5");

  // room for the exponent text but not for the closing zero: refused, the
  // byte behind the buffer is left alone
  Digits t("5", -17, 1, 3 + 9 + 1);
  t.fs.size -= 1;  // the last byte of the vector stands for memory beyond the buffer
  EXPECT_THROW(t.fs.format_sci(3, " *10^ "), BufferTooSmallException);
  EXPECT_EQ(t.buf.back(), '#');
}

TEST(FloatString, StepsOutOfOrderAreRefused) {
  struct C {
    std::function<void(FloatString&)> before, step;
    const char* message;
  };
  auto dot = [](FloatString& f) { f.apply_dot(1); };
  auto sign = [](FloatString& f) { f.apply_sign(); };
  auto expo = [](FloatString& f) { f.apply_exp(" *10^ "); };
  auto trunc = [](FloatString& f) { f.truncate(0, '5', '9'); };
  auto strip = [](FloatString& f) { f.strip_zeros(); };
  auto none = [](FloatString&) {};
  const C cases[] = {
      {dot, dot, "Dot has already been applied."},
      {sign, dot, "Cannot apply dot after sign."},
      {expo, dot, "Cannot apply dot after exp."},
      {none, [](FloatString& f) { f.apply_dot(9); }, "Cannot apply dot after end of string."},
      {dot, trunc, "Cannot truncate after dot."},
      {sign, trunc, "Cannot truncate after sign."},
      {expo, trunc, "Cannot truncate after exp."},
      {sign, strip, "Cannot strip zeros after applying sign."},
      {expo, strip, "Cannot strip zeros after applying exp."},
      {sign, sign, "Sign has already been applied."},
      {[](FloatString& f) { f.format_fixed(5); }, [](FloatString& f) { f.format_fixed(5); },
       "Formatting has already been set."},
      {[](FloatString& f) { f.format_fixed(5); }, [](FloatString& f) { f.format_sci(5, " *10^ "); },
       "Formatting has already been set."},
      {[](FloatString& f) { f.T = f.base_ptr; }, sign, "T <= base_ptr"},
      {[](FloatString& f) { f.T = f.base_ptr; }, dot, "T <= base_ptr"},
  };
  for (const C& c : cases) {
    Digits d("0123", -2, 0);
    c.before(d.fs);
    std::string before = d.str();
    try {
      c.step(d.fs);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const kz_exception& e) {
      EXPECT_STREQ(e.message, c.message);
      EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(d.str(), before) << c.message;
  }
}

template <typename T>
class HexText : public ::testing::Test {};
TYPED_TEST_SUITE(HexText, WordTypes);

TYPED_TEST(HexText, IntegersAndFloats) {
  using W = TypeParam;
  const bool w64 = sizeof(W) == 8;
  char buf[200];
  std::vector<W> none, v = {0xABCDEF, 0x12};
  BigInt<W> X;
  EXPECT_STREQ(BigInt<W>::format_hex(buf, X), "0");
  X.T = v.data();
  X.L = 2;
  X.sign = 0;
  EXPECT_STREQ(BigInt<W>::format_hex(buf, X), w64 ? "-120000000000abcdef" : "-1200abcdef");

  BigFloat<W> F;
  EXPECT_STREQ(BigFloat<W>::format_hex(buf, F, 10), "0.");
  F.T = v.data();
  F.L = 2;
  F.exp = -1;
  EXPECT_STREQ(BigFloat<W>::format_hex(buf, F, 40), w64 ? "12.0000000000abcdef" : "12.00abcdef");
  F.sign = 0;
  EXPECT_STREQ(BigFloat<W>::format_hex(buf, F, 4), "-12.00");
  F.exp = 0;
  EXPECT_STREQ(BigFloat<W>::format_hex(buf, F, 4), w64 ? "-1.200 *16^ 17" : "-1.200 *16^ 9");
  F.exp = -3;
  EXPECT_STREQ(BigFloat<W>::format_hex(buf, F, 3), w64 ? "-1.20 *16^ -31" : "-1.20 *16^ -15");
}

}  // namespace
