// The prime sets, the table entries and their blocks, the lookup table and the
// parameter choice, and the shapes of the transform object: known values and
// powers of the sets' roots computed independently on integers.
#include <gtest/gtest.h>
#include "multiply/vst/vst_transform.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

TEST(VstPrimeSets, WorkedValuesAndCrtData) {
  const VST_PrimeSet* s = vst_prime_set(4, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kmax, 43);
  EXPECT_EQ(s->primes[0], 263882790666241.0);
  EXPECT_EQ(s->roots[0], -86176155101404.0);
  EXPECT_EQ(s->halves[0], -131941395333120.0);
  const double M[4] = {131941395333121.0, 27762668601346.0, -81836306857982.0, 23120345825281.0};
  for (int j = 0; j < 4; j++) EXPECT_EQ(s->modulus[j], M[j]);
  EXPECT_EQ(vst_prime_set(9, 1)->scale, 77.72649947262398);
  EXPECT_EQ(vst_prime_set(4, 5)->scale, 1.8811277199090868);
  EXPECT_EQ(vst_prime_set(3, 1), nullptr);
  EXPECT_EQ(vst_prime_set(6, 2), nullptr);
  // Every set: primes descending and of the form 1 + m*2^kmax*c, roots of order
  // exactly m*2^kmax, 1/(2m), idempotents 1 at their prime and 0 at the others.
  const u8_t kmax[24] = {43, 41, 39, 39, 42, 39, 39, 38, 42, 39, 39, 38,
                         41, 39, 38, 38, 40, 39, 38, 37, 40, 39, 38, 37};
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const VST_PrimeSet* S = vst_prime_set(f, m);
      SCOPED_TRACE(testing::Message() << "f " << f << " m " << m);
      EXPECT_EQ(S->kmax, kmax[(f - 4) * 4 + m / 2]);
      const u64_t N = (u64_t)m << S->kmax;
      for (u32_t i = 0; i < f; i++) {
        const Zp z(S->primes[i]);
        if (i > 0) {
          EXPECT_LT(S->primes[i], S->primes[i - 1]);
        }
        EXPECT_EQ((z.p - 1) % N, 0u);
        EXPECT_LE(std::abs(S->roots[i]), (double)(z.p - 1) / 2);
        EXPECT_EQ(z.pow(z.of(S->roots[i]), N), 1u);
        EXPECT_NE(z.pow(z.of(S->roots[i]), N / 2), 1u);
        EXPECT_EQ(z.mul(z.of(S->halves[i]), 2 * m), 1u);
        for (u32_t j = 0; j < f; j++) {
          // E_j mod p_i from its digits, Horner from the top.
          u64_t v = 0;
          const u64_t base = z.of(281474976710656.0);
          for (int k = (int)f - 1; k >= 0; k--) v = z.add(z.mul(v, base), z.of(S->basis[j * f + k]));
          EXPECT_EQ(v, i == j ? 1u : 0u) << i << " " << j;
        }
      }
    }
}

// The CRT's cofactors M/p_i of every set, from their digits modulo each prime:
// 0 at the other primes and the product of the others at p_i (with the top
// digit positive, that is M/p_i itself); digits below 2^48, the last one zero;
// the built blocks' inverses of the cofactors.
TEST(VstTableEntry, CofactorDigitsAndInverses) {
  const double two48 = 281474976710656.0;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      SCOPED_TRACE(testing::Message() << "f " << f << " m " << m);
      const VST_PrimeSet* S = vst_prime_set(f, m);
      VST_TableEntry e{};
      e.init(S, 0, 0);
      for (u32_t i = 0; i < f; i++) {
        const double* d = e.cofactor + i * f;
        EXPECT_EQ(d[f - 1], 0.0);
        EXPECT_GT(d[f - 2], 0.0);
        for (u32_t k = 0; k + 1 < f; k++) EXPECT_LT(std::abs(d[k]), k + 2 < f ? two48 / 2 + 1 : two48);
        for (u32_t j = 0; j < f; j++) {
          const Zp z(S->primes[j]);
          u64_t v = 0, want = 1;
          for (int k = (int)f - 1; k >= 0; k--) v = z.add(z.mul(v, z.of(two48)), z.of(d[k]));
          for (u32_t l = 0; l < f; l++)
            if (l != i) want = z.mul(want, z.of(S->primes[l]));
          EXPECT_EQ(v, want) << i << " " << j;
        }
      }
    }
  BuiltEntry b(7, 1);
  for (u32_t i = 0; i < 7; i++) {
    const Zp z(b.block(i)->p_scalar);
    u64_t cofactor = 1;
    for (u32_t l = 0; l < 7; l++)
      if (l != i) cofactor = z.mul(cofactor, z.of(b.block(l)->p_scalar));
    EXPECT_EQ(z.mul(cofactor, z.of(b.block(i)->cofactor_inverse)), 1u) << i;
    EXPECT_LE(std::abs(b.block(i)->cofactor_inverse), (b.block(i)->p_scalar - 1) / 2);
  }
}

