// VST products against GMP: through the registry and the multiplier objects,
// products and squares of random and all-ones operands, windows above word 0,
// task counts, the half-length CRT products and the cyclic and negacyclic
// products against their definitions.
#include <gtest/gtest.h>
#include <cstring>
#include "multiply/crt.h"
#include "multiply/registry.h"
#include "platform/exceptions.h"
#include "platform/hashes/hash61.h"
#include "tests/numbers/gmp_util.h"
#include "multiply/vst/vst_drivers.h"
#include "vst_product_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

using numtest::gmp_product;
using numtest::Mpz;

template <typename W>
std::vector<W> ones(size_t n) {
  return std::vector<W>(n, (W)~W(0));
}

// A transform's product of a and b, square of a and a window cut from the
// middle of the product (the word past the window untouched) against GMP's
// full and square, 64-bit words.
void expect_products(VST_Transform& t, const std::vector<u64_t>& a, const std::vector<u64_t>& b,
                     const std::vector<u64_t>& full, const std::vector<u64_t>& square, char* T) {
  const upL_t n = a.size();
  std::vector<u64_t> out(2 * n);
  t.mul(out.data(), a.data(), n, b.data(), n, T);
  EXPECT_EQ(out, full);
  t.sqr(out.data(), a.data(), n, T);
  EXPECT_EQ(out, square);
  const upL_t lo = n / 3, hi = n + n / 5;
  std::vector<u64_t> part(hi - lo + 1, 0x5a5a);
  t.mul_range(part.data(), lo, hi, a.data(), n, b.data(), n, T);
  EXPECT_TRUE(std::equal(full.begin() + lo, full.begin() + hi, part.begin()));
  EXPECT_EQ(part[hi - lo], 0x5a5au);
}

// The FFT row of "Ram: 64-bit Word" ends at 2^20-bit products; from there VST.
TEST(VstRegistryGmp, ProductsPastTheFftRowGoToVst) {
  const auto& rows = ram64_registry().rows();
  ASSERT_GE(rows.size(), 3u);
  const auto& row = rows[rows.size() - 2];
  EXPECT_STREQ(row.algorithm->code, "VST");
  EXPECT_EQ(row.threshold, VST_LIMIT_BITS / 64);
  const upL_t first = (upL_t)rows[rows.size() - 3].threshold + 1;
  EXPECT_EQ(first, 16385u);
  EXPECT_STREQ(ram64_registry().lookup(first).code, "VST");
  std::mt19937_64 rng(64);
  struct Shape {
    upL_t na, nb;
  } shapes[] = {
      {first / 2, first - first / 2}, {first - 1, 1}, {20000, 7}, {40000, 40000}, {100003, 77777}, {1 << 19, 1 << 19}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << s.na << " x " << s.nb);
    const u64_t L = s.na + s.nb;
    ProductContext t(L * 64, (upL_t)kzp_mul_memory_B(ram64_registry(), L, 4, false), 4);
    for (int pattern = 0; pattern < 2; pattern++) {
      auto a = pattern ? ones<u64_t>(s.na) : random_words<u64_t>(rng, s.na);
      auto b = pattern ? ones<u64_t>(s.nb) : random_words<u64_t>(rng, s.nb);
      std::vector<u64_t> out(L);
      RamMul64_dispatch_mul(t.ctx, out.data(), a.data(), s.na, b.data(), s.nb);
      ASSERT_EQ(out, gmp_product(a, b)) << "pattern " << pattern;
      if (s.na == s.nb) {
        std::vector<u64_t> sq(L);
        RamMul64_dispatch_sqr(t.ctx, sq.data(), a.data(), s.na);
        ASSERT_EQ(sq, gmp_product(a, a)) << "square, pattern " << pattern;
      }
    }
    EXPECT_TRUE(t.tail_intact());
  }
}

template <typename W>
class VstMultiplierGmp : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(VstMultiplierGmp, WordTypes);

