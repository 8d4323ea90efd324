// The kernels on the program's kernel set against exact integer arithmetic: the
// modular product and normalisation, the packed form, the row kernels against
// the naive transform of a row, whole forward transforms against the naive
// transform at sampled positions, the radix splits forward and back, and the
// CRT of known values.
#include <gtest/gtest.h>
#include <random>
#include "multiply/vst/vst_scaled.h"
#include "multiply/vst/vst_stages.h"
#include "multiply/vst/vst_transform.h"
#include "platform/parallel/frameworks.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

constexpr bool SMALL = sizeof(void*) == 4;  // corvo runs under an emulator

// The exact product on integers: a*b + q*p with q the nearest integer to hi*h.
TEST(VstArithmetic, ProductAndNormalisationAreExact) {
  for (double p : {46179488366593.0, 272129127874561.0}) {
    const double h = -1.0 / p;
    const Zp z(p);
    EXPECT_EQ(vst::mulmod((p - 1) / 2, (p - 1) / 2, p, h), -(p - 1) / 4);
    EXPECT_EQ(vst::mulmod(p - 1, p - 1, p, h), 1.0);
    EXPECT_EQ(vst::mulmod(0.0, p - 1, p, h), 0.0);
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; i++) {
      // operands from balanced residues up to lazy values near 2^51
      const int bits = 40 + (int)(rng() % 12);
      const double a = (double)((s64_t)(rng() >> (64 - bits)) - ((s64_t)1 << (bits - 1)));
      const double b = (double)((s64_t)(rng() % (u64_t)p) - (s64_t)(p / 2));
      const double r = vst::mulmod(a, b, p, h);
      EXPECT_EQ(z.of(r), z.mul(z.of(a), z.of(b)));
      EXPECT_LE(std::abs(r), p / 2 + std::abs(a * b) * 0x1p-52 + 1);
      const double x = (double)((s64_t)(rng() >> 12) - ((s64_t)1 << 51));
      const double y = vst::reduce(x, p, h);
      EXPECT_EQ(z.of(y), z.of(x));
      EXPECT_LE(std::abs(y), (p - 1) / 2);
    }
  }
}

// corvo's product, normalisation and fold on scaled doubles (rho*2^-25), with no
// fused multiply-add: exact congruences within the stated bounds, operands from
// balanced residues up to lazy values near 2^51, at both ends of the primes.
TEST(VstArithmetic, ScaledProductNormalisationAndFoldAreExact) {
  namespace sc = vst::scaled;
  for (double p : {46179488366593.0, 272129127874561.0}) {
    const double h = -1.0 / p;
    const sc::Prime P = sc::prime(p, h);
    const Zp z(p);
    const auto S = [](double x) { return x * 0x1p-25; };
    const auto U = [](double x) { return x * 0x1p25; };
    EXPECT_EQ(U(sc::mulmod(S((p - 1) / 2), S((p - 1) / 2), P)), -(p - 1) / 4);
    EXPECT_EQ(U(sc::mulmod(S(p - 1), S(p - 1), P)), 1.0);
    EXPECT_EQ(U(sc::mulmod(0.0, S(p - 1), P)), 0.0);
    std::mt19937_64 rng(8);
    for (int i = 0; i < (SMALL ? 4000 : 200000); i++) {
      const int bits = 40 + (int)(rng() % 12);
      const double a = (double)((s64_t)(rng() >> (64 - bits)) - ((s64_t)1 << (bits - 1)));
      const double b = (double)((s64_t)(rng() % (u64_t)p) - (s64_t)(p / 2));
      const double r = U(sc::mulmod(S(a), S(b), P));
      ASSERT_EQ(z.of(r), z.mul(z.of(a), z.of(b))) << a << " " << b;
      ASSERT_LE(std::abs(r), p / 2 + std::abs(a * b) * 3 * 0x1p-53 + 1);
      const double x = (double)((s64_t)(rng() >> 11) - ((s64_t)1 << 52));
      const double y = U(sc::reduce(S(x), P));
      ASSERT_EQ(z.of(y), z.of(x));
      ASSERT_LE(std::abs(y), (p - 1) / 2 + 2);
      // the fold of a 48-bit field and a lower one: x*2^48 + l modulo p
      const double H = (double)(rng() >> 16), L = (double)(rng() >> 16);
      const double f = U(sc::fold(S(H), S(L), (p - 1) * 0x1p-25, h * 0x1p73));
      ASSERT_EQ(z.of(f), z.add(z.mul(z.of(H), z.pow(2, 48)), z.of(L)));
      ASSERT_LT(std::abs(f - L), 1.5 * p);
    }
  }
}

