// The FFT passes against direct sums, and the transform's products against
// schoolbook products.
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "multiply/fft/fft_kernels.h"
#include "multiply/fft/fft_transform.h"
#include "tests/multiply/fft/fft_test_util.h"

namespace {

using namespace ffttest;
using C = std::complex<double>;
using kzp::s32_t;
using kzp::s64_t;
const double PI = 3.14159265358979323846;

C lane(const double* T, u64_t vector, int q) { return C(T[vector * 8 + q], T[vector * 8 + 4 + q]); }
void set_lane(double* T, u64_t vector, int q, C v) {
  T[vector * 8 + q] = v.real();
  T[vector * 8 + 4 + q] = v.imag();
}
u64_t reverse_bits(u64_t x, int bits) {
  u64_t r = 0;
  for (int i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// The frequency that vector P of the forward output holds (its spectral index).
s64_t frequency(int m, int k, u64_t P) {
  const int t0 = k - 3;
  const u64_t s = P >> t0, p = P & ((u64_t(1) << t0) - 1);
  const s64_t e1[] = {0}, e3[] = {0, 1, -1}, e5[] = {0, 1, 2, -2, -1};
  const s64_t es = m == 1 ? e1[s] : m == 3 ? e3[s] : e5[s];
  return es + s64_t(m) * s64_t(reverse_bits(p, t0));
}

// The forward transform of one point set to 1: every lane of every vector holds
// a known root.
TEST(FftForward, SinglePointsGiveTheirRoots) {
  const int v[4] = {1, 9, 5, 13};
  for (const auto& shape : {kzp::FFT_Parameters(1, 7, 16), kzp::FFT_Parameters(1, 8, 16), kzp::FFT_Parameters(3, 7, 16),
                            kzp::FFT_Parameters(5, 8, 16), kzp::FFT_Parameters(1, 6, 16)}) {
    Shape s(shape);
    const u64_t N = s.points(), n = N / 2, L = N / 8;
    std::vector<u32_t> words(N / 2, 0);  // 16-bit points: two a word
    std::vector<double> T(N);
    std::vector<u32_t> P(N);
    for (u64_t point : {u64_t(0), n, u64_t(1), u64_t(5)}) {
      std::fill(words.begin(), words.end(), 0);
      words[point / 2] = 1u << (16 * (point % 2));
      s.transform.forward(T.data(), words.data(), words.size(), P.data());
      // z_j = x_j + i*x_(j+n); Z(y) = sum z_j y^j at y = w^(v_q + 16 f), w = e^(i*pi/N).
      const u64_t j = point % n;
      const C z = point < n ? C(1, 0) : C(0, 1);
      for (u64_t vec = 0; vec < L; vec++) {
        for (int q = 0; q < 4; q++) {
          const double angle = PI / double(N) * double(v[q] + 16 * frequency(shape.m, shape.k, vec)) * double(j);
          const C want = z * std::polar(1.0, angle);
          ASSERT_NEAR(std::abs(lane(T.data(), vec, q) - want), 0.0, 1e-12)
              << "m " << shape.m << " k " << shape.k << " point " << point << " vector " << vec << " lane " << q;
        }
      }
    }
  }
}

// The power-of-two segments against direct evaluation at their roots.
TEST(FftForward, SegmentsEvaluateAtTheirRoots) {
  Shape s(kzp::FFT_Parameters(1, 12, 16));  // bit-reversed part of depth 8
  const double* br = s.transform.table->bit_reversed;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> dist(-1, 1);
  for (u32_t t = 1; t <= 8; t++) {
    for (u64_t u : {u64_t(0), u64_t(1), u64_t(2), u64_t(3), u64_t(6), u64_t(7)}) {
      // The table's 128 roots reach positions below 2^9 / 2^t.
      if (t >= 2 && ((u + 1) << (t - 2)) > 128) continue;
      const u64_t n = u64_t(1) << t;
      std::vector<double> seg(8 * n);
      for (auto& x : seg) x = dist(rng);
      const std::vector<double> in = seg;
      kzp::fft_kernels_avx2().forward_segment(br, seg.data(), t, u);
      for (u64_t p = 0; p < n; p++) {
        // rho = r_(u*2^t+p)^4 with r_w = e^(i*pi/2*beta(w)), beta the bits of w after the point.
        const u64_t w = u * n + p;
        int bits = 0;
        for (u64_t x = w; x; x >>= 1) bits++;
        const double beta = bits ? double(reverse_bits(w, bits)) / double(u64_t(1) << bits) : 0.0;
        const C rho = std::polar(1.0, 2 * PI * beta);
        for (int q = 0; q < 4; q++) {
          C sum = 0, power = 1;
          for (u64_t j = 0; j < n; j++, power *= rho) sum += lane(in.data(), j, q) * power;
          ASSERT_NEAR(std::abs(lane(seg.data(), p, q) - sum), 0.0, 1e-11) << "t " << t << " u " << u << " p " << p;
        }
      }
    }
  }
  // Vector 1 set in a cyclic segment of 8: the eighth roots in bit-reversed order.
  std::vector<double> seg(64, 0.0);
  for (int q = 0; q < 4; q++) set_lane(seg.data(), 1, q, 1.0);
  kzp::fft_kernels_avx2().forward_cyclic(br, seg.data(), 3);
  const int f[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int p = 0; p < 8; p++)
    EXPECT_NEAR(std::abs(lane(seg.data(), p, 2) - std::polar(1.0, 2 * PI * f[p] / 8)), 0, 1e-15);
}

// The inverse of 2^t vectors in bit-reversed order, with each pointwise step,
// against the direct sum y_e = sum_f P[f] e^(-2 pi i e f / 2^t).
TEST(FftInverse, CyclicMatchesTheDirectSum) {
  Shape s(kzp::FFT_Parameters(1, 13, 16));
  const double* roots = s.transform.table->quarter[0];
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> dist(-1, 1);
  for (u32_t t = 3; t <= 9; t++) {
    const u64_t n = u64_t(1) << t;
    for (auto op : {kzp::FFT_Pointwise::none, kzp::FFT_Pointwise::square, kzp::FFT_Pointwise::multiply}) {
      std::vector<double> A(8 * n), B(8 * n);
      for (auto& x : A) x = dist(rng);
      for (auto& x : B) x = dist(rng);
      const std::vector<double> A0 = A, B0 = B;
      kzp::fft_kernels_avx2().inverse_cyclic(roots, A.data(), B.data(), t, op);
      EXPECT_EQ(B, B0);
      for (int q = 0; q < 4; q++) {
        for (u64_t e = 0; e < n; e++) {
          C sum = 0;
          for (u64_t p = 0; p < n; p++) {
            C x = lane(A0.data(), p, q);
            if (op == kzp::FFT_Pointwise::square) x *= x;
            if (op == kzp::FFT_Pointwise::multiply) x *= lane(B0.data(), p, q);
            sum += x * std::polar(1.0, -2 * PI * double(e * reverse_bits(p, t)) / double(n));
          }
          ASSERT_NEAR(std::abs(lane(A.data(), e, q) - sum), 0.0, 1e-10) << "t " << t << " e " << e;
        }
      }
    }
  }
}

// The inverse of a buffer with a single 1 gives the root of its spectral index,
// for every block structure.
TEST(FftInverse, SingleValuesGiveTheirRoots) {
  for (const auto& shape : {kzp::FFT_Parameters(1, 7, 16), kzp::FFT_Parameters(3, 7, 16), kzp::FFT_Parameters(5, 7, 16),
                            kzp::FFT_Parameters(3, 9, 16), kzp::FFT_Parameters(5, 9, 16)}) {
    Shape s(shape);
    const auto* h = s.transform.table;
    const int m = shape.m, k = shape.k;
    const u64_t L = s.points() / 8;
    for (u64_t P : {u64_t(0), u64_t(1), L / 2 + 3, L - 1}) {
      std::vector<double> T(8 * L, 0.0);
      for (int q = 0; q < 4; q++) set_lane(T.data(), P, q, 1.0);
      const u32_t t0 = u32_t(k - 3);
      if (m == 1)
        kzp::fft_kernels_avx2().inverse_cyclic(h->quarter[0], T.data(), nullptr, t0, kzp::FFT_Pointwise::none);
      if (m == 3)
        kzp::fft_kernels_avx2().inverse_radix3(h->quarter[0], h->quarter[1], T.data(), nullptr, t0,
                                               kzp::FFT_Pointwise::none);
      if (m == 5)
        kzp::fft_kernels_avx2().inverse_radix5(h->quarter[0], h->quarter[2], T.data(), nullptr, t0,
                                               kzp::FFT_Pointwise::none);
      const s64_t f = (frequency(m, k, P) % s64_t(L) + s64_t(L)) % s64_t(L);
      for (u64_t e = 0; e < L; e++) {
        const C want = std::polar(1.0, -2 * PI * double((e * f) % L) / double(L));
        ASSERT_NEAR(std::abs(lane(T.data(), e, 3) - want), 0.0, 1e-12) << "m " << m << " P " << P << " e " << e;
      }
    }
  }
  // The spectral order of the shortest shapes, written out.
  const s64_t f1[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  const s64_t f3[16] = {47, 23, 11, 35, 5, 29, 17, 41, 2, 26, 14, 38, 8, 32, 20, 44};
  for (int p = 0; p < 16; p++) {
    EXPECT_EQ(frequency(1, 7, p), f1[p]);
    EXPECT_EQ((frequency(3, 7, 32 + p) + 48) % 48, f3[p]);
  }
}

std::vector<u32_t> schoolbook(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  std::vector<u32_t> out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    u64_t carry = 0;
    for (size_t j = 0; j < b.size(); j++) {
      const u64_t t = u64_t(a[i]) * b[j] + out[i + j] + carry;
      out[i + j] = u32_t(t);
      carry = t >> 32;
    }
    out[i + b.size()] = u32_t(carry);
  }
  return out;
}

// Products of operands that fill at most half the points are exact, for each
// kind of length and window.
TEST(FftTransform, ProductsAndWindows) {
  std::mt19937_64 rng(11);
  for (const auto& shape :
       {kzp::FFT_Parameters(1, 7, 16), kzp::FFT_Parameters(3, 8, 18), kzp::FFT_Parameters(5, 8, 16),
        kzp::FFT_Parameters(1, 9, 19), kzp::FFT_Parameters(3, 7, 20), kzp::FFT_Parameters(5, 7, 9)}) {
    Shape s(shape);
    const u64_t half = shape.capacity / 64;
    for (u64_t na : {half, half / 2 + 1, u64_t(1)}) {
      const u64_t nb = half - (na == half ? 1 : 0);
      const auto a = random_words(rng, na), b = random_words(rng, nb);
      const auto want = schoolbook(a, b);
      const u64_t total = na + nb;
      EXPECT_EQ(fft_product(s.transform, a, &b, 0, total), want) << "m " << shape.m << " b " << shape.b << " na " << na;
      EXPECT_EQ(fft_product(s.transform, a, nullptr, 0, 2 * na), schoolbook(a, a));
      // Windows starting inside the product.
      for (u64_t start : {u64_t(1), total / 2, total - 1}) {
        const std::vector<u32_t> part(want.begin() + start, want.end());
        EXPECT_EQ(fft_product(s.transform, a, &b, start, total), part) << "start " << start;
      }
      EXPECT_TRUE(fft_product(s.transform, a, &b, 0, 0).empty());
      EXPECT_TRUE(fft_product(s.transform, a, &b, 3, 3).empty());
    }
  }
}

// One forward transform serves as B of several products and stays unchanged;
// B may be A's own buffer; the 64-bit word forms double the counts.
TEST(FftTransform, SharedSecondOperandAndWordForms) {
  Shape s(kzp::FFT_Parameters(3, 8, 18));
  auto& t = s.transform;
  const u64_t N = s.points();
  std::mt19937_64 rng(13);
  const auto a = random_words(rng, 50), b = random_words(rng, 50), c = random_words(rng, 40);
  std::vector<double> TA(N), TB(N), TC(N);
  std::vector<u32_t> P(N), out(100);
  t.forward(TB.data(), b.data(), b.size(), P.data());
  const std::vector<double> TB0 = TB;
  t.forward(TA.data(), a.data(), a.size(), P.data());
  t.inverse_fmul(TA.data(), TB.data(), out.data(), 0, 100, P.data());
  EXPECT_EQ(out, schoolbook(a, b));
  t.forward(TC.data(), c.data(), c.size(), P.data());
  t.inverse_fmul(TC.data(), TB.data(), out.data(), 0, 90, P.data());
  EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + 90), schoolbook(c, b));
  EXPECT_EQ(TB, TB0);
  // B the same buffer as A: the square.
  t.forward(TA.data(), a.data(), a.size(), P.data());
  t.inverse_fmul(TA.data(), TA.data(), out.data(), 0, 100, P.data());
  EXPECT_EQ(out, schoolbook(a, a));
  // 64-bit words.
  std::vector<u64_t> a64(25), out64(50);
  std::memcpy(a64.data(), a.data(), 200);
  t.forward(TA.data(), a64.data(), a64.size(), P.data());
  t.inverse_fsqr(TA.data(), out64.data(), 0, 50, P.data());
  EXPECT_EQ(std::memcmp(out64.data(), schoolbook(a, a).data(), 400), 0);
  // The inverse alone turns transformed values back into the operand.
  t.forward(TA.data(), a.data(), a.size(), P.data());
  t.inverse(TA.data(), out.data(), 0, 50, P.data());
  EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + 50), a);
}

