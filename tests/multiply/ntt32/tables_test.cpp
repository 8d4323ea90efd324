// Known values of the 32-bit NTT: the prime sets against a naive prime search
// and plain modular arithmetic, twiddle states against their definition and
// the identities of the cross-level step, the transform's parameter
// comparison, and where the catalogue and the registries hold the multiplier.
#include <gtest/gtest.h>
#include "multiply/bkt_multiplier.h"
#include "multiply/catalogue.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_prime_sets.h"
#include "multiply/ntt32/n32_twiddles.h"
#include "multiply/ntt64/n64_transform.h"
#include "multiply/registry.h"
#include "n32_test_util.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace n32test;

namespace {

bool is_prime(u32_t n) {
  if (n < 2 || n % 2 == 0) return n == 2;
  for (u32_t d = 3; d <= n / d; d += 2)
    if (n % d == 0) return false;
  return true;
}

u32_t pow_mod(u32_t a, u64_t e, u32_t p) {
  u64_t r = 1, x = a % p;
  for (; e != 0; e >>= 1, x = x * x % p)
    if (e & 1) r = r * x % p;
  return (u32_t)r;
}

// The words of a little-endian number modulo p.
u32_t words_mod(const u32_t* w, u32_t n, u32_t p) {
  u64_t r = 0;
  for (u32_t i = n; i-- > 0;) r = ((r << 32) | w[i]) % p;
  return (u32_t)r;
}

TEST(N32PrimeSets, EachSetIsTheLargestPrimesOfItsFormWithItsConstants) {
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      SCOPED_TRACE(testing::Message() << "f = " << f << ", m = " << m);
      const N32_PrimeSet* set = n32_prime_set(f, m);
      ASSERT_NE(set, nullptr);
      EXPECT_EQ((u32_t)set->f, f);
      EXPECT_EQ((u32_t)set->m, m);
      // The f largest primes c*m*2^kmax + 1 below 2^31, all above 2^30.
      const u64_t N = (u64_t)m << set->kmax;
      std::vector<u32_t> expected;
      for (u64_t c = ((u64_t)1 << 31) / N; expected.size() < f && c * N + 1 > ((u64_t)1 << 30); c--)
        if (c * N + 1 < ((u64_t)1 << 31) && is_prime((u32_t)(c * N + 1))) expected.push_back((u32_t)(c * N + 1));
      ASSERT_EQ(std::vector<u32_t>(set->primes, set->primes + f), expected);
      std::vector<u32_t> P(f + 1, 0);  // the product, by plain word products
      P[0] = 1;
      for (u32_t i = 0; i < f; i++) {
        const u32_t p = set->primes[i];
        // The root has exact order N: its N/2-th power is -1, and for m > 1
        // its (N/m)-th power is not 1.
        EXPECT_EQ(pow_mod(set->roots[i], N, p), 1u);
        EXPECT_EQ(pow_mod(set->roots[i], N / 2, p), p - 1);
        if (m > 1) {
          EXPECT_NE(pow_mod(set->roots[i], N / m, p), 1u);
        }
        EXPECT_EQ((u64_t)set->inv_2m[i] * (2 * m) % p, 1u);
        u64_t carry = 0;
        for (u32_t w = 0; w <= f; w++) {
          carry += (u64_t)P[w] * p;
          P[w] = (u32_t)carry;
          carry >>= 32;
        }
        // E_i is 1 modulo p_i and 0 modulo every other prime.
        for (u32_t j = 0; j < f; j++)
          EXPECT_EQ(words_mod(set->crt_basis + i * f, f, set->primes[j]), i == j ? 1u : 0u) << i << " " << j;
      }
      EXPECT_EQ(P[f], 0u);
      EXPECT_EQ(std::vector<u32_t>(set->product, set->product + f), std::vector<u32_t>(P.begin(), P.end() - 1));
      double Pd = 0;
      for (u32_t w = f; w-- > 0;) Pd = Pd * 4294967296.0 + P[w];
      EXPECT_NEAR(set->crt_scale * Pd / std::ldexp(1.0, 32 * (int)f), 1.0, 1e-15);
    }
  EXPECT_EQ(n32_prime_set(2, 1), nullptr);
  EXPECT_EQ(n32_prime_set(10, 1), nullptr);
  EXPECT_EQ(n32_prime_set(5, 9), nullptr);
}

