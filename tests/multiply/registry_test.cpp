// Row lookup, window trimming, construction checks, table configuration and
// memory estimates of the multiplier registries.
#include "multiply/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>

#include "multiply/bkt_multiplier.h"
#include "multiply/catalogue.h"
#include "mul_test_util.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace multest;

namespace {

template <typename F>
s32_t code_of(F&& f) {
  kzp_test::ScopedCapture quiet;
  try {
    f();
  } catch (const kz_exception& e) {
    return e.code;
  }
  return 1;  // not thrown
}

TEST(Registries, BuiltRowsFollowTheDefaultLists) {
  // The RAM registries start with BKT, then FFT; corvo's FFT serves a range of
  // its own (up to 2^20 points of 14 bits) and hands larger products on.
#if defined(TARNEX_X86)
  const u64_t bkt_bits = 6400, fft_bits = 14680064;
#else
  const u64_t bkt_bits = 16384, fft_bits = 1048576;
#endif
  ASSERT_GE(ram64_registry().rows().size(), 3u);
  EXPECT_EQ(ram64_registry().rows()[0].threshold, bkt_bits / 64);
  EXPECT_EQ(ram64_registry().rows()[0].algorithm, get_multiplier_ram64("BKT"));
  EXPECT_EQ(ram64_registry().rows()[1].threshold, fft_bits / 64);
  EXPECT_EQ(ram64_registry().rows()[1].algorithm, get_multiplier_ram64("FFT"));
  ASSERT_GE(ram32_registry().rows().size(), 3u);
  const auto& r32 = ram32_registry();
  EXPECT_EQ(r32.rows()[0].threshold, bkt_bits / 32);
  EXPECT_EQ(r32.rows()[0].algorithm, get_multiplier_ram32("BKT"));
  // A product of one bit more than a row's threshold (rounded up to words) is
  // the next row's.
  const Multiplier32* fft = get_multiplier_ram32("FFT");
  ASSERT_NE(fft, nullptr);
  EXPECT_EQ(&r32.lookup(bkt_bits / 32), get_multiplier_ram32("BKT"));
  EXPECT_EQ(&r32.lookup((bkt_bits + 1 + 31) / 32), fft);
  EXPECT_EQ(&r32.lookup(fft_bits / 32), fft);
  EXPECT_EQ(&r32.lookup((fft_bits + 1 + 31) / 32), r32.rows()[2].algorithm);
  EXPECT_NE(r32.rows()[2].algorithm, fft);
  EXPECT_STREQ(ram64_registry().name, "Ram: 64-bit Word");
  EXPECT_STREQ(swap32_registry().name, "Swap: 32-bit Word");
  EXPECT_EQ(swap64_registry().word_bits, 64u);
  // Every row is inside its algorithm's limit and the thresholds increase.
  for (const auto* reg : {&ram64_registry()}) {
    u64_t last = 0;
    for (const auto& r : reg->rows()) {
      EXPECT_GT(r.threshold, last);
      EXPECT_LE(r.threshold * reg->word_bits, r.algorithm->limit);
      last = r.threshold;
    }
  }
}

// Products over swap go through VST up to its limit and through NTT64 past it,
// in both word sizes.
TEST(Registries, SwapProductsGoThroughVstThenNtt64) {
  const u64_t vst_bits = 329853488332800ull;
  for (const SwapRegistry* reg : {&swap64_registry(), &swap32_registry()}) {
    SCOPED_TRACE(reg->name);
    const u64_t w = reg->word_bits;
    EXPECT_STREQ(reg->lookup(vst_bits / w).code, "VST");
    EXPECT_EQ(reg->lookup(vst_bits / w).word_bytes, w / 8);
    EXPECT_EQ(&reg->lookup(vst_bits / w + 1),
              reg == &swap64_registry() ? get_multiplier_swap64("NTT64") : get_multiplier_swap32("NTT64"));
  }
#if defined(TARNEX_X64)
  EXPECT_STREQ(swap64_registry().lookup(1 << 20).code, "VST");
#endif
}

TEST(Registries, LookupTakesTheFirstRowCoveringTheKey) {
  RamRegistry64 reg("test", 64);
  BKT_Multiplier<u64_t> m1, m2, m3;
  reg.add_threshold(80, &m1);
  reg.add_threshold(600, &m2);
  reg.add_threshold(1000, &m3);
  struct Case {
    u64_t key;
    const Multiplier64* want;
  } cases[] = {{0, &m1}, {79, &m1}, {80, &m1}, {81, &m2}, {599, &m2}, {600, &m2}, {601, &m3}, {1000, &m3}};
  for (const Case& c : cases) EXPECT_EQ(&reg.lookup(c.key), c.want) << c.key;
  EXPECT_EQ(code_of([&] { reg.lookup(1001); }), -4);
  EXPECT_EQ(code_of([&] { RamRegistry64("empty", 64).lookup(1); }), -4);
}

// The dispatchers of one word size, given lengths past the last row over
// buffers of a few words: they pick the row from the lengths alone, so they
// must raise code -4 before touching any word. Windows that end near the
// start are trimmed to a few words and go to the first row: the control that
// the buffers are live. Returns false where upL_t lengths cannot reach past
// the last row (then no product can be past it).
template <typename W>
bool dispatch_past_the_last_row(const MulContext& ctx, u64_t last) {
  SCOPED_TRACE(testing::Message() << 8 * sizeof(W) << "-bit words, last row " << last);
  if (last >= (u64_t)std::numeric_limits<upL_t>::max()) {
    // The longest key: a square or product of the longest operands.
    EXPECT_GE(last, 2 * (u64_t)std::numeric_limits<upL_t>::max());
    return false;
  }
  const upL_t top = (upL_t)last;
  std::vector<W> a(4, 3), out(8, 0x77);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_sqr(ctx, out.data(), a.data(), top / 2 + 1); }), -4);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_mul(ctx, out.data(), a.data(), top, a.data(), 1); }), -4);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_mul(ctx, out.data(), a.data(), 1, a.data(), top); }), -4);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_sqr_range(ctx, out.data(), 0, top + 1, a.data(), top / 2 + 1); }), -4);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_mul_range(ctx, out.data(), 0, top + 1, a.data(), top, a.data(), 1); }), -4);
  if constexpr (sizeof(W) == 8) {
    EXPECT_EQ(code_of([&] { RamMul64_dispatch_mul_crt(ctx, out.data(), 0, top + 1, a.data(), top, a.data(), 1); }), -4);
    EXPECT_EQ(code_of([&] { RamMul64_dispatch_make(nullptr, top + 1, 1); }), -4);
    EXPECT_EQ(code_of([&] { RamMul64_dispatch_transform(nullptr, ctx, top + 1); }), -4);
  } else {
    EXPECT_EQ(code_of([&] { RamMul32_dispatch_make(nullptr, top + 1, 1); }), -4);
    EXPECT_EQ(code_of([&] { RamMul32_dispatch_transform(nullptr, ctx, top + 1); }), -4);
  }
  EXPECT_EQ(std::count(out.begin(), out.end(), (W)0x77), (long)out.size());

  // {3, 3}^2 = 9 + 18 x and {3, 3} * {3} = 9 + 9 x, low two words.
  EXPECT_EQ(code_of([&] { RamMul_dispatch_sqr_range(ctx, out.data(), 0, 2, a.data(), top); }), 1);
  EXPECT_EQ(out[0], (W)9);
  EXPECT_EQ(out[1], (W)18);
  EXPECT_EQ(code_of([&] { RamMul_dispatch_mul_range(ctx, out.data(), 0, 2, a.data(), top, a.data(), 1); }), 1);
  EXPECT_EQ(out[0], (W)9);
  EXPECT_EQ(out[1], (W)9);
  EXPECT_EQ(std::count(out.begin() + 2, out.end(), (W)0x77), (long)out.size() - 2);
  return true;
}

