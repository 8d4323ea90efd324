// The N64 tuning vectors, the parameter search, transform sizes, the memory
// estimates, the lookup-table size and the redundancy check.
#include <gtest/gtest.h>
#include <algorithm>
#include <cfenv>
#include <set>
#include "multiply/bkt_multiplier.h"
#include "multiply/lookup_tables.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/ntt64/n64_transform.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;

namespace {

u64_t cap(const NTT_TuningEntry& e) { return n64_capacity(e.f, e.m, e.k); }

u32_t floor_log2(u64_t x) {
  u32_t n = 0;
  while (x >>= 1) n++;
  return n;
}

// Entries per power of two n (2^n <= capacity < 2^(n+1)) of the primary vector,
// from n = 18 to 35: the shape of the table the vector was copied from.
const u32_t PRIMARY_BAND_SIZES[] = {5, 7, 6, 7, 7, 7, 8, 8, 7, 8, 7, 7, 8, 8, 8, 8, 8, 8};

TEST(N64Tuning, VectorsHoldTheirEntriesInIncreasingCapacity) {
  const NTT_TuningList& p = N64_tuning_primary;
  const NTT_TuningList& s = N64_tuning_secondary;
  ASSERT_EQ(p.count, 132u);
  ASSERT_EQ(s.count, 424u);
  for (const NTT_TuningList* v : {&p, &s}) {
    std::set<u32_t> ms;
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      SCOPED_TRACE(testing::Message() << "entry " << i << ": " << int(e.f) << "/" << int(e.m) << "/" << int(e.k));
      EXPECT_GE(e.f, 5);
      EXPECT_LE(e.f, 9);
      ms.insert(e.m);
      const N64_PrimeSet* set = n64_prime_set(e.f, e.m);
      ASSERT_NE(set, nullptr);
      EXPECT_LE(e.k, set->kmax);
      // Capacity = (f-1)*64*m*2^(k-1) = 32*(f-1)*m*2^k.
      EXPECT_EQ(cap(e), (u64_t)32 * (e.f - 1) * e.m << e.k);
      if (i > 0) {
        EXPECT_GT(cap(e), cap(v->entries[i - 1]));
      }
    }
    EXPECT_EQ(ms, (std::set<u32_t>{1, 3, 5, 7}));
  }

  // Primary: from 5/1/11 (2^18 bits) to 6/3/27, banded by powers of two.
  EXPECT_EQ(cap(p.entries[0]), (u64_t)1 << 18);
  EXPECT_EQ(cap(p.entries[131]), 64424509440ull);
  u32_t band[64] = {};
  for (upL_t i = 0; i < p.count; i++) band[floor_log2(cap(p.entries[i]))]++;
  for (u32_t n = 18; n <= 35; n++) EXPECT_EQ(band[n], PRIMARY_BAND_SIZES[n - 18]) << "n = " << n;
  struct Spot {
    upL_t i;
    u8_t f, m, k;
  } spots[] = {{0, 5, 1, 11},   {4, 6, 3, 10},   {5, 5, 1, 12},   {44, 6, 5, 15}, {66, 8, 7, 17},
               {124, 9, 1, 27}, {127, 7, 1, 28}, {128, 8, 7, 25}, {131, 6, 3, 27}};
  for (const Spot& sp : spots) {
    const NTT_TuningEntry& e = p.entries[sp.i];
    EXPECT_EQ(e.f, sp.f) << sp.i;
    EXPECT_EQ(e.m, sp.m) << sp.i;
    EXPECT_EQ(e.k, sp.k) << sp.i;
  }

  // Secondary: six head entries, ten per power of two from 2^20 to 2^60, eight
  // tail entries up to the limit.
  EXPECT_EQ(cap(s.entries[0]), (u64_t)1 << 19);
  EXPECT_EQ(cap(s.entries[6]), (u64_t)1 << 20);
  const NTT_TuningEntry& n20_last = s.entries[15];
  EXPECT_TRUE(n20_last.f == 7 && n20_last.m == 5 && n20_last.k == 11);
  for (upL_t i = 0; i < 6; i++) EXPECT_EQ(floor_log2(cap(s.entries[i])), 19u);
  for (u32_t n = 20; n <= 60; n++)
    for (upL_t j = 0; j < 10; j++) EXPECT_EQ(floor_log2(cap(s.entries[6 + (n - 20) * 10 + j])), n);
  const NTT_TuningEntry& last = s.entries[423];
  EXPECT_TRUE(last.f == 5 && last.m == 7 && last.k == 52);
  EXPECT_EQ(cap(last), N64_LIMIT_BITS);
  EXPECT_EQ(cap(last), 0x3800000000000000ull);
}