TEST(VstArithmetic, PackedFields) {
  double v[16] = {0, -1, -(263882790666241.0 - 1) / 2, (263882790666241.0 - 1) / 2};
  for (int i = 4; i < 16; i++) v[i] = (double)(i * 1000003 - 7000000);
  u64_t w[12];
  vst::pack16(v, w);
  EXPECT_EQ(w[0] & vst::LOW48, (u64_t)1 << 47);
  EXPECT_EQ(w[1] & vst::LOW48, ((u64_t)1 << 47) - 1);
  double back[16];
  vst::unpack16(w, back);
  for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], v[i]) << i;
  // residue 12 + j: its three 16-bit pieces in the tops of words j, 4 + j, 8 + j
  const u64_t F = (u64_t)(v[13] + 140737488355328.0);
  EXPECT_EQ(w[1] >> 48, F & 0xffff);
  EXPECT_EQ(w[5] >> 48, (F >> 16) & 0xffff);
  EXPECT_EQ(w[9] >> 48, F >> 32);
  const u64_t zeros[12] = {},
              ones[12] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  vst::unpack16(zeros, back);
  EXPECT_EQ(back[15], -140737488355328.0);
  vst::unpack16(ones, back);
  EXPECT_EQ(back[12], 140737488355327.0);
  // the block of 8 ending a run of 4n + 2 vectors: six bytes a field, low first
  u8_t b8[48 + 1];
  b8[48] = 0x5a;
  vst::pack8(v, b8);
  EXPECT_EQ(b8[48], 0x5a);
  EXPECT_EQ(b8[0], 0);
  EXPECT_EQ(b8[5], 0x80);                                                // 2^47
  for (int i = 6; i < 12; i++) EXPECT_EQ(b8[i], i == 11 ? 0x7f : 0xff);  // 2^47 - 1
  vst::unpack8(b8, back);
  for (int i = 0; i < 8; i++) EXPECT_EQ(back[i], v[i]) << i;
}

// Row kernels of every m against the naive transform of a row, with inputs at
// the extremes the kernels accept (below 2^49), on the largest prime of a set.
TEST(VstRowKernels, ForwardSquareAndProductAgainstTheNaiveTransform) {
  std::mt19937_64 rng(5);
  for (u32_t m : {1u, 3u, 5u, 7u}) {
    SCOPED_TRACE(m);
    BuiltEntry b(6, m);
    const VST_PrimeBlock* B = b.block(0);
    const u32_t s = B->row_shift;
    const u64_t R = B->row_points;
    const Zp z(B->p_scalar);
    const u64_t w = z.of(B->root[0][s]);  // order R
    std::vector<double> x(R + 4), y(R + 4), fx(R + 4), fy(R + 4);
    for (u64_t n = 0; n < R; n++) {
      x[n] = n % 5 == 0   ? 562949953421311.0
             : n % 5 == 1 ? -562949953421311.0
                          : (double)((s64_t)(rng() >> 15) - ((s64_t)1 << 48));
      y[n] = (double)((s64_t)(rng() % z.p) - (s64_t)(z.p / 2));
    }
    fx = x, fy = y;
    B->forward_kernel()(B, fx.data());
    B->forward_kernel()(B, fy.data());
    for (u64_t place = 0; place < R; place++) {
      const u64_t k = row_frequency(m, s, place);
      u64_t X = 0;
      for (u64_t n = 0; n < R; n++) X = z.add(X, z.mul(z.of(x[n]), z.pow(w, (n * k) % R)));
      ASSERT_EQ(z.of(fx[place]), X) << "place " << place;
    }
    // R times the cyclic convolutions, in natural order.
    std::vector<double> sq = fx, pr = fx;
    B->square_kernel()(B, sq.data());
    B->multiply_kernel()(B, pr.data(), fy.data());
    for (u64_t n = 0; n < R; n++) {
      u64_t cs = 0, cp = 0;
      for (u64_t i = 0; i < R; i++) {
        cs = z.add(cs, z.mul(z.of(x[i]), z.of(x[(n + R - i) % R])));
        cp = z.add(cp, z.mul(z.of(x[i]), z.of(y[(n + R - i) % R])));
      }
      ASSERT_EQ(z.of(sq[n]), z.mul(cs, R)) << n;
      ASSERT_EQ(z.of(pr[n]), z.mul(cp, R)) << n;
      EXPECT_LT(std::abs(sq[n]), 8 * B->p_scalar);
    }
    EXPECT_EQ(fx[R], 0.0);  // the spare vector is not touched
  }
}