TEST(FftTransform, ObjectFields) {
  const auto t = kzp::FFT_Transform(u64_t(2112), nullptr);
  EXPECT_EQ(t.length_bits, 2112u);
  EXPECT_EQ(t.capacity, 2560u);
  EXPECT_EQ(t.buffer_bytes, 1024u);
  EXPECT_EQ(t.scratch_bytes, 512u);
  EXPECT_STREQ(t.get_name(), "FFT");
  const auto e = kzp::FFT_Transform::exact(1280);
  EXPECT_EQ(e.params.b, 10);
  EXPECT_EQ(e.table, nullptr);
  EXPECT_TRUE(kzp::FFT_Transform(nullptr, 1, 13, 16).same_parameters(kzp::FFT_Transform(u64_t(130000), nullptr)));
  EXPECT_FALSE(kzp::FFT_Transform(nullptr, 1, 13, 16).same_parameters(kzp::FFT_Transform(nullptr, 1, 13, 15)));
}

// Words of 2^bit within n words.
std::vector<u32_t> power_of_two(u64_t n, u64_t bit) {
  std::vector<u32_t> v(n, 0);
  v[bit / 32] = 1u << (bit % 32);
  return v;
}

struct Modular {
  std::vector<u32_t> words;
  u32_t top;
};