TEST(VstTableEntry, FieldsAndBuiltTables) {
  VST_TableEntry e{};
  e.init(vst_prime_set(4, 1), 7, 7);
  // rows of 128 points in vesk, 32 in corvo
  const u64_t R = (u64_t)1 << vst_row_shift(1);
  EXPECT_EQ(e.f, 4u);
  EXPECT_EQ(e.row_points, R);
  EXPECT_EQ(e.row_stride, R / 4 + 1);
  EXPECT_EQ(e.packed_row_bytes, 6u * 4 * R);
  EXPECT_EQ(e.outer_levels, 5u);
  EXPECT_EQ(e.row_capacity_bits, 72u * R);
  EXPECT_EQ(e.scratch_rows, (R / 4 + 1) * 129);
  EXPECT_EQ(vst_level_area_bytes(1, 7 + 7, 7), 264192u);
  // A described entry without depth builds nothing.
  VST_TableEntry none{};
  none.init(vst_prime_set(6, 3), 0, 0);
  char cursor[32];
  EXPECT_EQ(none.build(cursor), cursor);
  EXPECT_EQ(none.prime_blocks.get(), nullptr);
  EXPECT_EQ(none.outer_levels, 0u);

  BuiltEntry b(4, 1);
  const VST_PrimeBlock* B = b.block(0);
  const double p = B->p_scalar;
  EXPECT_EQ(B->scale[0], 1.0);
  EXPECT_EQ(B->scale[1], -(p - 1) / 2);
  EXPECT_EQ(B->root[2][1], -1.0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(B->fwd_power[0][i], 1.0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(B->radix_a[0][i], 1.0);
  // Vector and scalar level tables against powers of the root.
  const Zp z(p);
  const VST_PrimeSet* S = vst_prime_set(4, 1);
  for (u32_t L : {3u, 9u, vst_row_shift(1) + 8}) {
    const u64_t w = z.pow(z.of(S->roots[0]), (u64_t)1 << (S->kmax - L));
    for (u64_t t : {0ull, 1ull, 3ull, (1ull << (L - 1)) - 1}) {
      EXPECT_EQ(z.of(B->fwd_vector(L)[t]), z.pow(w, t)) << L << " " << t;
      EXPECT_EQ(z.mul(z.of(B->inv_vector(L)[t]), z.pow(w, t)), 1u);
    }
  }
  for (u32_t L = 1; L <= 8; L++) {
    const u64_t v = z.pow(z.of(S->roots[0]), (u64_t)1 << (S->kmax - L));
    for (u64_t n = 0; n < ((u64_t)1 << (L - 1)); n++) EXPECT_EQ(z.of(B->fwd_scalar(L)[n]), z.pow(v, n));
  }
  // f = 5: the second group's lanes past the last prime repeat its first.
  BuiltEntry five(5, 3);
  const VST_RootPowerBlock* G = five.entry.root_block(1);
  for (int q = 1; q < 4; q++) {
    EXPECT_EQ(G->p[q], G->p[0]);
    EXPECT_EQ(G->root[0][5][q], G->root[0][5][0]);
  }
}

TEST(VstTableEntry, TooShallowForItsPrimesIsRefused) {
  VST_TableEntry e{};
  kzp_test::ScopedCapture capture;
  try {
    e.init(vst_prime_set(4, 1), 4, 4);
    FAIL() << "no exception";
  } catch (const kz_exception& x) {
    EXPECT_EQ(x.code, 1);
    EXPECT_STREQ(x.message, "Buffer is too small.");
  }
}

TEST(VstTableEntryDeathTest, MaxDepthBelowMinDepthStops) {
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        VST_TableEntry e{};
        e.init(vst_prime_set(4, 1), 9, 8);
      },
      testing::ExitedWithCode(1), "");
}

