// The digit hash against GMP: Floor(x * 10^N) mod (2^61 - 1) of random digit
// strings is the integer they spell modulo 2^61 - 1.
#include <gmp.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "digits/digit_hash.h"

using namespace kzp;

TEST(DigitHashGmp, RandomStringsInPieces) {
  std::mt19937_64 rng(3);
  for (size_t n : {1, 19, 20, 1000, 100000}) {
    std::string text(n, '0');
    for (auto& c : text) c = (char)('0' + rng() % 10);
    // For longer strings, 30 nines at positions 10 to 39 push the partly reduced value as high as
    // it can go.
    if (n > 50) text.replace(10, 30, std::string(30, '9'));
    std::vector<u8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = (u8_t)(text[i] - '0');
    DigitHash h;
    for (size_t done = 0; done < n;) {
      // Random pieces of 1 to 997 digits test that the hash carries its state across append calls.
      // Each piece must be fully accepted.
      size_t k = std::min<size_t>(n - done, 1 + rng() % 997);
      ASSERT_EQ(h.append(v.data() + done, k), k);
      done += k;
    }
    mpz_t x;
    mpz_init_set_str(x, text.c_str(), 10);
    mpz_t r, mod;
    mpz_inits(r, mod, nullptr);
    // The modulus is built as 2^61 - 1, the same modulus as DigitHash::M.
    mpz_set_ui(mod, 1);
    mpz_mul_2exp(mod, mod, 61);
    mpz_sub_ui(mod, mod, 1);
    mpz_mod(r, x, mod);
    EXPECT_EQ(h.value(), (u64_t)mpz_get_ui(r)) << n;
    // The returned value must be fully reduced, not merely congruent to the right value.
    EXPECT_LT(h.value(), DigitHash::M);
    mpz_clears(x, r, mod, nullptr);
  }
}
