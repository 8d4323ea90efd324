// A half-length product (mul_crt, in memory and over swap) takes its transform
// from the first tuning entry that holds the product and still has four row
// levels at half length: for short products an entry past the one the
// product's length selects, possibly of another (f, m) row. A table set that
// a multiplier reserved for a product must have built that row as well, or
// the product it promised to serve is refused.
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>
#include "multiply/catalogue.h"
#include "multiply/lookup_tables.h"
#include "multiply/mul_context.h"
#include "multiply/ntt32/n32_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/vst/vst_multiplier.h"
#include "tests/multiply/mul_test_util.h"
#if defined(TARNEX_X64)
#include "multiply/c17/c17_multiplier.h"
#endif

namespace {

using namespace kzp;

using Capacity = u64_t (*)(u32_t f, u32_t m, u32_t k);
using HalfParameters = bool (*)(NTT_Parameters& half, u64_t bits);

struct Engine {
  const char* name;
  const NTT_TuningList* lists[2];
  Capacity capacity;
  HalfParameters half;
  u64_t limit;
  // Whether the row (f, m) is enabled in a set the engine reserved for bits.
  bool (*row_enabled)(u64_t bits, s32_t f, s32_t m);
};

template <class Slot, class E>
bool reserved_row(LookupTableSlot slot, u64_t bits, s32_t f, s32_t m) {
  LookupTableSet set;
  E::reserve_table(set, bits);
  return static_cast<const Slot*>(set.table(slot))->table.rows[f][m / 2].enabled;
}

u64_t n32_cap(u32_t f, u32_t m, u32_t k) { return n32_capacity(f, m, k); }
u64_t n64_cap(u32_t f, u32_t m, u32_t k) { return n64_capacity(f, m, k); }
u64_t vst_cap(u32_t f, u32_t m, u32_t k) { return vst_capacity(f, m, k); }

const std::vector<Engine>& engines() {
  static const std::vector<Engine> list = {
      {"N32", {&N32_tuning_primary, &N32_tuning_secondary}, n32_cap, N32_crt_parameters, N32_LIMIT_BITS,
       [](u64_t bits, s32_t f, s32_t m) { return reserved_row<N32_TableSlot, N32_Engine>(TABLE_N32, bits, f, m); }},
      {"N64", {&N64_tuning_primary, &N64_tuning_secondary}, n64_cap, N64_crt_parameters, N64_LIMIT_BITS,
       [](u64_t bits, s32_t f, s32_t m) { return reserved_row<N64_TableSlot, N64_Engine>(TABLE_N64, bits, f, m); }},
      {"VST", {&VST_tuning_primary, &VST_tuning_secondary}, vst_cap, VST_crt_parameters, VST_LIMIT_BITS,
       [](u64_t bits, s32_t f, s32_t m) { return reserved_row<VST_TableSlot, VST_Engine>(TABLE_VST, bits, f, m); }},
#if defined(TARNEX_X64)
      {"C17", {&C17_tuning_A, &C17_tuning_B}, vst_cap, C17_crt_parameters, C17_global_limit,
       [](u64_t bits, s32_t f, s32_t m) { return reserved_row<C17_TableSlot, C17_Engine>(TABLE_C17, bits, f, m); }},
#endif
  };
  return list;
}

// Every length at which the chosen entries or the reserved rows can change:
// each capacity of both lists, one below and one above it, and 1. Rows only
// grow with the reserved length, so a length reserved exactly is the worst
// case of all the sets that serve it.
TEST(CrtHalfTables, HalfRowIsReservedWithTheProductAtEveryLength) {
  for (const Engine& e : engines()) {
    SCOPED_TRACE(e.name);
    std::set<u64_t> lengths = {1};
    for (const NTT_TuningList* list : e.lists)
      for (upL_t i = 0; i < list->count; i++) {
        const NTT_TuningEntry& x = list->entries[i];
        const u64_t c = e.capacity(x.f, x.m, x.k);
        lengths.insert({c - 1, c, c + 1});
      }
    upL_t checked = 0;
    for (u64_t bits : lengths) {
      if (bits > e.limit) continue;
      NTT_Parameters h;
      ASSERT_TRUE(e.half(h, bits)) << bits;
      ASSERT_GE(2 * h.capacity, bits);
      EXPECT_TRUE(e.row_enabled(bits, h.f, h.m)) << bits << " bits: half " << h.f << "/" << h.m << "/" << h.k;
      checked++;
    }
    EXPECT_GT(checked, 100u);
  }
}

// The short N32 products whose half-length transform comes from the (6, 1)
// row, over tables reserved for exactly their length, against schoolbook.
TEST(CrtHalfTables, ShortN32HalfLengthProductsOverTablesReservedForThem) {
  std::mt19937_64 rng(61);
  const Multiplier64& m = *get_multiplier_ram64("NTT32");
  const struct {
    upL_t na, nb;
  } cases[] = {{1000, 1000}, {2048, 2048}, {3000, 17}, {40, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.na + c.nb);
    const upL_t n = c.na + c.nb;
    LookupTableSet set;
    m.reserve_table(set, (u64_t)n * 64);
    LookupTableEntry built;
    LookupTableBuffer::allocate_and_build(built, set);
    multest::TestContext run(m.get_memory_crt(n, 1));
    run.ctx.tables = &built.tables;
    const auto a = multest::random_words<u64_t>(rng, c.na), b = multest::random_words<u64_t>(rng, c.nb);
    std::vector<u64_t> out(n);
    m.mul_crt(run.ctx, out.data(), 0, n, a.data(), c.na, b.data(), c.nb);
    EXPECT_EQ(out, multest::naive_mul(a, b));
    EXPECT_TRUE(run.tail_intact());
  }
}

}  // namespace
