// Digit counting of a run's output and the hash of a digit string.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "digits/digit_counters.h"
#include "digits/digit_errors.h"
#include "digits/digit_hash.h"
#include "platform/exceptions.h"

using namespace kzp;

namespace {

std::vector<u8_t> values_of(const std::string& text) {
  std::vector<u8_t> v;
  for (char c : text) v.push_back((u8_t)(c >= 'a' ? c - 'a' + 10 : c - '0'));
  return v;
}

TEST(DigitCounters, DecimalAndHexadecimalCountersStayApart) {
  DigitCounters c;
  std::vector<u8_t> dec(5000), hex(5000);
  for (size_t i = 0; i < dec.size(); i++) dec[i] = (u8_t)(i % 10), hex[i] = (u8_t)(i % 16);
  count_digits_dec(c, dec.data(), dec.size());
  count_digits_dec(c, dec.data(), 0);
  for (int d = 0; d < 10; d++) EXPECT_EQ(c.dec[d], 500u);
  for (int d = 0; d < 16; d++) EXPECT_EQ(c.hex[d], 0u);
  count_digits_hex(c, hex.data(), hex.size());
  for (int d = 0; d < 16; d++) EXPECT_EQ(c.hex[d], 5000u / 16 + (d < 5000 % 16));
  for (int d = 0; d < 10; d++) EXPECT_EQ(c.dec[d], 500u);
}

// A value outside the radix is an error naming its stream position, not an
// index past the counters; nothing of the failed call is counted.
TEST(DigitCounters, ValueOutsideTheRadixIsAnError) {
  DigitCounters c;
  std::vector<u8_t> v(9000, 3);
  v[8191] = 10;
  try {
    count_digits_dec(c, v.data(), v.size(), 1000);
    FAIL() << "no error";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, DIGIT_INVALID_DIGIT);
    EXPECT_STREQ(e.what(), "Invalid Digit: 9191");
  }
  EXPECT_EQ(c.dec[3], 0u);
  v[8191] = 15;
  count_digits_hex(c, v.data(), v.size());
  v[8191] = 16;
  EXPECT_THROW(count_digits_hex(c, v.data(), v.size()), kz_exception);
  EXPECT_EQ(c.hex[3], 8999u);
  EXPECT_EQ(c.hex[15], 1u);
}

u64_t hash_text(const std::string& integer_and_digits) {
  DigitHash h;
  std::vector<u8_t> v = values_of(integer_and_digits);
  EXPECT_EQ(h.append(v.data(), v.size()), v.size());
  return h.value();
}

TEST(DigitHash, KnownValues) {
  EXPECT_EQ(hash_text(""), 0u);
  EXPECT_EQ(hash_text("3"
                      "14"),
            314u);
  // multiples of 2^61 - 1 hash to 0, its neighbours to +-1
  EXPECT_EQ(hash_text("2305843009213693951"), 0u);
  EXPECT_EQ(hash_text("4611686018427387902"), 0u);
  EXPECT_EQ(hash_text("2305843009213693952"), 1u);
  EXPECT_EQ(hash_text("2305843009213693950"), 2305843009213693950u);
  // 10^19 is above M: one fold
  EXPECT_EQ(hash_text("10000000000000000000"), 10000000000000000000ull % 2305843009213693951ull);
  // a long run of nines keeps the partly reduced value in range
  EXPECT_EQ(hash_text(std::string(40, '9')), hash_text(std::string(20, '9') + std::string(20, '9')));
}

TEST(DigitHash, StopsAtAByteOutsideTheDigits) {
  DigitHash h;
  std::vector<u8_t> v = values_of("31415");
  v[3] = 10;
  EXPECT_EQ(h.append(v.data(), v.size()), 3u);
  EXPECT_EQ(h.value(), 314u);
}

}  // namespace
