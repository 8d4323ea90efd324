// FFT products against GMP: every row of the size table with the worst-case
// operands (all bits set) and with random operands.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdio>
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

TEST(FftProductsGmp, EverySizeTableRow) {
  std::mt19937_64 rng(101);
  for (int row = 0; row < kzp::FFT_SIZE_TABLE_ROWS; row++) {
    const auto p = kzp::FFT_Parameters::from_row(kzp::FFT_SizeTable, row);
    Shape shape(p);
    // The longest operands whose product the row holds.
    const u64_t n = p.capacity / 64;
    const std::vector<u32_t> ones(n, 0xffffffffu);
    const auto sq = fft_product(shape.transform, ones, nullptr, 0, 2 * n);
    ASSERT_EQ(sq, gmp_product(ones, ones)) << "row " << row;
    const double err = max_rounding_error(shape.transform, ones, nullptr);
    std::printf("row %3d  m %d k %2d b %2d  worst rounding distance %.4f\n", row, p.m, p.k, p.b, err);
    const auto a = random_words(rng, n), b = random_words(rng, n - row % 3);
    ASSERT_EQ(fft_product(shape.transform, a, &b, 0, a.size() + b.size()), gmp_product(a, b)) << "row " << row;
  }
}

}  // namespace
