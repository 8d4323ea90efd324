// The lookup table and the transform figures of the per-prime-row 48-bit
// NTT: which rows a limit enables and the bytes they take, the build's
// layout, the transform's buffer and scratch sizes, the parameter searches,
// the memory estimates and their edges, the length and redundancy checks.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "multiply/c17/c17_multiplier.h"
#include "multiply/vst/vst_stages.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;

std::set<std::pair<u32_t, u32_t>> enabled_rows(const C17_LookupTable& t) {
  std::set<std::pair<u32_t, u32_t>> rows;
  for (u32_t f = 0; f < 10; f++)
    for (u32_t i = 0; i < 4; i++)
      if (t.rows[f][i].enabled) {
        EXPECT_EQ(t.rows[f][i].depth, 8u) << f << " " << 2 * i + 1;
        rows.insert({f, 2 * i + 1});
      }
  return rows;
}

u64_t bytes_of(const std::set<std::pair<u32_t, u32_t>>& rows) {
  u64_t total = 0;
  for (const auto& r : rows) total += C17_depth_table_bytes(r.first, r.second, 8);
  return total;
}

TEST(C17LookupTable, TheVectorsAndTheDefaultDepth) {
  EXPECT_EQ(C17_tuning_A.count, 123u);
  EXPECT_EQ(C17_tuning_B.count, 302u);
  const NTT_TuningEntry& last = C17_tuning_B.entries[C17_tuning_B.count - 1];
  EXPECT_EQ(vst_capacity(last.f, last.m, last.k), C17_global_limit);
  for (u32_t m : {1u, 3u, 5u, 7u}) EXPECT_EQ(C17_default_depth(m), 8u) << m;
}

// The program's entries: the rows the vectors name at depth 8, the others
// without depths; none built.
TEST(C17LookupTable, TheProgramsEntriesDescribeTheNamedRows) {
  const std::set<std::pair<u32_t, u32_t>> named = {{6, 1}, {6, 3}, {6, 5}, {7, 1}, {7, 3}, {7, 5}, {8, 1},
                                                   {8, 3}, {8, 5}, {8, 7}, {9, 1}, {9, 3}, {9, 5}, {9, 7}};
  const void* storage = C17_global_table_storage();
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m : {1u, 3u, 5u, 7u}) {
      const C17_TableEntry* e = c17_storage_entry(storage, f, m);
      EXPECT_EQ(e->prime_count, f);
      EXPECT_EQ(e->m, m);
      EXPECT_EQ(e->depth_b, named.count({f, m}) ? 8u : 0u) << f << " " << m;
      EXPECT_EQ(e->prime_blocks, nullptr);
    }
}

TEST(C17LookupTable, ALimitEnablesTheRowsUpToTheFirstEntryThatHoldsIt) {
  const u64_t first = 5 * 48 << 10;  // (6, 1, 11), first of both vectors
  using Rows = std::set<std::pair<u32_t, u32_t>>;
  const Rows named = {{6, 1}, {6, 3}, {6, 5}, {7, 1}, {7, 3}, {7, 5}, {8, 1},
                      {8, 3}, {8, 5}, {8, 7}, {9, 1}, {9, 3}, {9, 5}, {9, 7}};
  Rows every;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m : {1u, 3u, 5u, 7u}) every.insert({f, m});
  struct Case {
    u64_t limit;
    Rows rows;
  };
  const Case cases[] = {
      {first, {{6, 1}}},         {first + 1, {{6, 1}, {7, 1}}}, {(6 * 48 << 10) + 1, {{6, 1}, {7, 1}, {8, 1}, {6, 5}}},
      {C17_global_limit, named}, {C17_global_limit + 1, named}, {~(u64_t)0, every},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    C17_LookupTable t;
    EXPECT_EQ(t.configure(c.limit), bytes_of(c.rows));
    EXPECT_EQ(enabled_rows(t), c.rows);
    EXPECT_EQ(t.get_memory(), C17_ENTRY_STORAGE_BYTES + bytes_of(c.rows));
  }
  // Configuring from scratch: a smaller limit disables rows.
  C17_LookupTable t;
  t.configure(~(u64_t)0);
  t.configure(first);
  EXPECT_EQ(enabled_rows(t), Rows({{6, 1}}));
}

TEST(C17LookupTable, AFreshSlotReservesNothingAndTheMultipliersOnlyGrowIt) {
  C17_TableSlot fresh;
  EXPECT_EQ(enabled_rows(fresh.table), (std::set<std::pair<u32_t, u32_t>>{{6, 1}}));
  EXPECT_EQ(fresh.get_memory(), 0u);
  EXPECT_EQ(fresh.table.get_memory(), 0u);
  char c;
  EXPECT_EQ(fresh.table.build_at(&c), &c);

  LookupTableSet set;
  C17_Engine::reserve_table(set, 1 << 20);
  ASSERT_NE(set.table(TABLE_C17), nullptr);
  EXPECT_EQ(set.table(TABLE_C17)->configured, 1u << 20);
  C17_Engine::reserve_table(set, 1 << 12);
  EXPECT_EQ(set.table(TABLE_C17)->configured, 1u << 20);
  C17_Engine::reserve_table(set, 1 << 22);
  EXPECT_EQ(set.table(TABLE_C17)->configured, 1u << 22);
}

