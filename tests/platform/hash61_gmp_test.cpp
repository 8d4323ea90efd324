// Residues modulo 2^61 - 1 checked against GMP's reduction.
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "platform/hashes/hash61.h"

using namespace kzp;

namespace {

// start * 2^(bits*n) + words, least significant word first, modulo M.
template <typename W>
u64_t gmp_residue(const std::vector<W>& w, u64_t start) {
  // The value built is start * 2^(bits*n) + words with the first word least significant, reduced
  // modulo 2^61 - 1, so start always lies above every word.
  mpz_t x, m, s;
  mpz_inits(x, m, s, nullptr);
  // Order -1 with endian 0 reads whole native words, the first word least significant.
  mpz_import(x, w.size(), -1, sizeof(W), 0, 0, w.data());
  mpz_import(s, 1, -1, sizeof(u64_t), 0, 0, &start);
  // Shifting start by the full width of all words puts it above them.
  mpz_mul_2exp(s, s, sizeof(W) * 8 * w.size());
  mpz_add(x, x, s);
  mpz_set_ui(m, 1);
  mpz_mul_2exp(m, m, 61);
  mpz_sub_ui(m, m, 1);
  mpz_mod(x, x, m);
  u64_t r = 0;
  // The residue is below 2^61, so at most one word is written; for a zero residue GMP writes
  // nothing and r stays 0.
  mpz_export(&r, nullptr, -1, sizeof(u64_t), 0, 0, x);
  mpz_clears(x, m, s, nullptr);
  return r;
}

template <typename W>
void check(std::mt19937_64& rng) {
  for (upL_t n : {1, 2, 3, 100, 1001}) {
    // ~0ull is above the modulus, so the start is also checked unreduced.
    for (u64_t start : std::initializer_list<u64_t>{0, 1, ~0ull, rng()}) {
      std::vector<W> w(n);
      for (W& x : w) x = (W)rng();
      EXPECT_EQ(hash61_words<W>(w.data(), n, start), gmp_residue(w, start)) << n << " " << start;
    }
  }
}

TEST(Hash61Gmp, WordsOfBothSizes) {
  std::mt19937_64 rng(2024);
  check<u32_t>(rng);
  check<u64_t>(rng);
}

}  // namespace