Modular mul_n(Shape& s, std::vector<u32_t> a, const std::vector<u32_t>* b) {
  const u64_t n = a.size();
  const u64_t N = s.points();
  std::vector<char> scratch(20 * N);
  a.push_back(0x5a5a5a5a);  // the caller's top word stays untouched
  const u32_t top =
      b ? s.transform.mul_n(a.data(), b->data(), n, scratch.data()) : s.transform.sqr_n(a.data(), n, scratch.data());
  EXPECT_EQ(a.back(), 0x5a5a5a5au);
  a.pop_back();
  return {a, top};
}

// Products modulo 2^(32n)+1 at their boundary values.
TEST(FftModular, BoundaryValues) {
  for (u64_t bits : {u64_t(1152), u64_t(6144), u64_t(23040), u64_t(122880)}) {
    Shape s{kzp::FFT_Parameters(bits)};
    const u64_t n = bits / 32;
    const std::vector<u32_t> zero(n, 0), ones(n, 0xffffffffu);
    std::mt19937_64 rng(bits);
    const auto r = random_words(rng, n);
    auto expect = [&](const Modular& got, const std::vector<u32_t>& words, u32_t top, const char* what) {
      EXPECT_EQ(got.words, words) << what << " n " << n;
      EXPECT_EQ(got.top, top) << what << " n " << n;
    };
    expect(mul_n(s, zero, nullptr), zero, 0, "0^2");
    expect(mul_n(s, r, &zero), zero, 0, "r*0");
    // 2^(16n) squared is 2^(32n), the residue held as top word 1.
    expect(mul_n(s, power_of_two(n, 16 * n), nullptr), zero, 1, "(2^16n)^2");
    // 2^(32n)-1 is -2: its square is 4.
    expect(mul_n(s, ones, nullptr), power_of_two(n, 2), 0, "(-2)^2");
    expect(mul_n(s, power_of_two(n, 0), &r), r, 0, "1*r");
    const auto two = power_of_two(n, 1);
    expect(mul_n(s, power_of_two(n, 32 * n - 1), &two), zero, 1, "2^(32n-1)*2");
    const auto high = power_of_two(n, 32 * n - 1);
    expect(mul_n(s, ones, &high), power_of_two(n, 0), 0, "-2*2^(32n-1)");
    const auto sq = mul_n(s, r, nullptr), same = mul_n(s, r, &r);
    expect(same, sq.words, sq.top, "r*r");
  }
}