// Radix splits forward and back give 2^a times the rows.
TEST(VstRadixSplits, ForwardThenInverseScalesByTheRowCount) {
  BuiltEntry b(5, 3);
  const VST_PrimeBlock* B = b.block(4);
  const VST_Kernels& K = b.entry.kernel_set();
  const Zp z(B->p_scalar);
  std::mt19937_64 rng(2);
  for (u32_t a : {2u, 3u, 5u}) {
    for (u64_t c : {0ull, 1ull}) {
      const u64_t rows = (u64_t)1 << a, w = B->row_stride * 4;
      std::vector<double> d(rows * w), orig;
      for (auto& v : d) v = (double)((s64_t)(rng() % z.p) - (s64_t)(z.p / 2));
      orig = d;
      K.fwd_radix_split(B, a, 1, d.data(), 8, c);
      K.inv_radix_split(B, a, 1, d.data(), 8, c);
      for (u64_t r = 0; r < rows; r++)
        for (u64_t i = 0; i < B->row_vectors * 4; i++)
          ASSERT_EQ(z.of(d[r * w + i]), z.mul(z.of(orig[r * w + i]), rows)) << a << " " << c;
    }
  }
}

// Whole forward transforms (plain and weighted) against the naive transform of
// the operand's points, at sampled positions of every prime: row t, place c
// holds X[rev_L(t) + 2^L k(c)].
TEST(VstForward, TransformMatchesTheNaiveTransform) {
  Storage st({{4, 1}, {5, 3}, {4, 7}});
  SpawnParallelizer spawn;
  struct Case {
    s32_t f, m, k;
    u64_t tasks;
  } cases[] = {{4, 1, 11, 1},
               {4, 1, 11, 2},
               {5, 3, 10, 3},
               {4, 1, 14, 4},
               {4, 1, 17, 3},
               // corvo's rows of 56 points: a block of 8 ends every packed run
               {4, 7, (s32_t)vst_row_shift(7) + 5, 2}};
  std::mt19937_64 rng(17);
  for (const Case& c : cases) {
    if (SMALL && c.k > 11) continue;
    SCOPED_TRACE(testing::Message() << c.f << " " << c.m << " " << c.k << ", " << c.tasks << " tasks");
    const NTT_Parameters p{c.f, c.m, c.k, vst_capacity(c.f, c.m, c.k)};
    VST_Transform t(st.base(), p, &spawn, c.tasks);
    const u64_t n = p.capacity / 64 + 5;  // 32-bit words
    std::vector<u32_t> a(n);
    for (auto& x : a) x = (u32_t)rng();
    a[0] = ~0u, a[1] = ~0u, a[2] = ~0u;
    Area area(t.buffer_bytes + t.scratch_bytes);
    const u32_t D = 24 * (p.f - 1), L = t.levels, s = t.entry->row_shift;
    const u64_t N = (u64_t)p.m << p.k, R = t.entry->row_points;
    for (int weighted = 0; weighted < 2; weighted++) {
      if (weighted)
        t.forward_n(area.at(), a.data(), n, area.at() + t.buffer_bytes);
      else
        t.forward(area.at(), a.data(), n, area.at() + t.buffer_bytes);
      for (u32_t j = 0; j < (u32_t)p.f; j++) {
        const VST_PrimeBlock* B = t.entry->prime_block(j);
        const Zp z(B->p_scalar);
        const u64_t wN = z.of(B->root[0][p.k]), psi = z.of(B->root[0][p.k + 1]);
        // the points: D-bit digits of the operand (D a multiple of 8), from their
        // top byte down
        std::vector<u64_t> x(N, 0);
        const u8_t* bytes = (const u8_t*)a.data();
        u64_t weight = 1;
        for (u64_t i = 0; i < N; i++, weight = z.mul(weight, psi)) {
          u64_t v = 0;
          for (int by = (int)D / 8 - 1; by >= 0; by--) {
            const u64_t at = i * (D / 8) + by;
            v = z.add(z.mul(v, 256), at < 4 * n ? bytes[at] : 0);
          }
          x[i] = weighted ? z.mul(v, weight) : v;
        }
        for (int sample = 0; sample < 6; sample++) {
          const u64_t row = rng() % ((u64_t)1 << L), place = rng() % R;
          u64_t rev = 0;
          for (u32_t i = 0; i < L; i++) rev |= ((row >> i) & 1) << (L - 1 - i);
          const u64_t K = rev + ((u64_t)1 << L) * row_frequency((u32_t)p.m, s, place);
          const u64_t step = z.pow(wN, K);
          u64_t X = 0, wk = 1;
          for (u64_t i = 0; i < N; i++) {
            X = z.add(X, z.mul(x[i], wk));
            wk = z.mul(wk, step);
          }
          const double got = packed_residue(t.entry, area.at(), row, j, place);
          ASSERT_EQ(z.of(got), X) << "prime " << j << " row " << row << " place " << place << " weighted " << weighted;
          ASSERT_LE(std::abs(got), (B->p_scalar - 1) / 2);
        }
      }
    }
  }
}

