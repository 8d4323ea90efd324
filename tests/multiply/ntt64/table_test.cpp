// Table entries, prime blocks, twiddle regions and root-power blocks, checked
// against powers of the set's roots computed independently.
#include <gtest/gtest.h>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_leaves.h"
#include "multiply/ntt64/n64_table.h"
#include "platform/exceptions.h"
#include "n64_fixture.h"
#include "tests/platform/console_capture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Swaps the two 32-bit halves, so 0x00000001_00000002 becomes 0x00000002_00000001. The swapped
// fields (recip_lo_sw, c_sw, w_sw) are checked against their plain counterparts through it.
u64_t sw(u64_t x) { return (x << 32) | (x >> 32); }

// Replaces the tuning vectors for one test (the secondary one by an empty one)
// and puts the program's own back afterwards.
struct TuningOverride {
  // The default member initializer copies both lists before the constructor body overwrites them,
  // which is what lets the destructor restore them.
  NTT_TuningList saved[2] = {n64_tuning_vectors[0], n64_tuning_vectors[1]};
  TuningOverride(const NTT_TuningEntry* v, upL_t n) {
    n64_tuning_vectors[0] = {v, n};
    n64_tuning_vectors[1] = {};
  }
  ~TuningOverride() {
    n64_tuning_vectors[0] = saved[0];
    n64_tuning_vectors[1] = saved[1];
  }
};

// Across the four radices, row_points is m << row_shift: x86 has 1<<5=32 and 3<<4=48, others have
// 1<<7=128 and 5<<5=160. Each row holds R/4 vectors of four points.
TEST(N64Table, EntryFieldsFollowTheRadix) {
  struct Case {
    u32_t m, A, R;
  } cases[] = {
#if defined(TARNEX_X86)
    {1, 5, 32},
    {3, 4, 48},
    {5, 3, 40},
    {7, 3, 56}
#else
    {1, 7, 128},
    {3, 6, 192},
    {5, 5, 160},
    {7, 5, 224}
#endif
  };
  for (auto c : cases)
    for (u32_t f = 3; f <= 9; f++) {
      N64_TableEntry e{};
      e.init(n64_prime_set(f, c.m), 7, 8);
      EXPECT_EQ(e.row_shift, c.A);
      EXPECT_EQ(e.row_points, c.R);
      EXPECT_EQ(e.row_vectors, c.R / 4);
      // Each prime's row carries one spare vector past its R/4. With f=3 and R=128 the stride is
      // 3*(32+1)=99 vectors.
      EXPECT_EQ(e.all_primes_stride, f * (c.R / 4 + 1));
      // groups is f/4 rounded up, so f=5 gives 2 and f=9 gives 3.
      EXPECT_EQ(e.groups, (s32_t)(f + 3) / 4);
      // At depth 8, levels loses 2 for f up to 4, 3 for f up to 8 and 4 for f=9. So f=3 gives 6
      // and f=9 gives 4.
      EXPECT_EQ(e.levels, 8 - (f <= 4 ? 2u : f <= 8 ? 3u : 4u));
      EXPECT_EQ(e.bits_per_row, 32ull * (f - 1) * c.R);
      EXPECT_EQ(e.log2_m, c.m == 1 ? 0u : c.m == 3 ? 2u : 3u);
      // With R=128 this is 33*257=8481.
      EXPECT_EQ(e.block_span, (c.R / 4 + 1) * 257ull);
      EXPECT_EQ(e.longest, (u64_t)c.m << e.kmax);
      // the balanced digits recombine to P
      const u64_t* P = n64_prime_set(f, c.m)->product;
      // The digits are signed 32-bit values stored unsigned. Walking them low to high with a carry
      // must reproduce each 32-bit half of P. Example: if a half is 0x80000000 and its digit is
      // -2^31, then v=-2^31 matches, and carry = (-2^31-2^31)>>32 = -1 lowers the next half.
      s64_t carry = 0;
      for (u32_t j = 0; j < 2 * f; j++) {
        s64_t digit = (s32_t)(u32_t)e.product_digits[j];
        EXPECT_LT(e.product_digits[j], 1ull << 32);
        s64_t v = digit + carry;
        u32_t want = (u32_t)(P[j / 2] >> (32 * (j % 2)));
        EXPECT_EQ((u32_t)v, want) << f << " " << c.m << " " << j;
        // The arithmetic shift keeps a negative carry negative.
        carry = (v - (s64_t)want) >> 32;
      }
      EXPECT_EQ(carry, 0);
      // 18 digits cover the largest set, f=9. Digits past 2f must stay zero.
      for (u32_t j = 2 * f; j < 18; j++) EXPECT_EQ(e.product_digits[j], 0u);
    }
  // a disabled row keeps its parameters but has no depth and no blocks
  N64_TableEntry e{};
  // Depth -1 disables the row. build then hands back its argument unchanged, consuming no storage.
  e.init(n64_prime_set(5, 1), -1, 0);
  EXPECT_EQ(e.levels, 0u);
  EXPECT_EQ(e.build((char*)16), (char*)16);
  EXPECT_EQ(e.prime_blocks.get(), nullptr);
}