TEST(C17LookupTable, TheBuildConsumesTheRowsBytesAndLeavesOtherEntriesUnbuilt) {
  C17_LookupTable t;
  t.limit_bits = 1;
  t.rows[9][3] = {8, true};
  t.rows[6][0] = {8, true};
  EXPECT_EQ(t.get_size(), C17_depth_table_bytes(9, 7, 8) + C17_depth_table_bytes(6, 1, 8));
  std::vector<u64_t> memory(t.get_memory() / 8 + 8);
  char* base = (char*)(((uintptr_t)memory.data() + 63) & ~(uintptr_t)63);
  ASSERT_EQ(t.build_at(base), base + t.get_memory());
  const C17_TableEntry* e61 = c17_storage_entry(base, 6, 1);
  const C17_TableEntry* e97 = c17_storage_entry(base, 9, 7);
  // In entry order: (6, 1) first, then (9, 7).
  EXPECT_EQ((char*)e61->prime_blocks, base + C17_ENTRY_STORAGE_BYTES);
  EXPECT_EQ((char*)e97->prime_blocks, base + C17_ENTRY_STORAGE_BYTES + C17_depth_table_bytes(6, 1, 8));
  EXPECT_EQ(e97->depth_a, 7u);
  EXPECT_EQ(e97->depth_b, 8u);
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m : {1u, 3u, 5u, 7u}) {
      const C17_TableEntry* e = c17_storage_entry(base, f, m);
      EXPECT_EQ(e->prime_count, f);
      EXPECT_EQ(e->m, m);
      if (e != e61 && e != e97) {
        EXPECT_EQ(e->depth_b, 0u);
        EXPECT_EQ(e->prime_blocks, nullptr);
      }
    }
}

// Sizes of one transform: buffer 6*f*m*2^k; per task the scratch rows, the
// stage row and the twiddle buffer; the seam area of 2^(t + e) blocks.
TEST(C17Transform, BufferScratchAndTaskFigures) {
  struct Case {
    s32_t f, m, k;
    upL_t requested;
    u32_t a, t, e;
    u64_t tasks;
  };
  const Case cases[] = {
      {6, 1, 11, 1, 4, 2, 0, 1}, {6, 1, 11, 64, 4, 2, 2, 4}, {9, 7, 25, 8, 20, 4, 3, 8}, {8, 3, 20, 3, 14, 5, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.m << " " << c.k << " tasks " << c.requested);
    const NTT_Parameters p{c.f, c.m, c.k, vst_capacity(c.f, c.m, c.k)};
    const C17_Transform t(p, c.requested);
    EXPECT_EQ(t.row_levels, c.a);
    EXPECT_EQ(t.tile_levels, c.t);
    EXPECT_EQ(t.task_levels, c.e);
    EXPECT_EQ(t.tasks, c.tasks);
    EXPECT_EQ(t.buffer_bytes, (u64_t)6 * c.f * c.m << c.k);
    const u64_t c1 = (((u64_t)c.m << C17_row_shift(c.m)) / 4) + 1;
    EXPECT_EQ(t.rows_bytes, c.tasks * 32 * c1 * 257);
    EXPECT_EQ(t.stage_bytes, c.tasks * 32 * c1 * c.f);
    EXPECT_EQ(t.twiddle_bytes, c.tasks * 160 * c.f * 256);
    EXPECT_EQ(t.seam_bytes, vst_seam_area_bytes(c.f, c.t + c.e));
    EXPECT_EQ(t.scratch_bytes, t.rows_bytes + t.stage_bytes + t.twiddle_bytes + t.seam_bytes);
    EXPECT_EQ(t.scratch_bytes % 32, 0u);
    EXPECT_EQ(t.length_bits, p.capacity);
    EXPECT_FALSE(t.has_tables());  // the program's entries are never built
  }
}