// CRT of known values with the set (4, 1): the same limbs from every kernel set.
// The kernel takes each residue times the inverse of its prime's cofactor M/p_j.
TEST(VstCrt, KnownValues) {
  for (const VST_Kernels* kernels : product_kernel_sets()) {
    SCOPED_TRACE(kernels->name);
    BuiltEntry b(4, 1, 8, kernels);
    const VST_TableEntry* e = &b.entry;
    const VST_Kernels& K = e->kernel_set();
    const u64_t R = e->row_points, w = e->row_stride * 4;
    std::vector<double> row(4 * w, 0.0);
    std::vector<s64_t> limbs(4 * R);
    // point 0: 1, point 1: -1, point 2: 2^150 + 2^100 + 3, point 3: M - 2^140
    for (u32_t j = 0; j < 4; j++) {
      const Zp z(e->prime_block(j)->p_scalar);
      u64_t cofactor = 1;
      for (u32_t i = 0; i < 4; i++)
        if (i != j) cofactor = z.mul(cofactor, z.of(e->prime_block(i)->p_scalar));
      const u64_t c = z.pow(cofactor, z.p - 2);
      const auto bal = [&](u64_t v) {
        v = z.mul(v, c);
        return v > z.p / 2 ? -(double)(z.p - v) : (double)v;
      };
      const u64_t two50 = z.pow(2, 50), two140 = z.pow(2, 140);
      row[j * w + 0] = bal(1);
      row[j * w + 1] = bal(z.p - 1);
      row[j * w + 2] = bal(z.add(z.add(z.mul(z.mul(two50, two50), two50), z.mul(two50, two50)), 3));
      row[j * w + 3] = bal(z.p - two140);
    }
    const u64_t word = K.crt[0](e, row.data(), limbs.data());
    const s64_t T48 = (s64_t)1 << 48;
    const s64_t want[4][4] = {{T48 + 1, -(T48 + 1), 1, 0},
                              {-(T48 + 1), T48 + 1, -1, 0},
                              {3, 0, -(T48 - 16), 65},
                              {0, -T48, -(((s64_t)1 << 44) - 1), 0}};
    // Limbs stand for sum l_k*2^(48k) in more than one way: compare the values,
    // as balanced digits below the top limb.
    const auto digits = [&](s64_t l[4]) {
      for (int k = 0; k < 3; k++) {
        const s64_t c = (l[k] + T48 / 2) >> 48;
        l[k] -= c * T48;
        l[k + 1] += c;
      }
    };
    for (int i = 0; i < 4; i++) {
      s64_t got[4], expected[4];
      for (int k = 0; k < 4; k++) got[k] = limbs[k * R + i], expected[k] = want[i][k];
      digits(got);
      digits(expected);
      for (int k = 0; k < 4; k++) EXPECT_EQ(got[k], expected[k]) << i << " " << k;
    }
    // The overflow word ORs the top limbs, 64 (point 2) give or take the carry
    // that the lower limbs leave in it.
    EXPECT_GE(word, 64u);
    EXPECT_LT(word, 128u);
    EXPECT_EQ(limbs[3 * R + 5], 0);  // zero residues give zero limbs
  }
}

}  // namespace