// Direct products at sizes of many entries, operands of unequal lengths, in the
// scratch that get_memory reports and no more.
TYPED_TEST(VstMultiplierGmp, ProductsAndSquaresWithinTheReportedMemory) {
  using W = TypeParam;
  const WordMultiplier<W>& m = vst<W>();
  std::mt19937_64 rng(sizeof(W));
  const upL_t per64 = 64 / (8 * sizeof(W));
  for (upL_t L : {2, 17, 1000, 3840, 3841, 8192, 16385, 30000, 65536, 131071, 262144}) {
    L *= per64;
    SCOPED_TRACE(L);
    ProductContext t((u64_t)L * 8 * sizeof(W), m.get_memory(L, 3), 3);
    const upL_t na = L - L / 3, nb = L / 3;
    auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
    std::vector<W> out(L);
    if (nb > 0) {
      m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
      ASSERT_EQ(out, gmp_product(a, b));
    }
    auto c = ones<W>(L / 2);
    std::vector<W> sq(2 * (L / 2));
    m.sqr(t.ctx, sq.data(), c.data(), L / 2);
    ASSERT_EQ(sq, gmp_product(c, c));
    EXPECT_TRUE(t.tail_intact());
  }
}

// Windows above word 0: every word equals the full product's, whatever carries
// and borrows run through the words below the window.
TYPED_TEST(VstMultiplierGmp, WindowsEqualTheWholeProductsWords) {
  using W = TypeParam;
  const WordMultiplier<W>& m = vst<W>();
  std::mt19937_64 rng(99);
  const upL_t n = 20000;
  auto a = random_words<W>(rng, n), b = random_words<W>(rng, n);
  // Operands whose product has long runs of ones and zeros across block seams.
  auto c = ones<W>(n), d = std::vector<W>(n, 0);
  d[0] = 1, d[n / 2] = (W)1 << 7;
  const auto full = gmp_product(a, b), square = gmp_product(a, a), runs = gmp_product(c, d);
  // 6 tasks: a count that is no power of two, so that the shares differ.
  for (upL_t tasks : {1, 2, 6, 8}) {
    ProductContext t((u64_t)2 * n * 8 * sizeof(W), m.get_memory(2 * n, tasks), tasks);
    struct Window {
      upL_t lo, hi;
    } windows[] = {{0, 2 * n}, {1, 2 * n}, {n, 2 * n}, {n - 3, n + 5}, {2 * n - 1, 2 * n}, {123, 4567}, {777, 39001}};
    for (const Window& w : windows) {
      SCOPED_TRACE(testing::Message() << tasks << " tasks, window " << w.lo << ".." << w.hi);
      std::vector<W> out(w.hi - w.lo + 2, (W)0x5a5a);
      m.mul_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n, b.data(), n);
      EXPECT_TRUE(std::equal(full.begin() + w.lo, full.begin() + w.hi, out.begin()));
      EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);
      m.sqr_range(t.ctx, out.data(), w.lo, w.hi, a.data(), n);
      EXPECT_TRUE(std::equal(square.begin() + w.lo, square.begin() + w.hi, out.begin()));
      m.mul_range(t.ctx, out.data(), w.lo, w.hi, c.data(), n, d.data(), n);
      EXPECT_TRUE(std::equal(runs.begin() + w.lo, runs.begin() + w.hi, out.begin()));
      EXPECT_EQ(out[w.hi - w.lo], (W)0x5a5a);
    }
    EXPECT_TRUE(t.tail_intact());
  }
}

// Tables of every (f, m) pair.
const LookupTableEntry& all_tables() {
  static LookupTableEntry tables;
  LookupTableSet set;
  set.get_or_add<VST_TableSlot>(TABLE_VST).configure(~u64_t(0));
  set.size = ~u64_t(0) - 1;
  LookupTableBuffer::allocate_and_build(tables, set);
  return tables;
}

// Products long enough that the row blocks after the outer levels pass the table
// depth and go through the block transforms first; checked modulo 2^61 - 1 (a
// wrong word changes the residue).
TEST(VstMultiplierGmp, LongProductsThroughTheBlockTransforms) {
  const WordMultiplier<u64_t>& m = vst<u64_t>();
  const upL_t n = (upL_t)1 << 21;
  std::mt19937_64 rng(21);
  auto a = random_words<u64_t>(rng, n), b = random_words<u64_t>(rng, n);
  u64_t ha = hash61_words64(a.data(), n, 0), hb = hash61_words64(b.data(), n, 0), hab = ha, hbb = hb;
  mulmod61(hab, hb);
  mulmod61(hbb, hb);
  for (upL_t tasks : {1, 4}) {
    ProductContext t((u64_t)2 * n * 64, m.get_memory(2 * n, tasks), tasks);
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    const VST_Transform* tr = static_cast<const VST_Transform*>(m.make_transform(t.ctx, storage, 2 * n));
    ASSERT_GT(tr->levels - tr->outer, tr->entry->min_depth);
    std::vector<u64_t> out(2 * n);
    m.mul(t.ctx, out.data(), a.data(), n, b.data(), n);
    EXPECT_EQ(hash61_words64(out.data(), 2 * n, 0), hab) << tasks << " tasks";
    m.sqr(t.ctx, out.data(), b.data(), n);
    EXPECT_EQ(hash61_words64(out.data(), 2 * n, 0), hbb) << tasks << " tasks";
  }
}