TEST(N64Table, TooShallowDepthIsRejected) {
  N64_TableEntry e{};
  EXPECT_THROW(e.init(n64_prime_set(9, 1), 5, 6), kz_exception);
  // The two bad depths take different failure paths: one throws kz_exception, the other ends the
  // process with status 1.
  EXPECT_EXIT(e.init(n64_prime_set(3, 1), 8, 7), testing::ExitedWithCode(1), "");
}

TEST(N64Table, MisalignedBlockIsReportedAndStillBuilt) {
  // The allocation is 64-aligned, so the +8 offset forces the block off alignment. The extra 64
  // bytes keep the shifted block inside the allocation.
  char* raw = (char*)std::aligned_alloc(64, sizeof(N64_PrimeBlock) + 64);
  N64_PrimeBlock* b = (N64_PrimeBlock*)(raw + 8);
  {
    kzp_test::ScopedCapture capture;
    // The misalignment warning goes to the console, which the capture collects. The block is still
    // filled in.
    N64_TableEntry::init_prime(b, n64_prime_set(3, 5), 1);
    EXPECT_NE(capture.sink.text.find("Data Misalignment. Possible performance penalty."), std::string::npos);
  }
  u64_t p = n64_prime_set(3, 5)->primes[1];
  EXPECT_EQ(b->p, p);
  // Level 0 raises the set's root to 2^kmax, leaving a root of order m.
  EXPECT_EQ(b->level_roots[0].w, pow_mod(n64_prime_set(3, 5)->roots[1], 1ull << n64_prime_set(3, 5)->kmax, p));
  // a leaf over the misaligned block gives what it gives over an aligned one
  BuiltEntry aligned(3, 5, 5);
  const N64_PrimeBlock* a = aligned.entry->prime_block(1);
  // The row geometry is copied from the aligned block, so both leaves run over the same layout.
  b->row_shift = a->row_shift;
  b->row_points = a->row_points;
  b->row_vectors = a->row_vectors;
  b->row_stride = a->row_stride;
  char* region = (char*)std::aligned_alloc(64, 1 << 16);
  n64_build_twiddle_region(b, region, 7, 5);
  // Eight rows of row_stride vectors of four words each.
  u64_t n = 8 * 4 * a->row_stride;
  u64_t* x = (u64_t*)std::aligned_alloc(32, n * 8);
  u64_t* y = (u64_t*)std::aligned_alloc(32, n * 8);
  Rng rng(3);
  // Both buffers get the same residues below p, so any difference comes from the block alone.
  for (u64_t i = 0; i < n; i++) x[i] = y[i] = rng.below(p);
  NTT64_fwd_r8_tw(b, x, 1, 5, 2);
  NTT64_fwd_r8_tw(a, y, 1, 5, 2);
  EXPECT_EQ(std::memcmp(x, y, n * 8), 0);
  std::free(x);
  std::free(y);
  std::free(region);
  std::free(raw);
}

TEST(N64Table, SizesOfTheLookupTable) {
  // the smallest depth d >= 7 with (C+1)*32*2^d > 256 KiB: 8 for vesk's rows of
  // C = 32..56 vectors; corvo keeps that depth for its shorter rows
  const s32_t D = 8;
  for (u32_t m = 1; m <= 7; m += 2) EXPECT_EQ(N64_LookupTable::default_depth(m), D);
  N64_LookupTable t;
  // An unbounded limit enables every row at its default depth.
  t.configure(~0ull);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) EXPECT_EQ(t.rows[f][m / 2].depth, D);
