// FFT products against GMP: every row of the size table with the worst-case
// operands (all bits set) and with random operands.
#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "multiply/fft/fft_parameters.h"
#include "tests/multiply/fft/fft_test_util.h"
#include "tests/numbers/gmp_util.h"

namespace {

using namespace ffttest;

std::vector<u32_t> gmp_product(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  numtest::Mpz x, y, z;
  numtest::to_mpz(x, a.data(), a.size());
  numtest::to_mpz(y, b.data(), b.size());
  mpz_mul(z, x, y);
  return numtest::from_mpz<u32_t>(z, a.size() + b.size());
}

// (2^(32n) - 1)^2 = 2^(64n) - 2^(32n+1) + 1.
std::vector<u32_t> all_ones_square(u64_t n) {
  std::vector<u32_t> v(2 * n, 0);
  v[0] = 1;
  v[n] = 0xfffffffe;
  for (u64_t i = n + 1; i < 2 * n; i++) v[i] = 0xffffffff;
  return v;
}

// Residues of a word array modulo a prime, by GMP.
unsigned long residue(const std::vector<u32_t>& w, unsigned long p) {
  numtest::Mpz z;
  numtest::to_mpz(z, w.data(), w.size());
  return mpz_fdiv_ui(z, p);
}

// Every row, with the longest operands whose product it holds: the square of
// all-ones operands (the largest coefficients there are) and a random product.
// The largest rows compare the random product modulo three primes instead of
// word by word, which keeps the run short and still catches any wrong point.
struct RowRange {
  int first, last;
};
class FftRowsGmp : public ::testing::TestWithParam<RowRange> {};

TEST_P(FftRowsGmp, AllOnesAndRandomProducts) {
  std::mt19937_64 rng(101 + GetParam().first);
  Buffers buffers;
  std::unique_ptr<Shape> shape;
  double worst_all = 0;
  int worst_row = 0;
  for (int row = GetParam().first; row <= GetParam().last; row++) {
    const auto p = kzp::FFT_Parameters::from_row(kzp::FFT_SizeTable, row);
    // Rows of one length share a table.
    if (!shape || shape->params.points != p.points) shape.reset();
    if (!shape) shape = std::make_unique<Shape>(p);
    const kzp::FFT_Transform t(p, shape->transform.table);
    const u64_t n = p.capacity / 64;
    const std::vector<u32_t> ones(n, 0xffffffffu);
    double worst = 0;
    ASSERT_EQ(square_measured(t, ones, &worst, buffers), all_ones_square(n)) << "row " << row;
    // Rounding must stay well clear of the half-way point.
    EXPECT_LT(worst, 0.25) << "row " << row;
    if (worst > worst_all) {
      worst_all = worst;
      worst_row = row;
    }
    const auto a = random_words(rng, n), b = random_words(rng, n - row % 3);
    const auto product = fft_product(t, a, &b, 0, a.size() + b.size(), &buffers);
    if (p.capacity <= (u64_t(1) << 24)) {
      ASSERT_EQ(product, gmp_product(a, b)) << "row " << row;
    } else {
      for (unsigned long prime : {4294967291ul, 18446744073709551557ul, 1000000007ul}) {
        const unsigned __int128 expect = (unsigned __int128)residue(a, prime) * residue(b, prime) % prime;
        ASSERT_EQ(residue(product, prime), (unsigned long)expect) << "row " << row;
      }
    }
  }
  RecordProperty("worst_rounding_distance", std::to_string(worst_all) + " at row " + std::to_string(worst_row));
}

// Ranges of similar run time, so that the test runner can spread them.
INSTANTIATE_TEST_SUITE_P(SizeTable, FftRowsGmp,
                         ::testing::Values(RowRange{0, 77}, RowRange{78, 90}, RowRange{91, 96}, RowRange{97, 99},
                                           RowRange{100, 101}));

}  // namespace