// Every (f, m) pair of the tables at its smallest transform and one larger, as
// the cyclic and negacyclic products against A*B mod 2^C -+ 1, and as a plain
// product of operands filling the capacity.
TEST(VstMultiplierGmp, EveryPrimeSetCyclicNegacyclicAndPlain) {
  std::mt19937_64 rng(31);
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const u32_t s = vst_row_shift(m);
      for (u32_t k : {s + 4, s + 6}) {
        SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " k " << k);
        const NTT_Parameters p{(s32_t)f, (s32_t)m, (s32_t)k, vst_capacity(f, m, k)};
        static const LookupTableEntry& tables = all_tables();
        SpawnParallelizer spawn;
        // 8 tasks may outnumber the columns of the table's outer levels.
        for (upL_t tasks : {1, 4, 8}) {
          VST_Transform t(tables.tables.tables[TABLE_VST], p, &spawn, tasks);
          const upL_t C = (upL_t)(p.capacity / 32);
          std::vector<u64_t> area((5 * t.buffer_bytes / 2 + t.scratch_bytes) / 8 + 8);
          char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
          auto a = random_words<u32_t>(rng, C), b = rng() & 1 ? ones<u32_t>(C) : random_words<u32_t>(rng, C);
          Mpz A, B, P, Mc, Mn;
          numtest::to_mpz(A, a.data(), C);
          numtest::to_mpz(B, b.data(), C);
          mpz_mul(P, A, B);
          mpz_set_ui(Mc, 1);
          mpz_mul_2exp(Mc, Mc, p.capacity);
          mpz_add_ui(Mn, Mc, 1);
          mpz_sub_ui(Mc, Mc, 1);
          std::vector<u32_t> out(C);
          Mpz r;
          char* U = T + t.buffer_bytes;
          char* S = T + 2 * t.buffer_bytes;
          t.forward_c(U, b.data(), C, S);
          t.forward_c(T, a.data(), C, S);
          t.inverse_fmul_c(T, U, out.data(), S);
          // 2^C - 1 and 0 stand for the same residue.
          Mpz cyc;
          numtest::to_mpz(cyc, out.data(), C);
          mpz_sub(cyc, cyc, P);
          EXPECT_TRUE(mpz_divisible_p(cyc, Mc)) << "cyclic, " << tasks << " tasks";
          t.forward_n(U, b.data(), C, S);
          t.forward_n(T, a.data(), C, S);
          const u32_t top = t.inverse_fmul_n(T, U, out.data(), S);
          mpz_mod(r, P, Mn);
          Mpz got;
          numtest::to_mpz(got, out.data(), C);
          if (top) mpz_setbit(got, p.capacity);
          EXPECT_EQ(mpz_cmp(got, r), 0) << "negacyclic, " << tasks << " tasks";
          // The plain product of two operands of C/2 words, and a square.
          std::vector<u32_t> full(C);
          t.mul(full.data(), a.data(), C / 2, b.data(), C / 2, T);
          std::vector<u32_t> ah(a.begin(), a.begin() + C / 2), bh(b.begin(), b.begin() + C / 2);
          EXPECT_EQ(full, gmp_product(ah, bh)) << "plain, " << tasks << " tasks";
          t.sqr(full.data(), a.data(), C / 2, T);
          EXPECT_EQ(full, gmp_product(ah, ah)) << "square, " << tasks << " tasks";
        }
      }
    }
}