TEST(N64Tuning, SearchFindsTheFirstEntryThatReachesTheLength) {
  NTT_Parameters p;
  struct Case {
    u64_t bits;
    s32_t f, m, k;
  } cases[] = {{1, 5, 1, 11}, {(u64_t)1 << 18, 5, 1, 11}, {((u64_t)1 << 18) + 1, 6, 1, 11}};
  for (const Case& c : cases) {
    ASSERT_TRUE(N64_get_parameters(p, c.bits, N64_tuning_primary));
    EXPECT_EQ(p.f, c.f);
    EXPECT_EQ(p.m, c.m);
    EXPECT_EQ(p.k, c.k);
    EXPECT_EQ(p.capacity, n64_capacity(c.f, c.m, c.k));
  }
  // Against a linear search, at every capacity, one bit above and one below.
  for (const NTT_TuningList* v : {&N64_tuning_primary, &N64_tuning_secondary}) {
    for (upL_t i = 0; i < v->count; i++) {
      for (s64_t d : {-1, 0, 1}) {
        const u64_t bits = cap(v->entries[i]) + d;
        upL_t j = 0;
        while (j < v->count && cap(v->entries[j]) < bits) j++;
        const bool found = N64_get_parameters(p, bits, *v);
        ASSERT_EQ(found, j < v->count) << bits;
        if (found) {
          ASSERT_EQ(p.capacity, cap(v->entries[j])) << bits;
        }
      }
    }
  }
  EXPECT_FALSE(N64_get_parameters(p, 64424509441ull, N64_tuning_primary));
  ASSERT_TRUE(N64_get_parameters(p, 64424509441ull, N64_tuning_secondary));
  EXPECT_FALSE(N64_get_parameters(p, N64_LIMIT_BITS + 1, N64_tuning_secondary));
  EXPECT_FALSE(N64_get_parameters(p, ~u64_t(0), N64_tuning_secondary));
}

TEST(N64Transform, SizesFollowTheParametersAndTaskCount) {
  // four row levels; rows of C vectors (32 in vesk, 8 in corvo), tables D deep
  const u32_t s = n64_row_shift(1);
  const NTT_Parameters p{5, 1, (s32_t)s + 4, n64_capacity(5, 1, s + 4)};
  const u64_t C = ((u64_t)1 << s) / 4, D = (u64_t)N64_LookupTable::default_depth(1);
  struct Case {
    u64_t tasks, blocks;
    u32_t block_log;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {3, 3, 2}, {4, 4, 2}, {8, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tasks);
    N64_Transform t(p, c.tasks);
    EXPECT_EQ(t.levels, 4u);
    EXPECT_EQ(t.outer_levels, 2u);
    EXPECT_EQ(t.blocks, c.blocks);
    EXPECT_EQ(t.block_log, c.block_log);
    EXPECT_EQ(t.length_bits, p.capacity);
    EXPECT_EQ(t.convolution_bits, p.capacity);
    EXPECT_EQ(t.buffer_bytes, (u64_t)8 * 5 << p.k);  // 8*f*m*2^k
    EXPECT_EQ(t.block_scratch_bytes, c.blocks * 32 * (C + 1) * ((1ull << D) + 1));
    EXPECT_EQ(t.row_area_bytes, c.blocks * 32 * 5 * (C + 1));
    EXPECT_EQ(t.twiddle_work_bytes, c.blocks * 320 * (5ull << D));
    EXPECT_EQ(t.seam_bytes, (u64_t)(2 * 24 + 8) << (2 + c.block_log));  // slots and chunk summaries
    EXPECT_EQ(t.scratch_bytes, t.block_scratch_bytes + t.row_area_bytes + t.twiddle_work_bytes + t.seam_bytes);
    EXPECT_STREQ(t.get_name(), "N64");
  }
  // Buffer bytes are f residue arrays of m*2^k 64-bit residues for every entry;
  // B never exceeds 2^(A-g).
  for (const NTT_TuningList* v : {&N64_tuning_primary, &N64_tuning_secondary}) {
    for (upL_t i = 0; i < v->count; i += 7) {
      const NTT_TuningEntry& e = v->entries[i];
      N64_Transform t(NTT_Parameters{e.f, e.m, e.k, cap(e)}, 1000);
      EXPECT_EQ(t.buffer_bytes, (u64_t)8 * e.f * e.m << e.k);
      EXPECT_EQ(t.levels, (u32_t)e.k - n64_row_shift(e.m));
      EXPECT_LE(t.blocks, (u64_t)1 << (t.levels - t.outer_levels));
      EXPECT_EQ(t.entry->dmax, N64_LookupTable::default_depth(e.m));
    }
  }
  // Length constructors keep the asked length; equal entries, equal parameters.
  N64_Transform a((u64_t)1 << 20, 1), b(((u64_t)1 << 20) - 100, 2);
  EXPECT_EQ(a.length_bits, (u64_t)1 << 20);
  EXPECT_EQ(b.length_bits, ((u64_t)1 << 20) - 100);
  EXPECT_TRUE(a.same_parameters(b));
  N64_Transform c(((u64_t)1 << 20) + 1, 1);
  EXPECT_FALSE(a.same_parameters(c));
  // A product may pair transforms of different engines: never the same parameters.
  BKT_Transform other(31, 64);
  EXPECT_FALSE(a.same_parameters(other));
}