// The entry's reductions of operand points (planes of 32 bits, the top one
// first in Horner's rule) against plain 64-bit remainders: random points,
// all-ones points and zeros, every prime count; and the words of a point row.
TEST(N32Reduction, PointsReduceToTheirResiduesModuloEveryPrime) {
  using Reduce = void (N32_TableEntry::*)(u32_t*, const u32_t*) const;
  const Reduce reduce[7] = {&N32_TableEntry::reduce_points_f3, &N32_TableEntry::reduce_points_f4,
                            &N32_TableEntry::reduce_points_f5, &N32_TableEntry::reduce_points_f6,
                            &N32_TableEntry::reduce_points_f7, &N32_TableEntry::reduce_points_f8,
                            &N32_TableEntry::reduce_points_f9};
  std::mt19937_64 rng(5);
  for (u32_t f = 3; f <= 9; f++) {
    SCOPED_TRACE(f);
    OneEntry tables(f, 3);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, f, 3);
    EXPECT_EQ(e->words_per_point_row(), e->row_points * 16 * (f - 1) / 32);
    const u32_t k = (f - 1 + 1) / 2;
    const u64_t R = e->row_points, P8 = e->row_pitch * 8;
    std::vector<u32_t> planes(k * R), out(f * P8 + 8);
    for (u64_t j = 0; j < R; j++)
      for (u32_t q = 0; q < k; q++)
        planes[q * R + j] = j == 0 ? ~0u : j == 1 ? 0 : j == 2 ? (q == 0 ? 1u : 0u) : (u32_t)rng();
    (e->*reduce[f - 3])(out.data(), planes.data());
    for (u32_t i = 0; i < f; i++) {
      const u32_t p = e->prime_block(i)->prime;
      for (u64_t j = 0; j < R; j++) {
        u64_t r = 0;
        for (u32_t q = k; q-- > 0;) r = ((r << 32) + planes[q * R + j]) % p;
        ASSERT_EQ(out[i * P8 + j], r) << "prime " << i << " point " << j;
      }
    }
  }
  OneEntry t4(4, 5);
  // rows of 320 points (vesk) or 40 (corvo) of 48 bits
  EXPECT_EQ(N32_LookupTable::entry(t4.storage, 4, 5)->words_per_point_row(), (5u << n32_row_shift(5)) * 48 / 32);
}

// Record lanes of a state against w^(e_k*(R*B + t)), w the root of order
// m*2^(b + s + negacyclic) of the set (inverted for the inverse states).
struct StateCase {
  u32_t f, m, b, c;
  u64_t B;
  bool negacyclic, inverse;
  s32_t W;
};

void build(NTT32_TwiddleState& st, void* storage, const N32_TableEntry* e, const StateCase& k, u64_t B, s32_t W) {
  if (!k.negacyclic)
    (k.inverse ? NTT32_twiddles_inv_w : NTT32_twiddles_fwd_w)(&st, storage, e, k.b, k.c, B, W);
  else
    (k.inverse ? NTT32_twiddles_inv_nw : NTT32_twiddles_fwd_nw)(&st, storage, e, k.b, k.c, B, W);
}

TEST(N32TwiddleStates, LanesFollowTheirDefinitionAndTheJumpMovesTheBlock) {
  const StateCase cases[] = {
      {3, 1, 4, 2, 3, false, false, 0},
      {3, 1, 4, 2, 2, false, true, 1},
      {4, 3, 5, 3, 1, true, false, 2},
      {9, 7, 4, 2, 1, true, true, 0},
      {9, 3, 6, 4, 0, false, false, 2},
      // The backward jump of radices 5 and 7 at two row levels (the power of
      // the root of the whole row level would reach its order).
      {5, 5, 2, 2, 0, false, false, -1},
      {5, 7, 2, 2, 0, true, false, -1},
      {4, 7, 2, 2, 0, false, true, -1},
  };
  for (const StateCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "f " << k.f << " m " << k.m << " b " << k.b << " c " << k.c << " B " << k.B
                                    << " neg " << k.negacyclic << " inv " << k.inverse << " W " << k.W);
    OneEntry tables(k.f, k.m);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, k.f, k.m);
    const N32_PrimeSet* set = n32_prime_set(k.f, k.m);
    const u32_t s = e->row_shift, neg = k.negacyclic ? 1 : 0;
    const u64_t R = e->row_points, rows = (u64_t)1 << k.c;
    std::vector<N32_TwiddleRecord> a(k.f * rows), fresh(k.f * rows);
    NTT32_TwiddleState st, st2;
    build(st, a.data(), e, k, k.B, k.W);
    EXPECT_EQ(st.cross_level, k.W != 0 ? 1 : 0);
    for (u32_t j = 0; j < k.f; j++) {
      const u32_t p = set->primes[j];
      u32_t w = pow_mod(set->roots[j], (u64_t)1 << (set->kmax - (k.b + s + neg)), p);
      if (k.inverse) w = pow_mod(w, p - 2, p);
      for (u64_t row = 0; row < rows; row++) {
        u64_t rev = 0;
        for (u32_t i = 0; i < k.c; i++) rev |= ((row >> i) & 1) << (k.c - 1 - i);
        const N32_TwiddleRecord& r = st.prime(j)[rev];
        const u64_t ek = k.negacyclic ? 2 * row + 1 : row;
        for (u32_t t = 0; t < 16; t++)
          ASSERT_EQ(r.lanes[t / 8].l[t % 8], pow_mod(w, ek * (R * k.B + t), p)) << "prime " << j << " row " << row;
        EXPECT_EQ(r.step.l[3], pow_mod(w, 16 * ek, p));
      }
    }
    if (k.W == 0) continue;
    // The jump: block B + 2^W - 1 (W > 0; the kernel's row of R points makes
    // it B + 2^W) or B - 1 (W < 0, modulo the order of w^R: B again after the
    // row).
    const u64_t order = (u64_t)1 << (k.b + neg);
    const u64_t next = k.W > 0 ? k.B + ((u64_t)1 << k.W) - 1 : (k.B + order - 1) % order;
    NTT32_twiddles_jump(&st, e);
    build(st2, fresh.data(), e, k, next, 0);
    for (u64_t i = 0; i < k.f * rows; i++)
      for (int v = 0; v < 2; v++)
        ASSERT_EQ(std::memcmp(&a[i].lanes[v], &fresh[i].lanes[v], sizeof(N32_Vec)), 0) << "record " << i;
  }
}