TEST(VstLookupTable, RowsAndBytesByLimit) {
  struct Case {
    u64_t limit;
    u64_t table_bytes, memory;
    int rows;
  } cases[] = {
#if defined(TARNEX_X86)
    // every row at depth 8: f*(R*2^12 + 16*2^8 + 10496) + ceil(f/4)*6240 bytes
    {0, 886464, 0, 1},
    {61440, 886464, 886464 + 59136, 1},
    {61441, 1918592, 1977728, 2},
    {~u64_t(0), 30690816, 30690816 + 59136, 24},
#else
    {0, 3245760, 0, 1},
    {245760, 3245760, 3245760 + 59136, 1},
    {245761, 7030400, 7089536, 2},
    {(u64_t)1 << 30, 76340992, 76400128, 14},
    {~u64_t(0), 115035648, 115035648 + 59136, 24},
#endif
  };
  for (const Case& c : cases) {
    VST_LookupTable t;
    t.configure(c.limit);
    EXPECT_EQ(t.table_bytes, c.table_bytes) << c.limit;
    EXPECT_EQ(t.get_memory(), c.memory) << c.limit;
    int rows = 0;
    for (auto& fr : t.rows)
      for (auto& r : fr) rows += r.enabled;
    EXPECT_EQ(rows, c.rows) << c.limit;
  }
#if defined(TARNEX_X86)
  EXPECT_EQ(VST_LookupTable::row_bytes(4, 1, 8), 4 * (32 * 4096 + 4096 + 10496) + 6240u);
#else
  EXPECT_EQ(VST_LookupTable::row_bytes(4, 1, 8), 2161760u);
  EXPECT_EQ(VST_LookupTable::row_bytes(9, 7, 8), 8407584u);
#endif
}

TEST(VstParameters, ChoiceByProductSize) {
  struct Case {
    u64_t bits;
    s32_t f, m, k;
  } cases[] = {
#if defined(TARNEX_X86)
    // the primary vector ends with (8,7,21): 49*48*2^20 bits; then the secondary's
    // (6,5,22), 50*48*2^20 bits
    {1, 6, 1, 9},
    {61440, 6, 1, 9},
    {61441, 7, 1, 9},
    {2466250752ull, 8, 7, 21},
    {2466250753ull, 6, 5, 22},
#else
    {1, 6, 1, 11},
    {245760, 6, 1, 11},
    {245761, 7, 1, 11},
    {67645734912ull, 8, 3, 27},
    {67645734913ull, 9, 3, 27},
#endif
    {VST_LIMIT_BITS, 6, 5, 39}
  };
  for (const Case& c : cases) {
    const NTT_Parameters p = vst_choose_parameters(c.bits);
    EXPECT_EQ(p.f, c.f) << c.bits;
    EXPECT_EQ(p.m, c.m) << c.bits;
    EXPECT_EQ(p.k, c.k) << c.bits;
    EXPECT_EQ(p.capacity, vst_capacity(c.f, c.m, c.k));
  }
#if defined(TARNEX_X86)
  EXPECT_EQ(VST_tuning_primary.count, 99u);
  EXPECT_EQ(VST_tuning_secondary.count, 312u);
#else
  EXPECT_EQ(VST_tuning_primary.count, 136u);
  EXPECT_EQ(VST_tuning_secondary.count, 302u);
#endif
  kzp_test::ScopedCapture capture;
  try {
    vst_choose_parameters(VST_LIMIT_BITS + 1);
    FAIL() << "no exception";
  } catch (const kz_exception& x) {
    EXPECT_EQ(x.code, -4);
  }
  NTT_Parameters p;
  const NTT_TuningEntry one[1] = {{6, 1, 11}};
  EXPECT_FALSE(VST_get_parameters(p, vst_capacity(6, 1, 11) + 1, NTT_TuningList{one, 1}));
}