// Integer coefficients (read by the first pass as signed slots) through the
// forward transform, the plain inverse and the last pass: the point array must
// hold them carried in base 2^b modulo 2^(N*b)+1.
struct Carried {
  std::vector<u32_t> points;  // in point order
  u32_t top;
};
Carried carry_through(const Shape& s, const std::vector<s64_t>& coeffs) {
  const auto& t = s.transform;
  const int m = t.params.m, k = t.params.k, b = t.params.b;
  const u64_t N = s.points(), half = N / 2;
  auto slot = [&](u64_t p) { return p < half ? (p / 4) * 8 + p % 4 : ((p - half) / 4) * 8 + 4 + (p - half) % 4; };
  std::vector<u32_t> P(N);
  for (u64_t p = 0; p < N; p++) P[slot(p)] = u32_t(s32_t(coeffs[p]));
  std::vector<double> T(N);
  const auto* h = t.table;
  const auto* desc = &h->quartet[kzp::fft_radix_index(m)];
  kzp::fft_kernels_avx2().forward_first_pass(desc, T.data(), P.data(), m, k);
  kzp::fft_kernels_avx2().forward_cyclic(h->bit_reversed, T.data(), u32_t(k - 3));
  kzp::fft_kernels_avx2().inverse_cyclic(h->quarter[0], T.data(), nullptr, u32_t(k - 3), kzp::FFT_Pointwise::none);
  std::fill(P.begin(), P.end(), 0xdeadbeef);
  Carried out;
  out.top = kzp::fft_kernels_avx2().finish_inverse(desc, T.data(), P.data(), m, k, b);
  for (u64_t p = 0; p < N; p++) out.points.push_back(P[slot(p)]);
  return out;
}

