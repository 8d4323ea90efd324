// FFT products against GMP: every row of the size table with the worst-case
// operands (all bits set) and with random operands.
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "multiply/fft/fft_parameters.h"
#include "multiply/registry.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/fft/fft_test_util.h"
#include "tests/numbers/gmp_util.h"

namespace {

using namespace ffttest;

using numtest::gmp_product;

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
    kzp::FFT_Transform t(p, shape->transform.table);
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
                                           RowRange{100, 101}),
                         [](const ::testing::TestParamInfo<RowRange>& info) {
                           return "rows_" + std::to_string(info.param.first) + "_" + std::to_string(info.param.last);
                         });

// Products in the FFT's range of the in-memory registries, both word sizes,
// through the dispatchers with the process's tables.
TEST(FftRegistryGmp, DispatchedProducts) {
  std::mt19937_64 rng(31);
  for (u64_t bits : {u64_t(5248), u64_t(65536), u64_t(400000), u64_t(1048576)}) {
    const u64_t L64 = bits / 64;
    multest::TestContext t(kzp::kzp_mul_memory_B(kzp::ram64_registry(), L64, 1, false));
    t.tables = kzp::lookup_tables_for_size(bits)->tables;
    t.ctx.tables = &t.tables;
    {
      const u64_t na = L64 / 2 + 3, nb = L64 - na;
      const auto a = multest::random_words<u64_t>(rng, na), b = multest::random_words<u64_t>(rng, nb);
      std::vector<u64_t> out(L64);
      kzp::RamMul64_dispatch_mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
      const auto a32 = std::vector<u32_t>((const u32_t*)a.data(), (const u32_t*)(a.data() + na));
      const auto b32 = std::vector<u32_t>((const u32_t*)b.data(), (const u32_t*)(b.data() + nb));
      ASSERT_EQ(std::vector<u32_t>((const u32_t*)out.data(), (const u32_t*)(out.data() + L64)), gmp_product(a32, b32))
          << bits;
    }
    {
      const u64_t n = bits / 64;  // a square of n 32-bit words
      const auto a = multest::ones_words<u32_t>(n);
      std::vector<u32_t> out(2 * n), window(n);
      kzp::RamMul32_dispatch_sqr(t.ctx, out.data(), a.data(), n);
      ASSERT_EQ(out, gmp_product(a, a)) << bits;
      const auto r = random_words(rng, n);
      kzp::RamMul32_dispatch_sqr_range(t.ctx, window.data(), n / 2, n / 2 + n, r.data(), n);
      const auto full = gmp_product(r, r);
      ASSERT_EQ(window, std::vector<u32_t>(full.begin() + n / 2, full.begin() + n / 2 + n)) << bits;
    }
    EXPECT_TRUE(t.tail_intact());
  }
}

// A*B modulo 2^(32n)+1 as n words and a top word.
std::vector<u32_t> gmp_modular(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  numtest::Mpz x, y, z, mod;
  numtest::to_mpz(x, a.data(), a.size());
  numtest::to_mpz(y, b.data(), b.size());
  mpz_set_ui(mod, 1);
  mpz_mul_2exp(mod, mod, 32 * a.size());
  mpz_add_ui(mod, mod, 1);
  mpz_mul(z, x, y);
  mpz_mod(z, z, mod);
  return numtest::from_mpz<u32_t>(z, a.size() + 1);
}

// Every exact shape squares the all-ones operand (-2, with the largest
// coefficients a full-length operand has) to 4, with rounding well clear of
// half-way; random products modulo 2^(32n)+1 match GMP on a spread of shapes.
struct PointRange {
  u64_t low, high;  // rows with low <= points < high
};
class FftModularGmp : public ::testing::TestWithParam<PointRange> {};

TEST_P(FftModularGmp, EveryExactTableRow) {
  std::mt19937_64 rng(77 + GetParam().low);
  Buffers buffers;
  std::unique_ptr<Shape> shape;
  double worst_all = 0;
  // Rows of one length one after another, so that they share a table.
  std::vector<int> order(kzp::FFT_EXACT_TABLE_ROWS);
  for (int i = 0; i < kzp::FFT_EXACT_TABLE_ROWS; i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [](int x, int y) {
    const auto& a = kzp::FFT_ExactTable[x];
    const auto& b = kzp::FFT_ExactTable[y];
    return (u64_t(a.m) << a.k) < (u64_t(b.m) << b.k);
  });
  for (int row : order) {
    const auto p = kzp::FFT_Parameters::from_row(kzp::FFT_ExactTable.data(), row);
    if (p.points < GetParam().low || p.points >= GetParam().high) continue;
    if (!shape || shape->params.points != p.points) shape.reset();
    if (!shape) shape = std::make_unique<Shape>(p);
    kzp::FFT_Transform t(p, shape->transform.table);
    const u64_t n = p.capacity / 32;
    const std::vector<u32_t> ones(n, 0xffffffffu);
    std::vector<u32_t> four(n, 0);
    four[0] = 4;
    double worst = 0;
    u32_t top = 9;
    ASSERT_EQ(square_measured(t, ones, &worst, buffers, n, &top), four) << "row " << row;
    EXPECT_EQ(top, 0u);
    EXPECT_LT(worst, 0.25) << "row " << row;
    worst_all = std::max(worst_all, worst);
    // GMP's modular products of the longest rows would take most of the run.
    if (p.capacity > (u64_t(1) << 16) && row % 4 != 0) continue;
    if (p.capacity > (u64_t(1) << 21) && (row % 16 != 0 || p.capacity > (u64_t(1) << 24))) continue;
    std::vector<char> scratch(20 * p.points);
    auto a = random_words(rng, n + 1);
    const auto b = random_words(rng, n);
    const std::vector<u32_t> a0(a.begin(), a.end() - 1);
    const u32_t top_word = t.mul_n(a.data(), b.data(), n, scratch.data());
    a.back() = top_word;
    ASSERT_EQ(a, gmp_modular(a0, b)) << "row " << row;
    auto s = a0;
    s.push_back(t.sqr_n(s.data(), n, scratch.data()));
    ASSERT_EQ(s, gmp_modular(a0, a0)) << "row " << row;
  }
  RecordProperty("worst_rounding_distance", std::to_string(worst_all));
}

INSTANTIATE_TEST_SUITE_P(ExactTable, FftModularGmp,
                         ::testing::Values(PointRange{0, 1 << 19}, PointRange{1 << 19, 1 << 21},
                                           PointRange{1 << 21, 3 << 20}, PointRange{3 << 20, 1 << 23}));

}  // namespace