TEST(N64Transform, LengthErrors) {
  // Three row levels: too short, thrown without a report.
  kzp_test::ScopedCapture capture;
  try {
    const u32_t s = n64_row_shift(1);
    N64_Transform t(NTT_Parameters{5, 1, (s32_t)s + 3, n64_capacity(5, 1, s + 3)}, 1);
    ADD_FAILURE() << "no exception";
  } catch (const InvalidTransformParametersException& e) {
    EXPECT_EQ(e.code, 0);
    EXPECT_STREQ(e.message, "Transform length is too small.");
    EXPECT_EQ(e.action, ACTION_THROW);
  }
  EXPECT_EQ(capture.sink.text, "");
  // Past the last entry: code -4, printed, then thrown.
  for (u64_t bits : {N64_LIMIT_BITS + 1, ~u64_t(0)}) {
    try {
      N64_Transform t(bits, 1);
      ADD_FAILURE() << "no exception";
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, -4);
      EXPECT_EQ(e.message, nullptr);
    }
  }
  EXPECT_NE(capture.sink.text, "");
  // The limit itself is served by the last entry.
  N64_Transform t(N64_LIMIT_BITS, 1);
  EXPECT_EQ(t.params.f, 5);
  EXPECT_EQ(t.params.m, 7);
  EXPECT_EQ(t.params.k, 52);
}