// The same by plain carrying: carries out of the top come back negated at the
// bottom until none is left; the residue 2^(N*b) is zero points and top 1.
Carried carry_model(std::vector<s64_t> c, int b) {
  const s64_t base = s64_t(1) << b;
  for (;;) {
    s64_t carry = 0;
    for (auto& x : c) {
      const s64_t v = x + carry;
      x = ((v % base) + base) % base;
      carry = (v - x) / base;
    }
    bool zero = true, full = true;
    for (s64_t x : c) {
      zero = zero && x == 0;
      full = full && x == base - 1;
    }
    if (carry == 0) return {std::vector<u32_t>(c.begin(), c.end()), 0};
    if ((carry == 1 && zero) || (carry == -1 && full)) return {std::vector<u32_t>(c.size(), 0), 1};
    c[0] -= carry;
  }
}

TEST(FftFinish, CarriesAndTheFoldAtTheTop) {
  Shape s(kzp::FFT_Parameters(1, 7, 16));
  const u64_t N = 128, L = 16;
  const s64_t B = 1 << 16;
  std::vector<std::vector<s64_t>> cases;
  auto with = [&](std::initializer_list<std::pair<u64_t, s64_t>> set) {
    std::vector<s64_t> c(N, 0);
    for (auto [p, v] : set) c[p] = v;
    cases.push_back(c);
    return cases.size() - 1;
  };
  with({{3, B + 5}, {4, B - 1}, {9, 2}});      // a carry that stops halfway in a chain
  with({{L - 1, B}, {L, B - 1}, {L + 1, 7}});  // a carry that crosses into the next chain
  with({{N - 1, 3 * B}, {0, 10}});             // the top carry comes back negated
  with({{40, -1}, {41, 5}});                   // a borrow
  const u64_t minus_one = with({{0, -1}});     // -1: a carry runs off the top
  std::vector<s64_t> over(N, 0);               // exactly 2^(N*b): a borrow left at the top
  over[7 * L - 1] = B;
  for (u64_t p = 7 * L; p < N; p++) over[p] = B - 1;
  cases.push_back(over);
  const u64_t overflow = cases.size() - 1;
  std::mt19937_64 rng(3);
  for (int i = 0; i < 20; i++) {
    std::vector<s64_t> c(N);
    for (auto& x : c) x = s64_t(rng() % (u64_t(1) << 31)) - (s64_t(1) << 30);
    cases.push_back(c);
  }
  for (size_t i = 0; i < cases.size(); i++) {
    const Carried got = carry_through(s, cases[i]), want = carry_model(cases[i], 16);
    EXPECT_EQ(got.points, want.points) << "case " << i;
    EXPECT_EQ(got.top, want.top) << "case " << i;
  }
  EXPECT_EQ(carry_through(s, cases[minus_one]).top, 1u);
  EXPECT_EQ(carry_through(s, cases[overflow]).top, 1u);
}

