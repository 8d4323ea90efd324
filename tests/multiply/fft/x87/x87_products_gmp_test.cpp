// The x87 FFT against GMP on every shape corvo can address (at most 3*2^25
// points): each covering row squares the all-ones operand (the largest
// coefficients there are) and multiplies random operands; each exact row
// squares the all-ones operand modulo 2^N + 1 and, on a spread of rows,
// multiplies random operands modulo 2^N + 1. Each records the worst distance of
// an inverse value to its integer, which must stay below 1/4.
//
// vesk runs the same source as corvo: SSE2 without contraction gives the
// doubles that corvo's x87 unit gives at 53-bit precision, so these native
// sweeps hold for corvo (its tests rerun the small rows under the emulator).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "multiply/fft/x87/x87_complex.h"
#include "multiply/fft/x87/x87_convert.h"
#include "multiply/fft/x87/x87_forward.h"
#include "multiply/fft/x87/x87_inverse.h"
#include "tests/multiply/fft/x87/x87_test_util.h"
#include "tests/numbers/gmp_util.h"

namespace {

using namespace x87test;
using numtest::gmp_product;

constexpr u64_t MAX_POINTS = u64_t(3) << 25;

// One shape's table and buffers, reused by the rows of one size type.
struct Shape {
  u32_t t;
  Table table;
  std::vector<u32_t> points;
  std::vector<double> TA, TB;
  explicit Shape(u32_t size_type) : t(size_type), table(size_type) {
    const u32_t P = FFT_Parameters(size_type, 0).points;
    points.resize(P);
    TA.resize(P);
    TB.resize(P);
  }
};

// The half kernels of the pointwise square on a copy of T (in TB, free while
// squaring), then the values the final level rounds, formed with the same
// operations: the worst distance of one of them to its integer.
double measured_distance(Shape& s, const std::vector<double>& T) {
  const FFT_Parameters p(s.t, 0);
  const FFT_TwiddleSet& tw = s.table.set();
  const FFT_TwiddlePart& part = tw.part(p.m);
  s.TB = T;
  double* A = s.TB.data();
  const upL_t N = upL_t(p.points) / 2;
  const u32_t d = p.k - 2;
  if (p.m == 1) {
    f64v0_fsqr_cyclic(A, d, tw);
    f64v0_fsqr_negacyclic(A + N, d, tw);
  } else if (p.m == 3) {
    f64v0_fsqr_cyclic_r3(A, d, tw, part);
    f64v0_fsqr_negacyclic_r3(A + N, d, tw, part);
  } else {
    f64v0_fsqr_cyclic_r5(A, d, tw, part);
    f64v0_fsqr_negacyclic_r5(A + N, d, tw, part);
  }
  const double* w = part.levels[p.k + 1];
  const upL_t Q = p.points / 4;
  const double S = 2.0 / double(p.points);
  double worst = 0;
  for (upL_t j = 0; j < Q; j++) {
    const cx::C a = cx::load(A, j), e = cx::load(A, j + Q);
    const cx::C u = cx::mulc(cx::add(a, e), cx::load(w, j));
    const cx::C z = cx::mulc(cx::sub(a, e), cx::load(w, j + Q));
    for (double y : {u.re * S, u.im * S, z.re * S, z.im * S}) worst = std::max(worst, std::fabs(y - std::nearbyint(y)));
  }
  return worst;
}

// x mod p by GMP.
unsigned long residue(const std::vector<u32_t>& x, unsigned long p) {
  numtest::Mpz z;
  numtest::to_mpz(z, x.data(), x.size());
  return mpz_fdiv_ui(z, p);
}

// a*b modulo 2^(32n) + 1 as n words and the top word.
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

// (2^(32n) - 1)^2 = 2^(64n) - 2^(32n+1) + 1.
std::vector<u32_t> all_ones_square(upL_t n) {
  std::vector<u32_t> v(2 * n, 0xffffffffu);
  std::fill(v.begin(), v.begin() + n, 0u);
  v[0] = 1;
  v[n] = 0xfffffffeu;
  return v;
}

// The rows of a table with at most MAX_POINTS points in [low, high), those of
// one size type one after another (they share a table).
std::vector<int> rows_of(const FFT_SizeRow* table, int count, u64_t low, u64_t high) {
  std::vector<int> rows;
  for (int i = 0; i < count; i++) {
    const u64_t P = FFT_Parameters(table, i).points;
    if (P >= low && P < high && P <= MAX_POINTS) rows.push_back(i);
  }
  std::stable_sort(rows.begin(), rows.end(), [&](int x, int y) { return table[x].size_type < table[y].size_type; });
  return rows;
}

struct PointRange {
  u64_t low, high;  // rows with low <= points < high
};
std::string range_name(const testing::TestParamInfo<PointRange>& info) {
  return "points_" + std::to_string(info.param.low) + "_" + std::to_string(info.param.high);
}

class X87CoveringGmp : public ::testing::TestWithParam<PointRange> {};

TEST_P(X87CoveringGmp, AllOnesSquareAndRandomProduct) {
  std::mt19937_64 rng(41 + GetParam().low);
  std::unique_ptr<Shape> s;
  double worst_all = 0;
  int worst_row = -1;
  for (int row : rows_of(FFT_SizeTable.data(), FFT_SIZE_TABLE_ROWS, GetParam().low, GetParam().high)) {
    const FFT_Parameters p(FFT_SizeTable.data(), row);
    SCOPED_TRACE(testing::Message() << "covering row " << row << " P " << p.points << " b " << p.bits_per_point);
    if (!s || s->t != p.size_type) {
      s.reset();
      s = std::make_unique<Shape>(p.size_type);
    }
    const FFT_TwiddleSet& tw = s->table.set();
    const u32_t P = p.points, b = p.bits_per_point;
    const upL_t n = upL_t(p.capacity / 64);  // operand words whose product fits
    const std::vector<u32_t> ones(n, 0xffffffffu);
    f64v0_unpack(ones.data(), s->points.data(), P, n, b);
    f64v0_forward(s->points.data(), s->TA.data(), p.size_type, tw);
    const double worst = measured_distance(*s, s->TA);
    EXPECT_LT(worst, 0.25);
    if (worst > worst_all) {
      worst_all = worst;
      worst_row = row;
    }
    f64v0_inverse_fsqr(s->points.data(), s->TA.data(), p.size_type, b, tw);
    std::vector<u32_t> out(2 * n);
    f64v0_pack(out.data(), s->points.data(), 2 * n, b);
    ASSERT_EQ(out, all_ones_square(n));

    // A random product, the second operand a little shorter.
    const std::vector<u32_t> a = random_words(rng, n), c = random_words(rng, n - row % 3);
    f64v0_unpack(a.data(), s->points.data(), P, n, b);
    f64v0_forward(s->points.data(), s->TA.data(), p.size_type, tw);
    f64v0_unpack(c.data(), s->points.data(), P, c.size(), b);
    f64v0_forward(s->points.data(), s->TB.data(), p.size_type, tw);
    f64v0_inverse_fmul(s->points.data(), s->TA.data(), s->TB.data(), p.size_type, b, tw);
    out.assign(a.size() + c.size(), 0);
    f64v0_pack(out.data(), s->points.data(), out.size(), b);
    if (p.capacity <= (u64_t(1) << 22)) {
      ASSERT_EQ(out, gmp_product(a, c));
    } else {
      // Residues catch any wrong point and keep the long rows short.
      for (unsigned long prime : {4294967291ul, 18446744073709551557ul, 1000000007ul}) {
        const unsigned __int128 want = (unsigned __int128)residue(a, prime) * residue(c, prime) % prime;
        ASSERT_EQ(residue(out, prime), (unsigned long)want) << prime;
      }
    }
  }
  std::printf("worst distance %.6f at covering row %d\n", worst_all, worst_row);
  RecordProperty("worst_rounding_distance", std::to_string(worst_all) + " at row " + std::to_string(worst_row));
}

class X87ExactGmp : public ::testing::TestWithParam<PointRange> {};

TEST_P(X87ExactGmp, AllOnesSquareModulo2NPlus1) {
  std::mt19937_64 rng(43 + GetParam().low);
  std::unique_ptr<Shape> s;
  double worst_all = 0;
  int worst_row = -1;
  int count = 0;
  for (int row : rows_of(FFT_ExactTable.data(), FFT_EXACT_TABLE_ROWS, GetParam().low, GetParam().high)) {
    const FFT_Parameters p(FFT_ExactTable.data(), row);
    SCOPED_TRACE(testing::Message() << "exact row " << row << " P " << p.points << " b " << p.bits_per_point);
    if (!s || s->t != p.size_type) {
      s.reset();
      s = std::make_unique<Shape>(p.size_type);
    }
    const FFT_TwiddleSet& tw = s->table.set();
    const u32_t P = p.points, b = p.bits_per_point;
    const upL_t n = upL_t(p.capacity / 32);
    // 2^(32n) - 1 = -2: its square is 4, with the largest coefficients a
    // full-length operand has.
    std::vector<u32_t> x(n, 0xffffffffu);
    f64v0_unpack(x.data(), s->points.data(), P, n, b);
    f64v0_forward(s->points.data(), s->TA.data(), p.size_type, tw);
    const double worst = measured_distance(*s, s->TA);
    EXPECT_LT(worst, 0.25);
    if (worst > worst_all) {
      worst_all = worst;
      worst_row = row;
    }
    EXPECT_EQ(f64v0_inverse_fsqr_n(s->points.data(), s->TA.data(), p.size_type, b, tw), 0u);
    f64v0_pack(x.data(), s->points.data(), n, b);
    ASSERT_EQ(x[0], 4u);
    ASSERT_EQ(std::count(x.begin(), x.end(), 0u), long(n - 1));
    count++;

    // Random products modulo 2^N + 1 on a spread of rows; GMP's modular
    // products of the longest rows would take most of the run.
    if (p.capacity > (u64_t(1) << 16) && row % 4 != 0) continue;
    if (p.capacity > (u64_t(1) << 21) && (row % 16 != 0 || p.capacity > (u64_t(1) << 24))) continue;
    const std::vector<u32_t> a = random_words(rng, n), c = random_words(rng, n);
    f64v0_unpack(a.data(), s->points.data(), P, n, b);
    f64v0_forward(s->points.data(), s->TA.data(), p.size_type, tw);
    f64v0_unpack(c.data(), s->points.data(), P, n, b);
    f64v0_forward(s->points.data(), s->TB.data(), p.size_type, tw);
    const u32_t top = f64v0_inverse_fmul_n(s->points.data(), s->TA.data(), s->TB.data(), p.size_type, b, tw);
    std::vector<u32_t> out(n + 1);
    f64v0_pack(out.data(), s->points.data(), n, b);
    out[n] = top;
    ASSERT_EQ(out, gmp_modular(a, c));
  }
  std::printf("worst distance %.6f at exact row %d of %d rows\n", worst_all, worst_row, count);
  RecordProperty("worst_rounding_distance", std::to_string(worst_all) + " at row " + std::to_string(worst_row));
}

// Ranges of similar run time, so that the test runner can spread them.
// The longest shapes (2^25 to 3*2^25 points) one or two to a range.
const PointRange RANGES[] = {{0, 1 << 18},       {1 << 18, 1 << 21}, {1 << 21, 1 << 23},
                             {1 << 23, 3 << 23}, {3 << 23, 1 << 25}, {1 << 25, 3 << 24},
                             {3 << 24, 1 << 26}, {1 << 26, 5 << 24}, {5 << 24, (3ull << 25) + 1}};
INSTANTIATE_TEST_SUITE_P(SizeTable, X87CoveringGmp, ::testing::ValuesIn(RANGES), range_name);
INSTANTIATE_TEST_SUITE_P(ExactTable, X87ExactGmp, ::testing::ValuesIn(RANGES), range_name);

}  // namespace