TEST(N64Transform, RedundancyBoundIsTheProductOfTheLengthAndTheFactorRoundedUp) {
  struct Case {
    NTT_Parameters p;
    u32_t bound_log;  // k + ceil(log2 m)
  } cases[] = {{{5, 1, 11, (u64_t)1 << 18}, 11}, {{6, 3, 10, 491520}, 12}, {{6, 5, 15, 0}, 18}, {{8, 7, 17, 0}, 20}};
  for (const Case& c : cases) {
    NTT_Parameters p = c.p;
    p.capacity = n64_capacity(p.f, p.m, p.k);
    N64_Transform t(p, 1);
    const u64_t bound = (u64_t)1 << c.bound_log;
    EXPECT_NO_THROW(t.check_redundancy(0));
    EXPECT_NO_THROW(t.check_redundancy(bound - 1));
    kzp_test::ScopedCapture capture;
    try {
      t.check_redundancy(bound);
      ADD_FAILURE() << "no exception";
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_EQ(e.message, nullptr);
      EXPECT_STREQ(e.title, "Generic Exception");
    }
    EXPECT_NE(capture.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
    EXPECT_EQ(capture.sink.text.find("FPU Control Word"), std::string::npos);
  }
  // A failure with the rounding mode changed names the likely cause as well.
  N64_Transform t(NTT_Parameters{5, 1, 11, (u64_t)1 << 18}, 1);
  kzp_test::ScopedCapture capture;
  ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
  EXPECT_THROW(t.check_redundancy((u64_t)1 << 11), kz_exception);
  std::fesetround(FE_TONEAREST);
  const std::string& out = capture.sink.text;
  const size_t first = out.find("Redundancy Check Failed:  Coefficient is too large.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("The FPU Control Word has been corrupted.", first), std::string::npos) << out;
}

// The estimate is the largest need of the entries up to the chosen one.
u64_t need(const NTT_TuningEntry& e, u64_t tasks) {
  N64_Transform t(NTT_Parameters{e.f, e.m, e.k, cap(e)}, tasks);
  return t.scratch_bytes + 2 * t.buffer_bytes;
}

TEST(N64Memory, EstimatesCoverEveryTransformUpToTheChosenOne) {
  const NTT_TuningList& p = N64_tuning_primary;
  EXPECT_EQ(N64_get_memory(NTT_TuningList{}, 1000, 1), 0u);
  EXPECT_EQ(N64_get_memory(p, 1, 1), need(p.entries[0], 1));
  for (u64_t tasks : {1, 8}) {
    u64_t running = 0;
    for (upL_t i = 0; i < p.count; i++) {
      running = std::max(running, need(p.entries[i], tasks));
      EXPECT_EQ(N64_get_memory(p, cap(p.entries[i]), tasks), running);
      if (i + 1 < p.count) {
        // One bit more takes the next entry too.
        EXPECT_EQ(N64_get_memory(p, cap(p.entries[i]) + 1, tasks), std::max(running, need(p.entries[i + 1], tasks)));
      }
    }
    EXPECT_EQ(N64_get_memory(p, ~u64_t(0), tasks), running);
  }

  // CRT: in vesk 5/1/11 has no half length and is skipped, so the first estimate
  // is that of 5/1/12 halved (which is 5/1/11): 2.5 buffers + scratch. corvo's
  // shorter rows give 5/1/11 its half, 5/1/10.
  const s32_t k = 10 >= (s32_t)n64_row_shift(1) + 4 ? 10 : 11;
  N64_Transform half(NTT_Parameters{5, 1, k, n64_capacity(5, 1, k)}, 1);
  const u64_t first = half.buffer_bytes * 5 / 2 + half.scratch_bytes;
  EXPECT_EQ(N64_get_memory_crt(p, 1, 1), first);
  EXPECT_EQ(N64_get_memory_crt(p, (u64_t)1 << 18, 1), first);
  EXPECT_EQ(N64_get_memory_crt(NTT_TuningList{}, 1, 1), 0u);
}

TEST(N64Multiplier, WordSizesAndTransforms) {
  const N64_Multiplier32 m32;
  const N64_Multiplier64 m64;
  EXPECT_EQ(m64.limit, N64_LIMIT_BITS);
  EXPECT_STREQ(m64.code, "N64");
  EXPECT_STREQ(m64.long_name, "64-bit NTT");
  for (upL_t n : {1, 1000, 100000, 1 << 20}) {
    for (upL_t tasks : {1, 8}) {
      EXPECT_EQ(m64.get_memory(n, tasks), m32.get_memory(2 * n, tasks));
      EXPECT_EQ(m64.get_memory_crt(n, tasks), m32.get_memory_crt(2 * n, tasks));
    }
    // The estimate covers the transform of the length.
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    BasicTransform* t = m64.make_transform(storage, n, 4);
    ASSERT_EQ((void*)t, (void*)storage);
    EXPECT_EQ(t->length_bits, (u64_t)n * 64);
    EXPECT_GE(m64.get_memory(n, 4), t->scratch_bytes + 2 * t->buffer_bytes);
  }
  // A null place builds nothing, whatever the length.
  EXPECT_EQ(m64.make_transform(nullptr, ~upL_t(0), 1), nullptr);
  EXPECT_EQ(m32.make_transform(nullptr, 5, 1), nullptr);
}

TEST(N64Multiplier, CrtParametersHaveAHalfLengthAndAreCoveredByTheEstimate) {
  NTT_Parameters half;
  // The last entry, halved.
  ASSERT_TRUE(N64_crt_parameters(half, N64_LIMIT_BITS));
  EXPECT_TRUE(half.f == 5 && half.m == 7 && half.k == 51);
  EXPECT_EQ(half.capacity, N64_LIMIT_BITS / 2);
  EXPECT_FALSE(N64_crt_parameters(half, N64_LIMIT_BITS + 1));
  // Every length served is covered twice over by the half capacity, has a valid
  // half transform, and the CRT estimate covers what it needs.
  for (u64_t bits : {(u64_t)1, (u64_t)5121, (u64_t)1 << 18, ((u64_t)1 << 18) + 1, (u64_t)491520, (u64_t)491521,
                     (u64_t)600000, (u64_t)1 << 20, (u64_t)1 << 26, (u64_t)1 << 40}) {
    SCOPED_TRACE(bits);
    ASSERT_TRUE(N64_crt_parameters(half, bits));
    EXPECT_GE(2 * half.capacity, bits);
    N64_Transform t(half, 8);
    const N64_Multiplier64 m;
    const u64_t words = (bits + 63) / 64;
    if (words > ~upL_t(0)) continue;  // past the 32-bit program's word counts
    EXPECT_GE(m.get_memory_crt((upL_t)words, 8), t.buffer_bytes * 5 / 2 + t.scratch_bytes);
  }
  // The short entries are passed over: 2^18 bits would be 5/1/11, whose half
  // 5/1/10 has 10 - s row levels: three in vesk, where 5/1/12 is the first with
  // a half; five in corvo, whose rows are shorter.
  ASSERT_TRUE(N64_crt_parameters(half, (u64_t)1 << 18));
  EXPECT_TRUE(half.f == 5 && half.m == 1);
  EXPECT_EQ(half.k, 10 >= (s32_t)n64_row_shift(1) + 4 ? 10 : 11);
}

TEST(N64Table, SizeOfTheConfiguredRows) {
  N64_LookupTable t;
  EXPECT_EQ(t.get_size(), 0u);
  // per prime: its block, level tables of 32*2^d bytes, point tables of 16R*2^d
  // bytes (R = 128, 192, 160, 224 points in vesk; 32, 48, 40, 56 in corvo)
  const u64_t R1 = (u64_t)1 << n64_row_shift(1), R3 = (u64_t)3 << n64_row_shift(3), R7 = (u64_t)7 << n64_row_shift(7);
  t.rows[3][0] = {0, 1};
  EXPECT_EQ(t.get_size(), 3u * (25376 + 32 + 16 * R1) + 32992);
  t.rows[3][0] = {1, 1};
  EXPECT_EQ(t.get_size(), 3u * (25376 + 64 + 32 * R1) + 32992);
  t.rows[3][0] = {};
  t.rows[5][0] = {8, 1};
  EXPECT_EQ(t.get_size(), 5u * (25376 + 8192 + 16 * R1 * 256) + 2 * 32992);
  t.rows[5][0] = {};
  t.rows[9][3] = {8, 1};
  EXPECT_EQ(t.get_size(), 9u * (25376 + 8192 + 16 * R7 * 256) + 3 * 32992);
  t.rows[9][3] = {};
  t.rows[4][1] = {8, 1};
  t.rows[8][1] = {8, 1};
  EXPECT_EQ(t.get_size(), 12u * (25376 + 8192 + 16 * R3 * 256) + 3 * 32992);
}

TEST(N64Table, ReserveGrowsOnlyPastTheConfiguredLength) {
  LookupTableSet set;
  const N64_Multiplier64 m;
  m.reserve_table(set, (u64_t)1 << 22);
  LookupTable* t = set.table(TABLE_N64);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->configured, (u64_t)1 << 22);
  const u64_t bytes = t->get_memory();
  EXPECT_EQ(bytes, 10112 + static_cast<N64_TableSlot*>(t)->table.table_bytes);
  m.reserve_table(set, (u64_t)1 << 22);
  EXPECT_EQ(t->configured, (u64_t)1 << 22);
  m.reserve_table(set, 1000);
  EXPECT_EQ(t->configured, (u64_t)1 << 22);
  m.reserve_table(set, ((u64_t)1 << 22) + 1);
  EXPECT_EQ(t->configured, ((u64_t)1 << 22) + 1);
  EXPECT_GE(t->get_memory(), bytes);
}

}  // namespace