#if !defined(TARNEX_X86)
  EXPECT_EQ(N64_TableEntry::storage_bytes(3, 1, 8), 1706560u);
  EXPECT_EQ(t.table_bytes, 128465536u);
  // The 10112 bytes on top of the entries' storage are the fixed part that the first enabled
  // entry's prime blocks follow (checked below).
  EXPECT_EQ(t.get_memory(), 128465536u + 10112u);
  // the rows that the longest products use
  N64_LookupTable u;
  u32_t rows[][2] = {{5, 1}, {5, 3}, {5, 7}, {6, 1}, {6, 3}, {6, 5}};
  // Rows are indexed [f][m/2], mapping the odd radices 1, 3, 5, 7 to slots 0 to 3.
  for (auto r : rows) u.rows[r[0]][r[1] / 2] = {8, 1};
  for (u32_t f = 7; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) u.rows[f][m / 2] = {8, 1};
  EXPECT_EQ(u.get_size(), 97793568u);
#endif
  // tuning vectors: the entry that reaches the limit is the last one enabled
  NTT_TuningEntry v[] = {{5, 1, 10}, {3, 3, 12}, {4, 7, 12}};
  TuningOverride tuning(v, 3);
  // cap1 = 4*64*1<<9 = 131072 and cap2 = 2*64*3<<11 = 786432. The asserts show that exactly cap2
  // keeps {4,7,12} off and one byte more turns it on, while cap1 drops {3,3,12}.
  u64_t cap1 = (u64_t)4 * 64 * 1 << 9, cap2 = (u64_t)2 * 64 * 3 << 11;
  N64_LookupTable a;
  a.configure(cap2);
  EXPECT_TRUE(a.rows[5][0].enabled && a.rows[3][1].enabled);
  EXPECT_FALSE(a.rows[4][3].enabled);
  a.configure(cap2 + 1);
  EXPECT_TRUE(a.rows[4][3].enabled);
  a.configure(cap1);
  EXPECT_FALSE(a.rows[3][1].enabled);
  // With a zero limit the first entry still reads as enabled, yet get_memory reports 0.
  a.configure(0);
  EXPECT_TRUE(a.rows[5][0].enabled);
  EXPECT_EQ(a.get_memory(), 0u);
}

TEST(N64Table, BuildLaysOutOnlyEnabledEntries) {
  NTT_TuningEntry v[] = {{3, 1, 10}};
  N64_LookupTable t;
  {
    TuningOverride tuning(v, 1);
    // The override ends before build_at; the configuration chosen under it stays in t.
    t.configure(1000);
  }
  ASSERT_EQ(t.get_memory(), 10112u + N64_TableEntry::storage_bytes(3, 1, N64_LookupTable::default_depth(1)));
  char* buf = (char*)std::aligned_alloc(64, t.get_memory());
  // build_at returns the end of what it wrote, which must be exactly get_memory bytes.
  EXPECT_EQ(t.build_at(buf), buf + t.get_memory());
  N64_TableEntry* e = N64_LookupTable::entry(buf, 3, 1);
  EXPECT_EQ((char*)e->prime_blocks.get(), buf + 10112);
  EXPECT_EQ(e->dmax, N64_LookupTable::default_depth(1));
  // f=3 loses 2 levels from its depth, as in the radix test above.
  EXPECT_EQ(e->levels, (u32_t)e->dmax - 2);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      N64_TableEntry* o = N64_LookupTable::entry(buf, f, m);
      EXPECT_EQ(o->f, f);
      EXPECT_EQ(o->m, m);
      // Every other entry keeps its f and m but has depth 0 and no blocks.
      if (o != e) {
        EXPECT_EQ(o->dmax, 0);
        EXPECT_EQ(o->prime_blocks.get(), nullptr);
      }
    }
  std::free(buf);
}

