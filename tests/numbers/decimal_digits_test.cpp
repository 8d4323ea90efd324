// Digits of decimal radix words: known words, and the forms without integer
// division against division by 10 (both programs; the vector form in vesk).
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "numbers/decimal_digits.h"

using namespace kzp;

namespace {

template <typename W>
std::string as_text(void (*f)(char*, const W*, upL_t), const std::vector<W>& w, int D) {
  std::string s(w.size() * D, '?');
  f(&s[0], w.data(), w.size());
  for (char& c : s) c = (char)(c + '0');
  return s;
}

// Words with the digit patterns that break floor-based extraction: powers of
// ten and their neighbours, runs of nines, zeros and products of small parts.
template <typename W>
std::vector<W> hard_words(std::mt19937_64& rng, size_t n, W limit) {
  std::vector<W> p10 = {1};
  while (p10.size() < (sizeof(W) == 8 ? 19u : 9u)) p10.push_back(W(p10.back() * 10));
  std::vector<W> w(n);
  for (size_t i = 0; i < n; i++) {
    W r = (W)rng();
    W k = p10[rng() % p10.size()];
    switch (rng() % 5) {
      case 0: w[i] = r % limit; break;
      case 1: w[i] = W((k + r % 5 - 2) % limit); break;
      case 2: w[i] = W(limit - 1 - r % 1000); break;
      case 3: w[i] = W((r % 100000) * k % limit); break;
      default: w[i] = W(k - 1); break;
    }
  }
  return w;
}

TEST(DecimalDigits, KnownWords) {
  std::vector<u64_t> w64 = {7, 9999999999999999999ull, 1000000000000000000ull, 0, 1234567890123456789ull};
  // word 0 is the lowest: its digits come last
  const std::string want64 = "1234567890123456789" + std::string(19, '0') + "1" + std::string(18, '0') +
                             std::string(19, '9') + std::string(18, '0') + "7";
  std::vector<u32_t> w32 = {7, 999999999, 100000000, 0, 123456789};
  const std::string want32 =
      "123456789" + std::string(9, '0') + "1" + std::string(8, '0') + std::string(9, '9') + std::string(8, '0') + "7";
  EXPECT_EQ(as_text<u64_t>(radix_digits_divide, w64, 19), want64);
  EXPECT_EQ(as_text<u64_t>(radix_digits, w64, 19), want64);
  EXPECT_EQ(as_text<u32_t>(radix_digits_divide, w32, 9), want32);
  EXPECT_EQ(as_text<u32_t>(radix_digits_double, w32, 9), want32);
  w64.resize(8, 7);
  EXPECT_EQ(as_text<u64_t>(radix_digits, w64, 19).substr(0, 19), std::string(18, '0') + "7");
}

TEST(DecimalDigits, FormsWithoutDivisionAgreeWithDivision) {
  std::mt19937_64 rng(11);
  const size_t n = sizeof(void*) == 4 ? 403 : 4003;  // not a multiple of four: the tail runs too
  for (int round = 0; round < (sizeof(void*) == 4 ? 3 : 40); round++) {
    auto w32 = hard_words<u32_t>(rng, n, 1000000000u);
    ASSERT_EQ(as_text<u32_t>(radix_digits_double, w32, 9), as_text<u32_t>(radix_digits_divide, w32, 9));
    auto w64 = hard_words<u64_t>(rng, n, 10000000000000000000ull);
    ASSERT_EQ(as_text<u64_t>(radix_digits, w64, 19), as_text<u64_t>(radix_digits_divide, w64, 19));
  }
}

}  // namespace