// The dispatchers' two steps, the window's lookup key then the row's
// algorithm, over any registry.
template <typename W, typename Registry>
void registry_mul_range(const Registry& reg, const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a,
                        upL_t na, const W* b, upL_t nb) {
  u64_t key = trim_mul_window(start, end, a, na, b, nb);
  reg.lookup(key).mul_range(ctx, out, start, end, a, na, b, nb);
}

// A registry whose last row reaches 200 words: products and windows up to it
// are served exactly, one word past it raises code -4 and writes nothing.
template <typename W>
void registry_ending_at_200_words(const MulContext& ctx) {
  SCOPED_TRACE(testing::Message() << 8 * sizeof(W) << "-bit words");
  BKT_Multiplier<W> small, large;
  MultiplierRegistry<WordMultiplier<W>> reg("test", 8 * sizeof(W));
  reg.add_threshold(40, &small);
  reg.add_threshold(200, &large);
  std::mt19937_64 rng(7);
  const std::vector<W> a = random_words<W>(rng, 150), b = random_words<W>(rng, 150);
  struct Case {
    upL_t end, na, nb;
    s32_t code;
  } cases[] = {
      {200, 100, 100, 1},   // a whole product of exactly the last row
      {201, 101, 100, -4},  // one word past it
      {201, 100, 101, -4},  // the same, operands the other way round
      {100, 150, 150, 1},   // a window: both operands cut to 100 words, key 200
      {101, 150, 150, -4},  // key 202
      {30, 150, 10, 1},     // cut to 30 x 10 words: the first row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "window [0, " << c.end << ") of " << c.na << " x " << c.nb);
    std::vector<W> out(c.end + 4, (W)0x77);
    EXPECT_EQ(code_of([&] { registry_mul_range(reg, ctx, out.data(), 0, c.end, a.data(), c.na, b.data(), c.nb); }),
              c.code);
    if (c.code != 1) {
      EXPECT_EQ(std::count(out.begin(), out.end(), (W)0x77), (long)out.size());
      continue;
    }
    std::vector<W> want =
        naive_mul(std::vector<W>(a.begin(), a.begin() + c.na), std::vector<W>(b.begin(), b.begin() + c.nb));
    want.resize(c.end);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
    EXPECT_EQ(std::count(out.begin() + c.end, out.end(), (W)0x77), 4);
  }
}