TEST(VstTransform, ShapesAndScratch) {
  // the shortest transforms have four row levels: k = s + 4
  const u32_t s1 = vst_row_shift(1), s7 = vst_row_shift(7);
  const VST_Transform a(NTT_Parameters{6, 1, (s32_t)s1 + 4, vst_capacity(6, 1, s1 + 4)}, 1);
  EXPECT_EQ(a.levels, 4u);
  EXPECT_EQ(a.outer, 2);
  EXPECT_EQ(a.buffer_bytes, (6u * 6 << s1) << 4);  // 6 bytes a point and prime
  const VST_Transform b(NTT_Parameters{8, 7, (s32_t)s7 + 5, vst_capacity(8, 7, s7 + 5)}, 0);
  EXPECT_EQ(b.entry->row_points, 7u << s7);
  EXPECT_EQ(b.levels, 5u);
  EXPECT_EQ(b.capacity_bits, (7u * 48 * 7) << (s7 + 4));
  EXPECT_EQ(b.tasks, 1u);
  const VST_Transform c(NTT_Parameters{6, 1, (s32_t)s1 + 4, vst_capacity(6, 1, s1 + 4)}, 1000);
  EXPECT_EQ(c.tasks, 4u);  // at most 2^(L - g)
  const VST_Transform d(NTT_Parameters{9, 1, 20, vst_capacity(9, 1, 20)}, 3);
  EXPECT_EQ(d.task_bits, 2);
  EXPECT_EQ(d.scratch_bytes, d.work_bytes + d.twiddle_bytes + d.row_bytes + d.seam_bytes);
  try {
    VST_Transform t(NTT_Parameters{6, 1, (s32_t)s1 + 3, vst_capacity(6, 1, s1 + 3)}, 1);
    FAIL() << "no exception";
  } catch (const InvalidTransformParametersException& x) {
    EXPECT_STREQ(x.message, "Transform length is too small.");
    EXPECT_EQ(x.code, 0);
  }
  // The CRT estimate passes over entries without a half length.
  EXPECT_GT(VST_get_memory_crt(VST_tuning_primary, vst_capacity(6, 1, s1 + 4), 1), 0u);
}

// The bound is the first power of two above m*2^k + 16: for m = 1 the top limb
// of a correct product reaches 2^k itself.
TEST(VstTransform, RedundancyBoundAndItsReport) {
  kzp_test::ScopedCapture capture;
  const struct {
    u32_t m, k;
    u64_t passes, fails;
  } cases[] = {{1, 11, 4095, 4096}, {3, 10, 4095, 4096}, {5, 9, 4095, 4096}, {7, 12, 32767, 32768}};
  for (const auto& c : cases) {
    const VST_Transform u(NTT_Parameters{4, (s32_t)c.m, (s32_t)c.k, vst_capacity(4, c.m, c.k)}, 1);
    EXPECT_NO_THROW(u.check_redundancy(c.passes)) << c.m;
    EXPECT_THROW(u.check_redundancy(c.fails), kz_exception) << c.m;
  }
  capture.sink.text.clear();
  const VST_Transform t(NTT_Parameters{6, 3, 10, vst_capacity(6, 3, 10)}, 1);
  t.check_redundancy(4095);
  EXPECT_EQ(capture.sink.text, "");
  try {
    t.check_redundancy(4096);
    FAIL() << "no exception";
  } catch (const kz_exception& x) {
    EXPECT_EQ(x.code, 1);
  }
  EXPECT_NE(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
  capture.sink.text.clear();
  const double v[2] = {1.9, -2.9};
  print_f64_vector(v, 2);
  print_f64_vector(v, 0);
  EXPECT_EQ(capture.sink.text, "{1, -2}{}");
}

}  // namespace