// Every constant and table value of the blocks, against independent powers.
void check_entry(u32_t f, u32_t m, s32_t d, Rng& rng) {
  SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m);
  BuiltEntry be(f, m, d);
  const N64_TableEntry* e = be.entry;
  EXPECT_EQ(be.end, be.storage + be.bytes);
  const N64_PrimeSet* s = n64_prime_set(f, m);
  // n is the top point level: on x86 with m=1, A=5 and d=5 it is 9.
  u32_t A = e->row_shift, n = A + d - 1;
  for (u32_t i = 0; i < f; i++) {
    const N64_PrimeBlock* b = e->prime_block(i);
    u64_t p = s->primes[i], w = s->roots[i];
    // N is the order of the set's root w, so the exponent (N/m)>>L leaves a root of order m*2^L.
    u64_t N = (u64_t)m << s->kmax;
    auto comp_ok = [&](u64_t x, u64_t c) { return x < p && c == companion(x, p); };
    EXPECT_EQ(b->header.p[3], p);
    // This is the two's-complement negation of p's high half.
    EXPECT_EQ(b->header.neg_p_hi[0], 0 - (p >> 32));
    EXPECT_EQ(b->header.two_p[2], 2 * p);
    EXPECT_EQ(b->header.recip_hi[1], ~0ull / p);
    EXPECT_EQ(b->header.recip_lo_sw[1], sw(b->header.recip_lo[1]));
    // 2^64 mod p is computed as (2^64-p) mod p, because 2^64 itself does not fit in u64_t.
    EXPECT_EQ(b->pow64[0], (0 - p) % p);
    EXPECT_EQ(b->pow64_companion[0], b->header.recip_lo[0]);
    EXPECT_EQ(b->bit_mask, (1ull << 63) - 1);
    EXPECT_EQ(b->top_point_level, (s32_t)n);
    EXPECT_EQ(b->top_level, d);
    EXPECT_EQ(b->row_points, (u64_t)m << A);
    EXPECT_EQ(b->row_stride, b->row_vectors + 1);
    for (u32_t L = 0; L <= s->kmax; L++) {
      u64_t o = pow_mod(w, (N / m) >> L, p);  // order m*2^L
      // The inverses use Fermat's power p-2, valid because each p is prime.
      u64_t io = pow_mod(o, p - 2, p), o2 = pow_mod(o, m, p), io2 = pow_mod(o2, p - 2, p);
      ASSERT_EQ(b->level_roots[L].w, o) << L;
      ASSERT_TRUE(comp_ok(o, b->level_roots[L].c));
      ASSERT_EQ(b->inv_level_roots[L].w, io);
      ASSERT_EQ(b->pow2_roots[L].w, o2);
      ASSERT_EQ(b->inv_pow2_roots[L].w, io2);
      ASSERT_TRUE(comp_ok(io2, b->inv_pow2_roots[L].c));
      // scale: m*2^L * scale = 1
      ASSERT_EQ(mul_mod(b->scale[L].w, mul_mod(m, pow_mod(2, L, p), p), p), 1u);
      ASSERT_TRUE(comp_ok(b->scale[L].w, b->scale[L].c));
      // seeds
      ASSERT_EQ(b->fwd_seed[L][0].w[0], pow_mod(o, 8, p));
      ASSERT_EQ(b->fwd_seed[L][1].w[3], pow_mod(o, 7, p));
      ASSERT_EQ(b->inv_seed[L][0].w[2], pow_mod(io, 2, p));
      ASSERT_TRUE(comp_ok(b->inv_seed[L][1].w[1], b->inv_seed[L][1].c[1]));
    }
    // level_roots[2] has order 4m, which gives the row twiddles of the four lanes.
    u64_t om = b->level_roots[0].w, o4m = b->level_roots[2].w;
    EXPECT_EQ(pow_mod(om, m, p), 1u);
    // For m=1 the loop runs once with j=1 and expects radix_m to hold 1. Otherwise it covers
    // j=1..m-1.
    for (u32_t j = 1; j <= (m == 1 ? 1 : m - 1); j++) {
      EXPECT_EQ(b->radix_m[j - 1].w[2], m == 1 ? 1 : pow_mod(om, j, p));
      for (u32_t t = 0; t < 4; t++) {
        EXPECT_EQ(b->fwd_row_twiddles[j - 1].w[t], pow_mod(o4m, j * t, p));
        EXPECT_EQ(mul_mod(b->inv_row_twiddles[j - 1].w[t], b->fwd_row_twiddles[j - 1].w[t], p), 1u);
        EXPECT_TRUE(comp_ok(b->inv_row_twiddles[j - 1].w[t], b->inv_row_twiddles[j - 1].c[t]));
      }
    }
    // w4 and w8 have orders 4 and 8 respectively.
    u64_t w4 = pow_mod(w, N / 4, p), w8 = pow_mod(w, N / 8, p);
    EXPECT_EQ(b->radix4.w[1], w4);
    EXPECT_EQ(b->radix4.w[2], 1u);
    EXPECT_EQ(b->radix8.w[3], pow_mod(w8, 3, p));
    EXPECT_EQ(mul_mod(b->inv_radix8.w[1], w8, p), 1u);
    // level tables, level 0 and sampled entries of every level
    EXPECT_EQ(b->fwd_level[0].get()[0].w, 1u);
    // The companion of 1 is floor((2^64-1)/p), the same value as recip_hi.
    EXPECT_EQ(b->inv_level[0].get()[0].c, ~0ull / p);
    EXPECT_EQ(b->fwd_level[d + 1].get(), nullptr);
    for (s32_t L = 1; L <= d; L++) {
      u64_t root = pow_mod(w, N >> L, p);
      for (int k = 0; k < 4; k++) {
        // Level L holds 2^(L-1) pairs; four random indices are sampled from it.
        u64_t j = rng.below(1ull << (L - 1));
        const N64_TwiddlePair& fp = b->fwd_level[L].get()[j];
        ASSERT_EQ(fp.w, pow_mod(root, j, p));
        ASSERT_TRUE(comp_ok(fp.w, fp.c));
        ASSERT_EQ(mul_mod(b->inv_level[L].get()[j].w, fp.w, p), 1u);
      }
    }
    // point tables
    EXPECT_EQ(b->fwd_point[1].get(), nullptr);
    EXPECT_EQ(b->fwd_point[2].get(), &b->radix4);
    EXPECT_EQ(b->inv_point[2].get(), &b->inv_radix4);
    EXPECT_EQ(b->fwd_point[n + 1].get(), nullptr);
    for (u32_t K = 3; K <= n; K++) {
      u64_t root = pow_mod(w, (N / m) >> K, p);
      for (int k = 0; k < 4; k++) {
        // Level K holds m*2^(K-1) powers in groups of four lanes, so j=13 is lane 1 of group 3.
        u64_t j = rng.below((u64_t)m << (K - 1));
        const N64_TwiddleGroup& g = b->fwd_point[K].get()[j / 4];
        ASSERT_EQ(g.w[j % 4], pow_mod(root, j, p)) << K << " " << j;
        ASSERT_TRUE(comp_ok(g.w[j % 4], g.c[j % 4]));
        ASSERT_EQ(mul_mod(b->inv_point[K].get()[j / 4].w[j % 4], g.w[j % 4], p), 1u);
      }
    }
  }
  // root-power blocks: lane i from prime 4g + i, spare lanes repeat the group's first
  const N64_RootPowerBlock* rp = e->root_power_blocks.get();
  // The root-power blocks begin right after the f prime blocks.
  EXPECT_EQ((char*)rp, (char*)e->prime_blocks.get() + f * N64_PRIME_BLOCK_BYTES);
  for (s32_t g = 0; g < e->groups; g++)
    for (u32_t lane = 0; lane < 4; lane++) {
      // With f=5 there are 2 groups. Group 1's lane 0 is prime 4, and lanes 1 to 3, which lie past
      // f, repeat prime 4.
      u32_t j = 4 * g + lane < f ? 4 * g + lane : 4 * g;
      const N64_PrimeBlock* b = e->prime_block(j);
      EXPECT_EQ(rp[g].header.p[lane], b->p);
      EXPECT_EQ(rp[g].header.recip_lo_sw[lane], b->header.recip_lo_sw[0]);
      for (u32_t L = 0; L <= e->kmax; L++) {
        EXPECT_EQ(rp[g].tables[0][L].w[lane], b->level_roots[L].w);
        EXPECT_EQ(rp[g].tables[1][L].c_sw[lane], sw(b->inv_level_roots[L].c));
        EXPECT_EQ(rp[g].tables[3][L].w_sw[lane], sw(b->inv_pow2_roots[L].w));
        // Only for m=1 is o^m equal to o, so only then do the power-of-two tables match the level
        // tables.
        if (m == 1) {
          EXPECT_EQ(rp[g].tables[2][L].c[lane], rp[g].tables[0][L].c[lane]);
        }
      }
    }
}

TEST(N64Table, BlocksHoldExactPowersAndCompanions) {
  Rng rng(11);
  // 32-bit builds check just two entries.
  if (sizeof(void*) == 4) {
    check_entry(3, 1, 5, rng);
    check_entry(5, 7, 6, rng);
    return;
  }
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) check_entry(f, m, f <= 4 ? 5 : f <= 8 ? 6 : 7, rng);
}

}  // namespace