TEST(Registries, DispatchPastTheLastRowRaisesWithoutWriting) {
  TestContext t(1 << 20);
  // The process's registries reach far past what could be allocated, but the
  // dispatchers fail on lengths alone. At least the 64-bit program can name
  // such lengths.
  const bool r64 = dispatch_past_the_last_row<u64_t>(t.ctx, ram64_registry().rows().back().threshold);
  const bool r32 = dispatch_past_the_last_row<u32_t>(t.ctx, ram32_registry().rows().back().threshold);
  if (sizeof(upL_t) == 8) {
    EXPECT_TRUE(r64 && r32);
  }
  // Registries ending where the test can allocate, in both word sizes.
  registry_ending_at_200_words<u64_t>(t.ctx);
  registry_ending_at_200_words<u32_t>(t.ctx);

  // The error's report: code -4, no message, the generic title, printed.
  RamRegistry64 empty("empty", 64);
  kzp_test::ScopedCapture capture;
  bool thrown = false;
  try {
    empty.lookup(1);
  } catch (const kz_exception& e) {
    thrown = true;
    EXPECT_EQ(e.code, -4);
    EXPECT_EQ(e.message, nullptr);
    EXPECT_STREQ(e.title, "Generic Exception");
    EXPECT_EQ(e.action, ACTION_PRINT_THROW);
  }
  EXPECT_TRUE(thrown);
  EXPECT_NE(capture.sink.text.find("-4"), std::string::npos);
}

