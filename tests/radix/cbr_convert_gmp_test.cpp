// Conversions of random binary fractions of 1 to 10^6 words against GMP's
// decimal text of the same value: floor(x * 10^(D n)) by mpz_get_str, our
// digits within one unit of the last digit (both word sizes, one task and
// every task); the hexadecimal digits of the words against GMP's.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "radix/radix_kernels.h"
#include "radix_test_util.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;
using namespace radixtest;
using numtest::Mpz;

namespace {

// The decimal text of n radix words, D digits each, most significant first.
template <typename W>
std::string words_text(const std::vector<W>& words) {
  const int D = (int)DecimalRadix<W>::DIGITS;
  std::string s(words.size() * D, '0');
  char buf[24];
  for (size_t i = 0; i < words.size(); i++) {
    std::snprintf(buf, sizeof buf, "%0*llu", D, (unsigned long long)words[i]);
    std::copy(buf, buf + D, s.begin() + (siL_t)((words.size() - 1 - i) * D));
  }
  return s;
}

// floor(x * 10^digits) as text of exactly `digits` characters.
template <typename W>
std::string gmp_digits(const std::vector<W>& x, u64_t digits) {
  Mpz X, p;
  numtest::to_mpz(X, x.data(), x.size());
  mpz_ui_pow_ui(p, 10, digits);
  mpz_mul(X, X, p);
  mpz_tdiv_q_2exp(X, X, 8 * sizeof(W) * x.size());
  std::string s(mpz_sizeinbase(X, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, X);
  s.resize(std::char_traits<char>::length(s.c_str()));
  if (s == "0") s.clear();
  return std::string(digits - s.size(), '0') + s;
}

// |a - b| <= 1 for two decimal texts of equal length.
bool texts_within_one(const std::string& a, const std::string& b) {
  if (a == b) return true;
  Mpz x, y;
  mpz_set_str(x, a.c_str(), 10);
  mpz_set_str(y, b.c_str(), 10);
  mpz_sub(x, x, y);
  mpz_abs(x, x);
  return mpz_cmp_ui(x.z, 1) <= 0;
}

template <typename T>
class CbrConvertGmp : public ::testing::Test {};
TYPED_TEST_SUITE(CbrConvertGmp, WordTypes);

TYPED_TEST(CbrConvertGmp, RandomFractionsMatchGmp) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  const u64_t D = DecimalRadix<W>::DIGITS;
  std::mt19937_64 rng(1234);
  Converter<W> single(1);
  Converter<W> all(8);
  std::vector<u64_t> sizes = {1, 2, 3, 9, 64, 257, 1000, 4099, 30000, 100000};
  if (sizeof(W) == 8) sizes.push_back(1000000);
  for (u64_t L : sizes) {
    const int pattern = (int)(L % 4);
    auto x = random_fraction<W>(rng, L, pattern);
    // the digits the fraction determines, and three guard words
    const u64_t n = (u64_t)((double)L * 8 * sizeof(W) * 0.3010299956639812 / (double)D) + 3;
    const std::string want = gmp_digits(x, n * D);
    for (Converter<W>* c : {&single, &all}) {
      if (L >= 100000 && c == &single) continue;  // one task takes long at the top
      std::vector<W> got;
      ASSERT_EQ(c->convert(R, x, n, got), 0) << L;
      EXPECT_TRUE(texts_within_one(words_text(got), want)) << L << " words, " << c->tasks << " tasks";
    }
  }
}

TEST(HexDigitsGmp, WordsMatchGmp) {
  // Hexadecimal output needs no conversion: the kernel's digits of the words
  // are GMP's hexadecimal text of the same value.
  std::mt19937_64 rng(99);
  for (u64_t L : {1ull, 3ull, 1000ull, 1000000ull}) {
    auto x = random_fraction<u64_t>(rng, L, (int)(L % 4));
    x.back() |= (u64_t)1 << 63;  // all 16 L digits significant
    std::vector<u8_t> values(16 * L);
    hex_words_to_chars(values.data(), x.data(), L);
    for (auto& v : values) v = (u8_t)(v + (v > 9 ? 0x57 : 0x30));
    Mpz X;
    numtest::to_mpz(X, x.data(), L);
    std::string want(16 * L + 2, '\0');
    mpz_get_str(want.data(), 16, X);
    want.resize(16 * L);
    EXPECT_EQ(std::string(values.begin(), values.end()), want) << L;
  }
}

}  // namespace