// The pieces of the block stage on several tasks: blocks of 4 to 6 row levels
// prime by prime, 4 to 9 primes, every m; a block past the bytes handed out
// prime by prime whole. Task counts that divide none of the piece counts.
// Plain products, squares and a window cut from the middle, 64-bit words.
TEST(VstMultiplierGmp, BlockStagePiecesOnAnyTaskCount) {
  std::mt19937_64 rng(53);
  struct Case {
    u32_t f, m, rows_log, outer, block_levels;
    bool by_primes;
  } cases[] = {{9, 1, 8, 4, 4, true},
               {4, 7, 10, 6, 4, true},
               {5, 5, 11, 5, 6, true},
               {7, 3, 10, 5, 5, true},
               {9, 1, 11, 4, 7, false}};
  SpawnParallelizer spawn;
  for (const Case& c : cases) {
    const u32_t k = vst_row_shift(c.m) + c.rows_log;
    const NTT_Parameters p{(s32_t)c.f, (s32_t)c.m, (s32_t)k, vst_capacity(c.f, c.m, k)};
    const upL_t n = (upL_t)(p.capacity / 128);  // 64-bit words of an operand
    auto a = random_words<u64_t>(rng, n), b = random_words<u64_t>(rng, n);
    const auto full = gmp_product(a, b), square = gmp_product(a, a);
    for (upL_t tasks : {3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " rows 2^" << c.rows_log << ", " << tasks
                                      << " tasks");
      VST_Transform t(all_tables().tables.tables[TABLE_VST], p, &spawn, tasks);
      ASSERT_EQ(t.outer, (s32_t)c.outer);
      ASSERT_EQ(t.levels - (u32_t)t.outer, c.block_levels);
      const VST_TableEntry* e = t.entry;
      ASSERT_EQ((e->packed_row_bytes << (c.block_levels + 1)) <= VST_PRIME_PIECE_BYTES, c.by_primes);
      std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 8);
      char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
      expect_products(t, a, b, full, square, T);
    }
  }
}

// More tasks than blocks: with 9 primes the table keeps 4 outer levels, 2^4
// blocks, while 2^9 rows give 32 columns and so 32 tasks, 2^10 rows 64 tasks.
// Each block of a product then takes its forward levels (both operands) and
// its inverse levels on a range of two (four) slots, step after step. Plain
// products and squares, 32- and 64-bit words, a window cut from the middle.
TEST(VstMultiplierGmp, MoreTasksThanBlocks) {
  std::mt19937_64 rng(47);
  const u32_t f = 9, m = 1, s = vst_row_shift(m);
  SpawnParallelizer spawn;
  for (u32_t rows_log : {9, 10}) {
    const u32_t k = s + rows_log;
    const u64_t tasks = (u64_t)1 << (rows_log - 4);
    SCOPED_TRACE(testing::Message() << tasks << " tasks");
    const NTT_Parameters p{(s32_t)f, (s32_t)m, (s32_t)k, vst_capacity(f, m, k)};
    VST_Transform t(all_tables().tables.tables[TABLE_VST], p, &spawn, tasks);
    ASSERT_EQ(t.tasks, tasks);
    ASSERT_EQ(t.outer, 4);
    std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 8);
    char* T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    const upL_t n = (upL_t)(p.capacity / 128);  // 64-bit words of an operand
    auto a = random_words<u64_t>(rng, n), b = random_words<u64_t>(rng, n);
    const auto full = gmp_product(a, b), square = gmp_product(a, a);
    expect_products(t, a, b, full, square, T);
    // 32-bit words: the operands read as twice as many halves.
    std::vector<u32_t> a32(2 * n), out32(4 * n);
    std::memcpy(a32.data(), a.data(), 8 * n);
    t.sqr(out32.data(), a32.data(), 2 * n, T);
    EXPECT_EQ(std::memcmp(out32.data(), square.data(), 16 * n), 0);
  }
}

// The CRT operations search the full length and take the first entry whose
// half length the table accepts; the products are exact.
TEST(VstMultiplierGmp, CrtProductsSkipEntriesWithoutAHalfLength) {
  NTT_Parameters half;
  // 245,760 bits select (6,1,11), whose half (6,1,10) is too short: the CRT path
  // takes the first entry with a half instead.
  ASSERT_TRUE(VST_crt_parameters(half, 245760));
  EXPECT_GE(half.k - (s32_t)vst_row_shift((u32_t)half.m), 4);
  EXPECT_GE(2 * half.capacity, (u64_t)245760);
  const WordMultiplier<u64_t>& m = vst<u64_t>();
  std::mt19937_64 rng(3);
  for (upL_t n : {1920, 2000, 20000}) {
    auto a = random_words<u64_t>(rng, n), b = random_words<u64_t>(rng, n);
    ProductContext t((u64_t)2 * n * 64, m.get_memory_crt(2 * n, 2), 2);
    std::vector<u64_t> out(2 * n);
    m.mul_crt(t.ctx, out.data(), 0, 2 * n, a.data(), n, b.data(), n);
    EXPECT_EQ(out, gmp_product(a, b)) << n;
    EXPECT_TRUE(t.tail_intact());
  }
}

}  // namespace