TEST(Registries, SquareWindowTrimming) {
  struct Case {
    upL_t start, end, n;        // in
    upL_t t_start, t_end, t_n;  // trimmed
    upL_t dropped;              // low words dropped
  } cases[] = {
      {0, 20, 10, 0, 20, 10, 0},    // the whole square
      {10, 20, 10, 10, 20, 10, 0},  // start = n keeps the operand whole
      {5, 8, 10, 5, 8, 8, 0},       // words at or above end are cut
      {14, 20, 10, 6, 12, 6, 4},    // start > n: drop 4, window down by 8
      {19, 20, 10, 1, 2, 1, 9},
  };
  for (const Case& c : cases) {
    u64_t words[10] = {};
    const u64_t* in = words;
    upL_t s = c.start, e = c.end, n = c.n;
    u64_t key = trim_sqr_window(s, e, in, n);
    EXPECT_EQ(s, c.t_start) << c.start << "," << c.end;
    EXPECT_EQ(e, c.t_end);
    EXPECT_EQ(n, c.t_n);
    EXPECT_EQ(key, 2 * (u64_t)c.t_n);
    EXPECT_EQ(in, words + c.dropped);
  }
}

TEST(Registries, ProductWindowTrimming) {
  struct Case {
    upL_t start, end, na, nb;
    upL_t t_start, t_end, t_na, t_nb;
    upL_t drop_long, drop_short;
  } cases[] = {
      {0, 30, 20, 10, 0, 30, 20, 10, 0, 0},    // whole product
      {10, 30, 20, 10, 10, 30, 20, 10, 0, 0},  // start = shorter length: whole
      {0, 15, 20, 10, 0, 15, 15, 10, 0, 0},    // end < longer: cut it to end
      {0, 5, 20, 10, 0, 5, 5, 5, 0, 0},        // both cut to end
      {15, 30, 20, 10, 10, 25, 15, 10, 5, 0},  // start > nb: drop from the longer
      {25, 30, 20, 10, 5, 10, 5, 5, 15, 5},    // start > na too: drop from both
      {12, 14, 20, 10, 10, 12, 12, 10, 2, 0},  // drop, then cut the longer to end
  };
  for (const Case& c : cases) {
    for (int order = 0; order < 2; order++) {
      u64_t A[20] = {}, B[10] = {};
      const u64_t *a = A, *b = B;
      upL_t s = c.start, e = c.end, na = c.na, nb = c.nb;
      if (order) std::swap(a, b), std::swap(na, nb);
      u64_t key = trim_mul_window(s, e, a, na, b, nb);
      SCOPED_TRACE(testing::Message() << c.start << "," << c.end << " order " << order);
      EXPECT_EQ(s, c.t_start);
      EXPECT_EQ(e, c.t_end);
      EXPECT_EQ(na, c.t_na);
      EXPECT_EQ(nb, c.t_nb);
      EXPECT_EQ(key, (u64_t)c.t_na + c.t_nb);
      EXPECT_EQ(a, A + c.drop_long);  // the longer comes first whatever the order
      EXPECT_EQ(b, B + c.drop_short);
    }
  }
}

TEST(Registries, AddThresholdChecks) {
  kzp_test::ScopedCapture quiet;
  BKT_Multiplier<u64_t> bkt;  // limit 65536 bits
  RamRegistry64 reg("test", 64);
  reg.add_threshold(10, nullptr);  // skipped
  EXPECT_TRUE(reg.rows().empty());
  reg.add_threshold(80, &bkt);
  auto message_of = [&](u64_t t) -> std::string {
    try {
      reg.add_threshold(t, &bkt);
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 0);
      return e.message;
    }
    return "";
  };
  EXPECT_EQ(message_of(80), "Thresholds must be increasing.");
  EXPECT_EQ(message_of(79), "Thresholds must be increasing.");
  EXPECT_EQ(message_of(1025), "Thresholds is larger than maximum size.");  // 1025 * 64 > 65536
  EXPECT_EQ(message_of(1024), "");                                         // exactly the limit
  EXPECT_EQ(reg.rows().size(), 2u);
  EXPECT_EQ(message_of(~u64_t(0) / 32), "Thresholds is larger than maximum size.");  // no overflow of t * bits
}

// A table that records what it was configured for.
struct RecordingTable final : LookupTable {
  void configure(u64_t bits) override {
    configured = bits;
    header_bytes = 64;
    data_bytes = bits / 64;
  }
  void build(void*, void*) const override {}
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<RecordingTable>(*this); }
};