TEST(C17Transform, ParameterSearchesAndTheirEnds) {
  const NTT_TuningEntry& lastA = C17_tuning_A.entries[C17_tuning_A.count - 1];
  const u64_t endA = vst_capacity(lastA.f, lastA.m, lastA.k);
  NTT_Parameters p = C17_parameters(endA);
  EXPECT_EQ(p.capacity, endA);
  p = C17_parameters(endA + 1);  // from B
  EXPECT_GT(p.capacity, endA);
  p = C17_parameters(C17_global_limit);
  EXPECT_TRUE(p.f == 6 && p.m == 5 && p.k == 39);
  // The largest transform, by its figures only.
  const C17_Transform t(C17_global_limit, 8);
  EXPECT_EQ(t.buffer_bytes, (u64_t)6 * 6 * 5 << 39);
  EXPECT_EQ(t.length_bits, C17_global_limit);
  EXPECT_EQ(C17_Engine::limit_bits(), 633318697598976ull);
  // Its work areas: the estimates reach them without overflowing.
  EXPECT_GE(C17_Engine::memory(C17_global_limit, 8), 2 * t.buffer_bytes + t.scratch_bytes);
  const C17_Transform half(C17_Engine::ram_half(C17_global_limit), 8);
  EXPECT_EQ(half.buffer_bytes, t.buffer_bytes / 2);
  EXPECT_GE(C17_Engine::memory_crt(C17_global_limit, 8), half.buffer_bytes * 5 / 2 + half.scratch_bytes);
  // Past the vectors: code -4.
  for (bool crt : {false, true}) {
    kzp_test::ScopedCapture quiet;
    try {
      if (crt)
        C17_Engine::ram_half(C17_global_limit + 1);
      else
        C17_parameters(C17_global_limit + 1);
      ADD_FAILURE() << "no exception";
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, -4);
    }
  }
  // The half of a CRT product has four row levels at least: the smallest
  // products skip the entries of k = s + 4.
  for (u64_t bits : {(u64_t)1, (u64_t)5 * 48 << 10, (u64_t)1 << 20}) {
    NTT_Parameters h;
    ASSERT_TRUE(C17_crt_parameters(h, bits));
    EXPECT_GE((u32_t)h.k, C17_row_shift(h.m) + 4) << bits;
    EXPECT_GE(2 * h.capacity, bits);
    EXPECT_NO_THROW(C17_Transform(h, 1));
  }
  kzp_test::ScopedCapture quiet;
  EXPECT_THROW(C17_Transform(NTT_Parameters{6, 1, 10, vst_capacity(6, 1, 10)}, 1), InvalidTransformParametersException);
}

TEST(C17Transform, MemoryEstimates) {
  // One word: both vectors stop at their first entry, (6, 1, 11).
  const C17_Transform first(NTT_Parameters{6, 1, 11, vst_capacity(6, 1, 11)}, 1);
  EXPECT_EQ(C17_Engine::memory(64, 1), 2 * first.buffer_bytes + first.scratch_bytes);
  // The CRT estimate skips the entries whose half is too short and takes the
  // transform the CRT product then uses.
  for (u64_t bits : {(u64_t)64, (u64_t)1 << 16, (u64_t)3 << 20}) {
    NTT_Parameters h;
    ASSERT_TRUE(C17_crt_parameters(h, bits));
    const C17_Transform half(h, 2);
    EXPECT_GE(C17_Engine::memory_crt(bits, 2), half.buffer_bytes * 5 / 2 + half.scratch_bytes) << bits;
    const C17_Transform full(C17_parameters(bits), 2);
    EXPECT_GE(C17_Engine::memory(bits, 2), 2 * full.buffer_bytes + full.scratch_bytes) << bits;
  }
}

TEST(C17TransformDeathTest, AnOperandOrWindowPastTheCapacityIsFatal) {
  const NTT_Parameters p{6, 1, 11, vst_capacity(6, 1, 11)};
  const upL_t W = (upL_t)(p.capacity / 32);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_Transform t(p, 1);
        std::vector<u32_t> in(W + 1, 1);
        t.forward(nullptr, in.data(), W + 1, nullptr);
      },
      testing::ExitedWithCode(1), "Convolution length is too small.");
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_Transform t(p, 1);
        std::vector<u32_t> out(2);
        t.inverse_fsqr(nullptr, out.data(), W - 1, W + 1, nullptr);
      },
      testing::ExitedWithCode(1), "Convolution length is too small.");
}

// A correct point's top reaches m*2^k (2^k for m = 1: the cyclic square of
// all ones), so the words fail from the first power of two above it.
TEST(C17Transform, TheRedundancyBoundIsThePowerOfTwoAboveMTimesTwoToTheK) {
  struct Case {
    s32_t f, m, k;
    u32_t shift;
  };
  const Case cases[] = {{6, 1, 11, 12}, {7, 3, 12, 14}, {6, 5, 17, 20}, {8, 7, 17, 20}};
  for (const Case& c : cases) {
    const C17_Transform t(NTT_Parameters{c.f, c.m, c.k, vst_capacity(c.f, c.m, c.k)}, 1);
    EXPECT_NO_THROW(t.check_redundancy(((u64_t)1 << c.shift) - 1));
    kzp_test::ScopedCapture quiet;
    try {
      t.check_redundancy((u64_t)1 << c.shift);
      ADD_FAILURE() << "no exception";
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(quiet.sink.text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos);
  }
}

}  // namespace
