// The x87 FFT's forward transform, its inverse family and the fused products
// modulo 2^N + 1, against the definitions and against Karatsuba.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "multiply/fft/x87/x87_convert.h"
#include "multiply/fft/x87/x87_forward.h"
#include "multiply/fft/x87/x87_inverse.h"
#include "tests/multiply/fft/x87/x87_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace x87test;

struct MK {
  u32_t m, k;
};

// Shapes whose half kernels take every path: the written-out blocks of 16, 32
// and 64 values and the recursion (d >= 7) under each radix.
std::vector<MK> shapes() {
  std::vector<MK> s = {{1, 6}, {3, 6}, {5, 6}, {1, 7}, {3, 7}, {5, 7}, {1, 8}, {3, 8}, {5, 8}};
  if (!SMALL) s.insert(s.end(), {{1, 9}, {1, 10}, {3, 9}, {5, 9}, {1, 11}});
  return s;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Words to b-bit points and back against a bit-by-bit reading of the stream,
// for lengths whose last field is whole, partial or absent, and all-ones words.
TEST(X87Convert, PointsAreTheFieldsOfTheBitStream) {
  std::mt19937_64 rng(5);
  for (u32_t b : {7u, 9u, 13u, 15u, 16u, 17u, 19u, 20u, 21u, 22u}) {
    for (upL_t n : {0u, 1u, 2u, 3u, 5u, 8u, 33u, 100u}) {
      for (bool ones : {false, true}) {
        SCOPED_TRACE(testing::Message() << "b " << b << " n " << n << " ones " << ones);
        std::vector<u32_t> words(n);
        for (u32_t& w : words) w = ones ? ~0u : u32_t(rng());
        const upL_t count = (32 * n + b - 1) / b + 3;  // room for zeros after the stream
        std::vector<u32_t> points(count, 0xdeadbeef);
        f64v0_unpack(words.data(), points.data(), count, n, b);
        for (upL_t j = 0; j < count; j++) {
          u32_t want = 0;
          for (u32_t i = 0; i < b; i++) {
            const u64_t bit = u64_t(j) * b + i;
            if (bit < 32 * u64_t(n)) want |= ((words[bit / 32] >> (bit % 32)) & 1u) << i;
          }
          ASSERT_EQ(points[j], want) << "point " << j;
        }
        std::vector<u32_t> back(n + 1, 0xdeadbeef);
        f64v0_pack(back.data(), points.data(), n, b);
        EXPECT_TRUE(std::equal(words.begin(), words.end(), back.begin()));
        EXPECT_EQ(back[n], 0xdeadbeefu);
      }
    }
  }
}

TEST(X87Forward, SlotsHoldTheSpectrumInTheirOrder) {
  std::mt19937_64 rng(11);
  for (MK s : shapes()) {
    SCOPED_TRACE(testing::Message() << "m " << s.m << " k " << s.k);
    const u32_t t = size_type_of(s.m, s.k), P = s.m << s.k, N = P / 2;
    const Table table(t);
    const u32_t b = FFT_bit_limit(t);
    std::vector<u32_t> p = random_points(rng, P, b);
    std::vector<double> T(P);
    f64v0_forward(p.data(), T.data(), t, table.set());
    const std::vector<cld> Z = spectrum(p);
    const std::vector<u32_t> f = spectrum_order(s.m, s.k);
    // A few units in the last place of the largest value.
    const double tolerance = 1e-14 * double(N) * double(u32_t(1) << b);
    double worst = 0;
    for (u32_t slot = 0; slot < N; slot++) {
      worst = std::max(worst, double(std::abs(cld(T[2 * slot], T[2 * slot + 1]) - Z[f[slot]])));
    }
    EXPECT_LT(worst, tolerance);

    // With the upper half zero, the half driver reads only the lower half and
    // leaves the same bits.
    std::fill(p.begin() + N, p.end(), 0u);
    std::vector<u32_t> lower(p.begin(), p.begin() + N);
    std::vector<double> full(P), half(P, 1.0);
    f64v0_forward(p.data(), full.data(), t, table.set());
    f64v0_forward_half(lower.data(), half.data(), t, table.set());
    EXPECT_TRUE(same_bits(full, half));

    // A single point 1: every slot exactly 1; point N: every slot exactly i.
    for (u32_t at : {0u, N}) {
      std::vector<u32_t> unit(P, 0);
      unit[at] = 1;
      f64v0_forward(unit.data(), full.data(), t, table.set());
      if (at == 0) f64v0_forward_half(unit.data(), half.data(), t, table.set());
      for (u32_t slot = 0; slot < N; slot++) {
        ASSERT_EQ(full[2 * slot], at == 0 ? 1.0 : 0.0) << at << " " << slot;
        ASSERT_EQ(full[2 * slot + 1], at == 0 ? 0.0 : 1.0) << at << " " << slot;
      }
      if (at == 0) {
        EXPECT_TRUE(same_bits(full, half));
      }
    }
  }
  // The cyclic order of the first half of 64 points, slot by slot.
  const std::vector<u32_t> f = spectrum_order(1, 6);
  const u32_t want[] = {0, 16, 8, 24, 4, 20, 28, 12, 2,  18, 10, 26, 30, 14, 6,  22,
                        1, 17, 9, 25, 5, 21, 29, 13, 31, 15, 7,  23, 3,  19, 27, 11};
  for (int s = 0; s < 32; s++) EXPECT_EQ(f[s], want[s]) << s;
}

TEST(X87Inverse, UndoesTheForwardTransform) {
  std::mt19937_64 rng(12);
  for (MK s : shapes()) {
    SCOPED_TRACE(testing::Message() << "m " << s.m << " k " << s.k);
    const u32_t t = size_type_of(s.m, s.k), P = s.m << s.k;
    const Table table(t);
    for (u32_t b : {7u, FFT_bit_limit(t)}) {
      const std::vector<u32_t> p = random_points(rng, P, b);
      std::vector<double> T(P);
      f64v0_forward(p.data(), T.data(), t, table.set());
      std::vector<u32_t> back(P + 4, 0xabcdabcdu);
      FFTv3_inverse(back.data(), T.data(), t, b, table.set());
      EXPECT_EQ(std::vector<u32_t>(back.begin(), back.begin() + P), p) << b;
      for (u32_t i = P; i < P + 4; i++) EXPECT_EQ(back[i], 0xabcdabcdu);
    }
    // Zeros give zeros.
    std::vector<double> zero(P, 0.0);
    std::vector<u32_t> points(P, 5);
    FFTv3_inverse(points.data(), zero.data(), t, 9, table.set());
    EXPECT_EQ(points, std::vector<u32_t>(P, 0));
  }
}

// The instances differ in their pointwise step alone: the square of X equals the
// plain inverse of X squared value by value, and the product of X with itself
// equals its square, in the points and in the buffer left behind.
TEST(X87Inverse, InstancesDifferOnlyInThePointwiseStep) {
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> value(-3e5, 3e5);
  for (MK s : shapes()) {
    SCOPED_TRACE(testing::Message() << "m " << s.m << " k " << s.k);
    const u32_t t = size_type_of(s.m, s.k), P = s.m << s.k;
    const Table table(t);
    const u32_t b = 11;
    std::vector<double> X(P);
    for (double& x : X) x = value(rng);
    std::vector<double> squared = X;
    for (u32_t i = 0; i < P / 2; i++) {
      const double re = X[2 * i], im = X[2 * i + 1];
      squared[2 * i] = re * re - im * im;
      squared[2 * i + 1] = im * re + im * re;
    }
    std::vector<double> A = X, B = X, C = X, D = X;
    std::vector<u32_t> pa(P), pc(P), pd(P);
    f64v0_inverse_fsqr(pa.data(), A.data(), t, b, table.set());
    FFTv3_inverse(pc.data(), squared.data(), t, b, table.set());
    f64v0_inverse_fmul(pd.data(), D.data(), B.data(), t, b, table.set());
    EXPECT_EQ(pa, pc);
    EXPECT_EQ(pa, pd);
    EXPECT_TRUE(same_bits(A, squared));
    EXPECT_TRUE(same_bits(A, D));
    EXPECT_TRUE(same_bits(B, X));  // B is only read
    // The fused forms alike.
    A = X, D = X;
    const u32_t ta = f64v0_inverse_fsqr_n(pa.data(), A.data(), t, b, table.set());
    const u32_t td = f64v0_inverse_fmul_n(pd.data(), D.data(), C.data(), t, b, table.set());
    EXPECT_EQ(ta, td);
    EXPECT_EQ(pa, pd);
    EXPECT_TRUE(same_bits(A, D));
  }
}

// Plain squares and products of operands that fill the points as far as the
// product fits, at the widest points of each shape, against Karatsuba.
TEST(X87Inverse, ProductsAreExact) {
  std::mt19937_64 rng(14);
  for (MK s : shapes()) {
    SCOPED_TRACE(testing::Message() << "m " << s.m << " k " << s.k);
    const u32_t t = size_type_of(s.m, s.k), P = s.m << s.k;
    const Table table(t);
    const u32_t b = FFT_bit_limit(t);
    const upL_t n = upL_t(u64_t(P) * b / 64);  // operand words whose product fits
    for (int pattern = 0; pattern < 3; pattern++) {
      std::vector<u32_t> a = pattern == 0 ? std::vector<u32_t>(n, ~0u) : random_words(rng, n);
      std::vector<u32_t> c = pattern == 2 ? random_words(rng, n) : a;
      std::vector<u32_t> points(P);
      std::vector<double> TA(P), TB(P);
      f64v0_unpack(a.data(), points.data(), P, n, b);
      f64v0_forward(points.data(), TA.data(), t, table.set());
      if (pattern == 2) {
        f64v0_unpack(c.data(), points.data(), P, n, b);
        f64v0_forward(points.data(), TB.data(), t, table.set());
        f64v0_inverse_fmul(points.data(), TA.data(), TB.data(), t, b, table.set());
      } else {
        f64v0_inverse_fsqr(points.data(), TA.data(), t, b, table.set());
      }
      for (u32_t x : points) ASSERT_LT(x, u32_t(1) << b);
      std::vector<u32_t> out(2 * n);
      f64v0_pack(out.data(), points.data(), 2 * n, b);
      EXPECT_EQ(out, karatsuba(a, c)) << "pattern " << pattern;
    }
    // An operand of one point 1 squares to 1.
    std::vector<u32_t> points(P, 0);
    points[0] = 1;
    std::vector<double> T(P);
    f64v0_forward(points.data(), T.data(), t, table.set());
    f64v0_inverse_fsqr(points.data(), T.data(), t, b, table.set());
    EXPECT_EQ(points[0], 1u);
    EXPECT_EQ(std::count(points.begin(), points.end(), 0u), long(P - 1));
  }
}

// Squares and products modulo 2^N + 1, N = P*b, through an exact shape.
struct Fused {
  u32_t t, b, P;
  upL_t n;  // N/32 words
  Table table;
  explicit Fused(u32_t t_, u32_t b_)
      : t(t_), b(b_), P(FFT_Parameters(t_, b_).points), n(upL_t(u64_t(P) * b_ / 32)), table(t_) {}
  // a = a*c modulo 2^N + 1 (a*a when c is null); answers the top word.
  u32_t run(std::vector<u32_t>& a, const std::vector<u32_t>* c) const {
    std::vector<u32_t> points(P);
    std::vector<double> TA(P), TB(P);
    f64v0_unpack(a.data(), points.data(), P, n, b);
    f64v0_forward(points.data(), TA.data(), t, table.set());
    u32_t top;
    if (c != nullptr) {
      f64v0_unpack(c->data(), points.data(), P, n, b);
      f64v0_forward(points.data(), TB.data(), t, table.set());
      top = f64v0_inverse_fmul_n(points.data(), TA.data(), TB.data(), t, b, table.set());
    } else {
      top = f64v0_inverse_fsqr_n(points.data(), TA.data(), t, b, table.set());
    }
    for (u32_t x : points) EXPECT_LT(x, u32_t(1) << b);
    if (top == 1) {
      EXPECT_EQ(std::count(points.begin(), points.end(), 0u), long(P));
    }
    f64v0_pack(a.data(), points.data(), n, b);
    return top;
  }
};

TEST(X87Fused, ResiduesModulo2NPlus1) {
  std::mt19937_64 rng(15);
  // Exact shapes of each radix: 64 points of 7 and of 21 bits, 192 of 14,
  // 320 of 10, and wider ones natively.
  std::vector<std::pair<u32_t, u32_t>> cases = {{24, 7}, {24, 21}, {30, 14}, {33, 10}, {28, 16}, {37, 19}};
  if (!SMALL) cases.insert(cases.end(), {{4 * 10, 18}, {4 * 9 + 6, 17}, {4 * 9 + 9, 16}});
  for (auto [t, b] : cases) {
    const Fused f(t, b);
    SCOPED_TRACE(testing::Message() << "t " << t << " b " << b << " n " << f.n);
    ASSERT_EQ(u64_t(f.P) * b % 32, 0u);
    const upL_t n = f.n;
    auto power = [&](upL_t bit) {
      std::vector<u32_t> x(n, 0);
      x[bit / 32] = u32_t(1) << (bit % 32);
      return x;
    };
    auto small = [&](u32_t v) {
      std::vector<u32_t> x(n, 0);
      x[0] = v;
      return x;
    };
    struct Case {
      const char* name;
      std::vector<u32_t> a, c;  // c empty: a square
      std::vector<u32_t> want;
      u32_t top;
    };
    const std::vector<u32_t> ones(n, ~0u);
    const Case edge[] = {
        {"0^2", std::vector<u32_t>(n, 0), {}, std::vector<u32_t>(n, 0), 0},
        {"(2^(N/2))^2 = 2^N", power(16 * n), {}, std::vector<u32_t>(n, 0), 1},
        {"2^(N-1) * 2 = 2^N", power(32 * n - 1), small(2), std::vector<u32_t>(n, 0), 1},
        {"2^(N-1) * 4 = 2^N - 1", power(32 * n - 1), small(4), ones, 0},
        {"(2^N - 1)^2 = 4", ones, {}, small(4), 0},
        {"(2^N - 1) * (2^N - 1) = 4", ones, ones, small(4), 0},
        {"a * 1 = a", ones, small(1), ones, 0},
    };
    for (const Case& c : edge) {
      std::vector<u32_t> a = c.a;
      EXPECT_EQ(f.run(a, c.c.empty() ? nullptr : &c.c), c.top) << c.name;
      EXPECT_EQ(a, c.want) << c.name;
    }
    for (int i = 0; i < 3; i++) {
      std::vector<u32_t> a = random_words(rng, n), c = random_words(rng, n);
      u32_t want_top;
      const std::vector<u32_t> want = fold(karatsuba(a, i == 0 ? a : c), n, want_top);
      EXPECT_EQ(f.run(a, i == 0 ? nullptr : &c), want_top);
      EXPECT_EQ(a, want);
    }
  }
}

TEST(X87Fused, SecondWrapOfTheCarry) {
  const u32_t b = 8, mask = 255;
  struct Case {
    std::vector<u32_t> points;
    s64_t carry;  // out of the top: -carry goes in at the bottom
    std::vector<u32_t> want;
    u32_t top;
  };
  std::vector<u32_t> zeros40(40, 0), full(6, 255);
  const Case cases[] = {
      {{5, 0, 0}, 0, {5, 0, 0}, 0},         // nothing to add
      {{255, 255, 3}, -1, {0, 0, 4}, 0},    // +1 ripples and stops
      {{255, 255, 255}, -1, {0, 0, 0}, 1},  // +1 passes every point: 2^N
      {{0, 7, 0}, 1, {255, 6, 0}, 0},       // -1 borrows and stops
      {zeros40, 1, zeros40, 1},             // -1 through 32 zero points: 2^N
      {{0, 0, 0}, 1, {0, 0, 0}, 1},         // fewer than 32 points
      {full, -1, std::vector<u32_t>(6, 0), 1},
  };
  for (const Case& c : cases) {
    std::vector<u32_t> p = c.points;
    EXPECT_EQ(f64v0_add_wrap_carry(p.data(), p.data() + p.size(), c.carry, b, mask), c.top);
    EXPECT_EQ(p, c.want);
  }
}

// One driver on buffers of its own; op picks it.
void run_driver(int op, u32_t t, const FFT_TwiddleSet& tw) {
  const u32_t P = 4096;
  std::vector<u32_t> points(P);
  std::vector<double> A(P), B(P);
  switch (op) {
    case 0: f64v0_forward(points.data(), A.data(), t, tw); break;
    case 1: f64v0_forward_half(points.data(), A.data(), t, tw); break;
    case 2: f64v0_inverse_fsqr(points.data(), A.data(), t, 9, tw); break;
    case 3: f64v0_inverse_fmul(points.data(), A.data(), B.data(), t, 9, tw); break;
    case 4: f64v0_inverse_fmul_n(points.data(), A.data(), B.data(), t, 9, tw); break;
    default: FFTv3_inverse_n(points.data(), A.data(), t, 9, tw); break;
  }
}

TEST(X87DeathTest, RefusesShapesWithoutATransform) {
  // Deep tables for every radix; the size types below still have no transform.
  FFT_LookupTable deep;
  deep.configure(1 << 20);
  std::vector<u64_t> memory(deep.get_memory() / 8 + 1);
  deep.build_at(reinterpret_cast<char*>(memory.data()));
  const FFT_TwiddleSet& tw = *reinterpret_cast<const FFT_TwiddleSet*>(memory.data());
  struct Case {
    u32_t t;
    const FFT_TwiddleSet* table;
  };
  // k = 5 for each radix; radix 7; k = 7 with a table one level short; size
  // types that decode below k = 0.
  const Table shallow1(4 * 6), shallow3(4 * 6 + 6);
  const Case cases[] = {
      {20, &tw}, {26, &tw}, {29, &tw}, {4 * 6 + 11, &tw}, {4 * 7, &shallow1.set()}, {4 * 7 + 6, &shallow3.set()},
      {3, &tw},  {1, &tw}};
  for (const Case& c : cases) {
    for (int op = 0; op < 6; op++) {
      EXPECT_EXIT(
          {
            kzp_test::prepare_fatal_child();
            run_driver(op, c.t, *c.table);
          },
          testing::ExitedWithCode(1), "Invalid Function Parameters:   ")
          << "t " << c.t << " op " << op;
    }
  }
}

}  // namespace