using FftDeath = ::testing::Test;

TEST(FftDeath, RefusedLengthsAndShapes) {
  Shape s{kzp::FFT_Parameters(u64_t(6144))};
  const u64_t N = s.points();
  std::vector<char> scratch(20 * N);
  std::vector<u32_t> a(6144 / 32 + 1, 0);
  // The modular products need the transform's exact length.
  EXPECT_EXIT(s.transform.mul_n(a.data(), a.data(), 6144 / 32 + 1, scratch.data()), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(s.transform.sqr_n(a.data(), 6144 / 32 - 1, scratch.data()), testing::ExitedWithCode(1), "");
  // Lengths without passes: 32 points, or an odd factor of 7.
  for (auto shape : {kzp::FFT_Parameters(1, 5, 16), kzp::FFT_Parameters(7, 7, 16)}) {
    kzp::FFT_LookupTable table;
    table.widen(shape.m, 7);
    std::vector<double> memory(table.get_memory() / 8);
    table.build_at((char*)memory.data());
    kzp::FFT_Transform t(shape, (const kzp::FFT_TableHeader*)memory.data());
    std::vector<double> T(shape.points);
    std::vector<u32_t> P(shape.points), words(4, 1);
    EXPECT_EXIT(t.forward(T.data(), words.data(), 4, P.data()), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(t.inverse_fsqr(T.data(), words.data(), 0, 4, P.data()), testing::ExitedWithCode(1), "");
  }
  // A transform without a table, and a reversed window.
  kzp::FFT_Transform bare(kzp::FFT_Parameters(1, 7, 16));
  std::vector<double> T(128);
  std::vector<u32_t> P(128), words(8, 1);
  EXPECT_EXIT(bare.forward(T.data(), words.data(), 8, P.data()), testing::ExitedWithCode(1), "");
  Shape small(kzp::FFT_Parameters(1, 7, 16));
  small.transform.forward(T.data(), words.data(), 8, P.data());
  EXPECT_EXIT(small.transform.inverse_fsqr(T.data(), words.data(), 5, 4, P.data()), testing::ExitedWithCode(1), "");
}

}  // namespace