// corvo's rows are as many points as vesk's are vectors of eight; both keep the
// block depth 8.
TEST(N32Table, RowsOfEachProgram) {
  struct Case {
    u32_t m, s, R;
  } cases[] = {
#if defined(TARNEX_X86)
    {1, 5, 32},
    {3, 4, 48},
    {5, 3, 40},
    {7, 3, 56}
#else
    {1, 8, 256},
    {3, 7, 384},
    {5, 6, 320},
    {7, 6, 448}
#endif
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.m);
    EXPECT_EQ(n32_row_shift(c.m), c.s);
    EXPECT_EQ(N32_LookupTable::default_depth(c.m), 8);
    OneEntry tables(4, c.m);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, 4, c.m);
    EXPECT_EQ(e->row_points, c.R);
    EXPECT_EQ(e->row_vectors, c.R / 8);
    EXPECT_EQ(e->row_pitch, c.R / 8 + 1);
    EXPECT_EQ(e->prime_block(0)->row_vectors, c.R / 8);
  }
}

TEST(N32Table, KernelLabelLineOfEachProgram) {
  kzp_test::ScopedCapture capture;
  NTT32_print_kernel_label();
  EXPECT_EQ(capture.sink.text,
            sizeof(void*) == 8 ? "NTT32\t: i32v3: x64 AVX2 ~ Vesk\n" : "NTT32\t: i32v0: Default ~ Corvo\n");
}

TEST(N32Transform, SizesAndParameterComparison) {
  const N32_Transform a(NTT_Parameters{5, 3, 12, n32_capacity(5, 3, 12)}, 1);
  EXPECT_EQ(a.conv_bits, (u64_t)4 * 32 * 3 << 11);
  EXPECT_EQ(a.buffer_bytes, (u64_t)4 * 5 * 3 << 12);
  EXPECT_EQ(a.levels, 12u - n32_row_shift(3));
  const N32_Transform b(a.conv_bits, 2), c(a.conv_bits + 1, 1);
  EXPECT_TRUE(a.same_parameters(b) == (b.params.f == 5 && b.params.m == 3 && b.params.k == 12));
  EXPECT_FALSE(a.same_parameters(c));
  // A product may pair transforms of two engines: never the same parameters,
  // even where the numbers agree.
  const N64_Transform other(NTT_Parameters{5, 3, 12, 0}, 1);
  EXPECT_FALSE(a.same_parameters(other));
  const BKT_Transform bkt(31, 64);
  EXPECT_FALSE(a.same_parameters(bkt));
  EXPECT_EQ(N32_LIMIT_BITS, n32_capacity(4, 3, 24));
}

// A transform over the global entries (sizes only) refuses to run.
TEST(N32Transform, SizesOnlyTransformRefusesToRun) {
  N32_Transform t(NTT_Parameters{3, 1, 12, n32_capacity(3, 1, 12)}, 1);
  EXPECT_FALSE(t.has_tables());
  std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 8, 0);
  std::vector<u32_t> words(16, 7);
  char* T = (char*)area.data();
  for (int op = 0; op < 3; op++) {
    kzp_test::ScopedCapture quiet;
    try {
      if (op == 0) t.forward(T, words.data(), words.size(), T + 2 * t.buffer_bytes);
      if (op == 1) t.inverse_fsqr(T, words.data(), 0, 16, T + 2 * t.buffer_bytes);
      if (op == 2) t.inverse_fmul_c(T, T + t.buffer_bytes, words.data(), T + 2 * t.buffer_bytes);
      ADD_FAILURE() << "op " << op << " ran";
    } catch (const kz_exception& e) {
      EXPECT_NE(std::string(e.what()).find("Lookup table is too small."), std::string::npos) << e.what();
    }
  }
}

TEST(N32Catalogue, NTT32ReachesTheEngineAndNoDefaultRowHoldsIt) {
  const Multiplier64* m64 = get_multiplier_ram64("NTT32");
  const Multiplier32* m32 = get_multiplier_ram32("NTT32");
  ASSERT_NE(m64, nullptr);
  ASSERT_NE(m32, nullptr);
  EXPECT_STREQ(m64->code, "N32");
  EXPECT_EQ(m64->limit, 0x90000000u);
  EXPECT_EQ(m32->limit, 0x90000000u);
  for (const auto& r : ram64_registry().rows()) EXPECT_NE(r.algorithm, m64) << r.threshold;
  for (const auto& r : ram32_registry().rows()) EXPECT_NE(r.algorithm, m32) << r.threshold;
}

}  // namespace