// A multiplier with its own table slot whose memory need is 1000·n + its id.
struct FakeMultiplier final : Multiplier64 {
  LookupTableSlot slot;
  u64_t id;
  FakeMultiplier(LookupTableSlot slot, u64_t id) : Multiplier64(~u64_t(0), "FAK", "Fake"), slot(slot), id(id) {}
  void reserve_table(LookupTableSet& set, u64_t bits) const override {
    reserve_own_table<RecordingTable>(set, slot, bits);
  }
  upL_t get_memory(upL_t n, upL_t tasks) const override { return 1000 * n + id + tasks; }
  upL_t get_memory_crt(upL_t n, upL_t) const override { return 500 * n + id; }
  BasicTransform* make_transform(void*, upL_t, upL_t) const override { return nullptr; }
  BasicTransform* make_transform(const MulContext&, void*, upL_t) const override { return nullptr; }
};

TEST(Registries, ConfigureTablesReservesEveryReachableRow) {
  FakeMultiplier f0(TABLE_FFT, 1), f1(TABLE_N32, 2), f2(TABLE_VST, 3);
  RamRegistry64 reg("test", 64);
  reg.add_threshold(100, &f0);
  reg.add_threshold(1000, &f1);
  reg.add_threshold(10000, &f2);
  struct Case {
    u64_t bits;
    u64_t fft, n32, vst;  // configured sizes, 0 when untouched
  } cases[] = {
      {50, 50, 0, 0},                  // below the first row: only its table
      {6400, 6400, 0, 0},              // exactly the first row's size
      {6401, 6400, 6401, 0},           // the first row at its size, the second at bits
      {1000000, 6400, 64000, 640000},  // beyond the last row: each row at its size
  };
  for (const Case& c : cases) {
    LookupTableSet set;
    RamRegistry64::configure_tables(reg, set, c.bits);
    EXPECT_EQ(set.size, c.bits);
    auto conf = [&](LookupTableSlot s) { return set.table(s) ? set.table(s)->configured : 0; };
    EXPECT_EQ(conf(TABLE_FFT), c.fft) << c.bits;
    EXPECT_EQ(conf(TABLE_N32), c.n32) << c.bits;
    EXPECT_EQ(conf(TABLE_VST), c.vst) << c.bits;
    EXPECT_EQ(set.table(TABLE_N64), nullptr);
  }
  // Tables only grow: a second, smaller configuration leaves them.
  LookupTableSet set;
  RamRegistry64::configure_tables(reg, set, 50000);
  RamRegistry64::configure_tables(reg, set, 50);
  EXPECT_EQ(set.table(TABLE_N32)->configured, 50000u);
  EXPECT_EQ(set.size, 50u);
}

TEST(Registries, MemoryEstimatesTakeTheLargestReachableNeed) {
  FakeMultiplier f0(TABLE_FFT, 1), f1(TABLE_N32, 2), f2(TABLE_VST, 3);
  RamRegistry64 reg("test", 64);
  reg.add_threshold(80, &f0);
  reg.add_threshold(16384, &f1);
  reg.add_threshold(20000, &f2);
  EXPECT_EQ(kzp_mul_memory_B(reg, 50, 0, false), 50000u + 1);
  EXPECT_EQ(kzp_mul_memory_B(reg, 80, 0, false), 80000u + 1);
  // The max of the first row at its threshold and the second at n.
  EXPECT_EQ(kzp_mul_memory_B(reg, 100, 4, false), 100000u + 2 + 4);
  EXPECT_EQ(kzp_mul_memory_B(reg, 100, 4, true), 50000u + 2);
  EXPECT_EQ(kzp_mul_memory_B(reg, 20000, 0, false), 20000000u + 3);
  EXPECT_EQ(code_of([&] { kzp_mul_memory_B(reg, 20001, 0, false); }), -4);

  // Through the real registry: BKT's own size at the asked length.
  EXPECT_EQ(kzp_mul_memory_B(ram64_registry(), 60, 1, false), bkt_memory_bytes(60));
  EXPECT_EQ(ram_sqr_memory64(30, 1, false), bkt_memory_bytes(60));
}

}  // namespace
