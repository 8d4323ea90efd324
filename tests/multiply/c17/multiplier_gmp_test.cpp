// The C17 multipliers over the per-prime-row tables against GMP: products,
// squares, windows and the CRT products, 32- and 64-bit words, over the
// sizes and every tuning entry up to a few Mbit; tasks 1, 2, 3 and 8 give the
// same words; the negacyclic half product -1 keeps its top word; a corrupted
// residue fails the redundancy check; a set without the tables is refused.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "multiply/c17/c17_multiplier.h"
#include "multiply/crt.h"
#include "multiply/mul_context.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/c17/c17_test_util.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;

// The 64-bit limb counts round up, and an odd count of 32-bit words leaves the last limb's top
// half zero. For example, three 32-bit words each give two limbs and a product of four limbs, and
// the copy back takes its low six words. The top two words are zero because the product is below
// 2^192.
template <typename W>
std::vector<W> gmp_mul(const std::vector<W>& a, const std::vector<W>& b) {
  // GMP on 64-bit limbs; 32-bit words are read in pairs.
  std::vector<u64_t> A((a.size() * sizeof(W) + 7) / 8), B((b.size() * sizeof(W) + 7) / 8);
  std::memcpy(A.data(), a.data(), a.size() * sizeof(W));
  std::memcpy(B.data(), b.data(), b.size() * sizeof(W));
  std::vector<u64_t> P(A.size() + B.size());
  // mpn_mul needs its first operand to be at least as long as its second, so the longer one goes
  // first.
  if (A.size() >= B.size())
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)A.data(), A.size(), (const mp_limb_t*)B.data(), B.size());
  else
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)B.data(), B.size(), (const mp_limb_t*)A.data(), A.size());
  std::vector<W> out(a.size() + b.size());
  std::memcpy(out.data(), P.data(), out.size() * sizeof(W));
  return out;
}

// This rounds up to the next multiple of 64. An aligned pointer stays as it is, because the final
// & 63 turns 64 into 0. For example, an address ending in 40 moves up 24 bytes.
char* align64(void* p) {
  char* c = (char*)p;
  return c + ((64 - ((uintptr_t)c & 63)) & 63);
}

// The tables serve every product of the size tests below.
constexpr u64_t RESERVED_BITS = (u64_t)1 << 21;

// The set is reserved for 2^21 bits and built once, on the first call. It is never freed, and
// every Ctx that takes the default shares it.
const LookupTables* tables() {
  static LookupTableEntry* entry = [] {
    auto* e = new LookupTableEntry;
    LookupTableSet set;
    C17_Engine::reserve_table(set, RESERVED_BITS);
    LookupTableBuffer::allocate_and_build(*e, set);
    return e;
  }();
  return &entry->tables;
}

// This bundles a spawn framework, a scratch area and the MulContext that points at both. The
// context's framework points at this object's own spawn member.
struct Ctx {
  SpawnParallelizer spawn;
  std::vector<u64_t> area;
  MulContext ctx;
  // The 16 extra words (128 bytes) cover the at most 63 bytes that align64 skips, so the full byte
  // count stays usable.
  Ctx(upL_t bytes, upL_t tasks, const LookupTables* t = tables()) : area(bytes / 8 + 16) {
    ctx.tables = t;
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    ctx.scratch = align64(area.data());
    ctx.scratch_bytes = bytes;
  }
};

using c17test::RowTables;

template <typename W>
void check_sizes() {
  // The multiplier is static, so one instance per word width serves every size.
  static const C17_Multiplier<W> mul;
  constexpr u32_t BITS = 8 * sizeof(W);
  std::mt19937_64 rng(7 + BITS);
  std::set<std::pair<s32_t, s32_t>> pairs;
  std::set<std::tuple<s32_t, s32_t, s32_t>> seen;
  // n grows by about one eighth each step (2, 3, 4, 5, 6, 7, 8, 10, 12, ...) up to 2^20 bits of
  // operand, which is 16384 words of 64 bits.
  for (upL_t n = 2; n <= ((upL_t)1 << 20) / BITS; n = n * 9 / 8 + 1) {
    const NTT_Parameters p = C17_parameters(2 * (u64_t)n * BITS);
    // A size whose product maps to an (f, m, k) that was already tested is skipped, so each
    // transform runs once.
    if (!seen.insert({p.f, p.m, p.k}).second) continue;
    pairs.insert({p.f, p.m});
    SCOPED_TRACE("n=" + std::to_string(n) + " f=" + std::to_string(p.f) + " m=" + std::to_string(p.m) +
                 " k=" + std::to_string(p.k));
    // b has only n - n / 3 words, so the product is of unequal lengths.
    const auto a = multest::random_words<W>(rng, n), b = multest::random_words<W>(rng, n - n / 3);
    const auto whole = gmp_mul(a, b);
    // Memory is sized for the 2n-word product with two tasks.
    Ctx run(mul.get_memory(2 * n, 2), 2);
    std::vector<W> out(a.size() + b.size());
    mul.mul(run.ctx, out.data(), a.data(), a.size(), b.data(), b.size());
    EXPECT_EQ(out, whole);
    // Words with every bit set give the largest coefficients the square can have.
    const std::vector<W> ones(n, (W) ~(W)0);
    std::vector<W> sq(2 * n);
    mul.sqr(run.ctx, sq.data(), ones.data(), n);
    EXPECT_EQ(sq, gmp_mul(ones, ones));
    // Windows: in the middle, and one from word 1 to the top.
    for (const auto& w : {std::pair<upL_t, upL_t>{n / 2 + 1, n + n / 3 + 2}, {1, whole.size()}}) {
      std::vector<W> win(w.second - w.first);
      mul.mul_range(run.ctx, win.data(), w.first, w.second, a.data(), a.size(), b.data(), b.size());
      EXPECT_EQ(win, std::vector<W>(whole.begin() + w.first, whole.begin() + w.second)) << "window " << w.first;
    }
    // Through the half-length cyclic and negacyclic products.
    Ctx crt(mul.get_memory_crt(2 * n, 3), 3);
    std::vector<W> c(a.size() + b.size());
    mul.mul_crt(crt.ctx, c.data(), 0, c.size(), a.data(), a.size(), b.data(), b.size());
    EXPECT_EQ(c, whole);
    // sq is reused as the output of the CRT square.
    mul.mul_crt(crt.ctx, sq.data(), 0, 2 * n, ones.data(), n, ones.data(), n);
    EXPECT_EQ(sq, gmp_mul(ones, ones));
  }
  // The sizes must reach at least four distinct (f, m) rows.
  EXPECT_GE(pairs.size(), 4u);
}

TEST(C17MultiplierGmp, ProductsSquaresWindowsAndCrtProductsOf64BitWords) { check_sizes<u64_t>(); }
TEST(C17MultiplierGmp, ProductsSquaresWindowsAndCrtProductsOf32BitWords) { check_sizes<u32_t>(); }

TEST(C17MultiplierGmp, TasksOneTwoThreeAndEightGiveTheSameWords) {
  static const C17_Multiplier64 mul;
  std::mt19937_64 rng(9);
  for (upL_t n : {(upL_t)700, (upL_t)9000}) {
    const auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
    const auto want = gmp_mul(a, b);
    for (upL_t tasks : {1, 2, 3, 8}) {
      // One area sized for the larger of the two estimates serves both mul and mul_crt at each
      // task count.
      Ctx run(std::max(mul.get_memory(2 * n, tasks), mul.get_memory_crt(2 * n, tasks)), tasks);
      std::vector<u64_t> out(2 * n);
      mul.mul(run.ctx, out.data(), a.data(), n, b.data(), n);
      EXPECT_EQ(out, want) << n << " words, " << tasks << " tasks";
      mul.mul_crt(run.ctx, out.data(), 0, 2 * n, a.data(), n, b.data(), n);
      EXPECT_EQ(out, want) << n << " words, " << tasks << " tasks, CRT";
    }
  }
}

// A = B = W^(N/2) for the half length N of a CRT transform: the product W^N
// is -1 modulo W^N + 1, the negacyclic product whose top word carries it.
TEST(C17MultiplierGmp, HalfLengthPowersOfTwoKeepTheirTopWord) {
  // C17_crt_parameters picks the half transform, and N is its capacity in 64-bit words.
  for (u64_t bits : {(u64_t)40000, (u64_t)700000}) {
    NTT_Parameters h;
    ASSERT_TRUE(C17_crt_parameters(h, bits));
    RowTables rt((u32_t)h.f, (u32_t)h.m);
    C17_Transform t(rt.storage, h, nullptr, 1);
    const upL_t N = (upL_t)(h.capacity / 64);
    // Only the top word of these N / 2 + 1 words is set, so a = W^(N/2).
    std::vector<u64_t> a(N / 2 + 1, 0);
    a[N / 2] = 1;
    std::vector<u64_t> area((CRT_mulp_memory(t) + 64) / 8 + 8);
    // The output is prefilled with 9, so any word the product leaves unwritten shows up.
    std::vector<u64_t> out(a.size() * 2, 9);
    {
      kzp_test::ScopedCapture quiet;  // "Wrap-Around Carryout: 1"
      // The area is CRT_mulp_memory plus 64 bytes, so align64 can still move its start.
      CRT_mulp(t, out.data(), 0, out.size(), a.data(), a.size(), a.data(), a.size(), align64(area.data()));
    }
    // All 2(N / 2 + 1) words are compared, including the top word that holds W^N.
    EXPECT_EQ(out, gmp_mul(a, a)) << bits;
  }
}

// A transform over the tables of its own (f, m) row, with its work area.
struct RowRig {
  // Members start in declaration order, so tables.storage and spawn exist before the transform t
  // is built over them.
  RowTables tables;
  SpawnParallelizer spawn;
  C17_Transform t;
  std::vector<u64_t> area;
  char *A, *B, *scratch;
  RowRig(s32_t f, s32_t m, s32_t k, upL_t tasks)
      : tables((u32_t)f, (u32_t)m), t(tables.storage, NTT_Parameters{f, m, k, vst_capacity(f, m, k)}, &spawn, tasks) {
    // The area holds, in order, buffer A, buffer B and the transform's scratch, plus 16 words of
    // slack for the alignment.
    area.resize((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 16);
    A = align64(area.data());
    B = A + t.buffer_bytes;
    scratch = B + t.buffer_bytes;
  }
  // This is the capacity counted in 32-bit words.
  upL_t words() const { return (upL_t)(t.capacity_bits / 32); }
};

// Transforms one task holds whole (the single block: at most the in-table and
// the tile depth of row levels) against GMP and against the block-wise passes
// of three tasks: products, squares and a window inside the product.
TEST(C17MultiplierGmp, TheSingleBlockAndTheBlockwisePassesGiveTheSameWords) {
  std::mt19937_64 rng(17);
  struct Case {
    s32_t f, m, k;
  };
  const Case cases[] = {{4, 1, 13}, {6, 3, 11}, {9, 5, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " k " << c.k);
    // Both rigs use the same (f, m, k), with one task and with three, so their outputs must match.
    RowRig one(c.f, c.m, c.k, 1), three(c.f, c.m, c.k, 3);
    // The one-task rig must take the single-block path, so its row levels may not exceed depth_a
    // or tile_depth.
    ASSERT_LE(one.t.row_levels, std::min(one.t.entry->depth_a, one.t.entry->tile_depth));
    ASSERT_EQ(three.t.tasks, 3u);
    const upL_t N = one.words(), n = N / 2;
    // The operands have n = N / 2 and n - 3 words, so the product fits in N words. The resize
    // below pads it with zero words.
    const auto a = multest::random_words<u32_t>(rng, n), b = multest::random_words<u32_t>(rng, n - 3);
    auto prod = gmp_mul(a, b);
    prod.resize(N);
    const auto square = gmp_mul(a, a);
    const upL_t first = N / 3, end = N - 5;
    for (RowRig* rig : {&one, &three}) {
      SCOPED_TRACE(testing::Message() << rig->t.tasks << " tasks");
      std::vector<u32_t> out(N);
      // B is transformed once and reused. A is transformed again before each inverse that reads
      // it.
      rig->t.forward(rig->B, b.data(), b.size(), rig->scratch);
      rig->t.forward(rig->A, a.data(), a.size(), rig->scratch);
      rig->t.inverse_fmul(rig->A, rig->B, out.data(), 0, N, rig->scratch);
      EXPECT_EQ(out, prod);
      rig->t.forward(rig->A, a.data(), a.size(), rig->scratch);
      // The window runs from N / 3 to N - 5, and only its first end - first words of out are
      // compared.
      rig->t.inverse_fmul(rig->A, rig->B, out.data(), first, end, rig->scratch);
      EXPECT_EQ(std::vector<u32_t>(out.begin(), out.begin() + (end - first)),
                std::vector<u32_t>(prod.begin() + first, prod.begin() + end));
      rig->t.forward(rig->A, a.data(), a.size(), rig->scratch);
      rig->t.inverse_fsqr(rig->A, out.data(), 0, N, rig->scratch);
      EXPECT_EQ(out, square);
    }
  }
}

// The cyclic and weighted forms against the product folded modulo W^N - 1
// and W^N + 1 (N the capacity in words), random and all-ones operands.
TEST(C17MultiplierGmp, CyclicAndNegacyclicProductsMatchTheFoldedProduct) {
  std::mt19937_64 rng(19);
  struct Case {
    s32_t f, m, k;
    upL_t tasks;
  };
  const Case cases[] = {{6, 1, 12, 1}, {9, 5, 11, 2}, {7, 3, 15, 3}, {8, 7, 14, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " k " << c.k);
    // Each case brings its own task count, from 1 to 8.
    RowRig rig(c.f, c.m, c.k, c.tasks);
    const upL_t N = rig.words();
    for (bool ones : {false, true}) {
      // Both operands take all N words, so their 2N-word product wraps in both the cyclic and the
      // negacyclic form.
      const auto a = ones ? multest::ones_words<u32_t>(N) : multest::random_words<u32_t>(rng, N);
      const auto b = ones ? a : multest::random_words<u32_t>(rng, N);
      const auto prod = gmp_mul(a, b);
      std::vector<u32_t> out(N);
      u32_t flag;
      rig.t.forward_c(rig.B, b.data(), N, rig.scratch);
      rig.t.forward_c(rig.A, a.data(), N, rig.scratch);
      rig.t.inverse_fmul_c(rig.A, rig.B, out.data(), rig.scratch);
      // A sign of 1 folds the product modulo W^N - 1 and -1 folds it modulo W^N + 1. The flag fold
      // reports is not checked.
      EXPECT_EQ(out, c17test::fold(prod, N, 1, flag));
      rig.t.forward_n(rig.B, b.data(), N, rig.scratch);
      rig.t.forward_n(rig.A, a.data(), N, rig.scratch);
      // For these operands the returned carry-out is 0, unlike the W^N case below.
      EXPECT_EQ(rig.t.inverse_fmul_n(rig.A, rig.B, out.data(), rig.scratch), 0u);
      EXPECT_EQ(out, c17test::fold(prod, N, -1, flag));
      rig.t.forward_n(rig.A, a.data(), N, rig.scratch);
      EXPECT_EQ(rig.t.inverse_fsqr_n(rig.A, out.data(), rig.scratch), 0u);
      EXPECT_EQ(out, c17test::fold(gmp_mul(a, a), N, -1, flag));
    }
    // W^(N/2) squared is W^N = -1 modulo W^N + 1: zero words and the top word 1.
    std::vector<u32_t> h(N, 0), out(N, 7);
    h[N / 2] = 1;
    rig.t.forward_n(rig.A, h.data(), N, rig.scratch);
    kzp_test::ScopedCapture quiet;  // "Wrap-Around Carryout: 1"
    // The carry-out of 1 stands for W^N, which lies outside the N words, and every word of out
    // must be zero.
    EXPECT_EQ(rig.t.inverse_fsqr_n(rig.A, out.data(), rig.scratch), 1u);
    EXPECT_EQ(out, std::vector<u32_t>(N, 0));
  }
}

// Every entry of the tuning vectors up to 4 Mbit: the entries of A through
// the multipliers (the product size picks the entry), every entry of A and B
// through a transform of its own, random operands and all ones.
template <typename W>
void check_entry(const NTT_TuningEntry& e, std::mt19937_64& rng) {
  static const C17_Multiplier<W> mul;
  constexpr u32_t BITS = 8 * sizeof(W);
  // n is half the capacity in words, so the 2n-word product selects entry e, as the assert checks.
  // For example, a capacity of 245760 bits with 64-bit words gives n = 1920.
  const upL_t n = (upL_t)(vst_capacity(e.f, e.m, e.k) / (2 * BITS));
  const NTT_Parameters p = C17_parameters(2 * (u64_t)n * BITS);
  ASSERT_TRUE(p.f == e.f && p.m == e.m && p.k == e.k);
  LookupTableEntry entry;
  LookupTableSet set;
  // A table set reserved for just this product size is built into a local entry.
  C17_Engine::reserve_table(set, 2 * (u64_t)n * BITS);
  LookupTableBuffer::allocate_and_build(entry, set);
  const auto a = multest::random_words<W>(rng, n), b = multest::random_words<W>(rng, n);
  // There is one task, and the area covers the larger of the two estimates.
  Ctx run(std::max(mul.get_memory(2 * n, 1), mul.get_memory_crt(2 * n, 1)), 1, &entry.tables);
  std::vector<W> out(2 * n);
  mul.mul(run.ctx, out.data(), a.data(), n, b.data(), n);
  EXPECT_EQ(out, gmp_mul(a, b)) << BITS << "-bit words";
  const std::vector<W> ones(n, (W) ~(W)0);
  mul.sqr(run.ctx, out.data(), ones.data(), n);
  EXPECT_EQ(out, gmp_mul(ones, ones)) << BITS << "-bit words";
  mul.mul_crt(run.ctx, out.data(), 0, 2 * n, a.data(), n, b.data(), n);
  EXPECT_EQ(out, gmp_mul(a, b)) << BITS << "-bit words, CRT";
}

TEST(C17MultiplierGmp, EveryTuningEntryUpTo4MBitsGivesGmpsProduct) {
  std::mt19937_64 rng(21);
  // The row tables are built once per (f, m) and reused by later entries of either vector.
  std::map<std::pair<u32_t, u32_t>, std::unique_ptr<RowTables>> built;
  u32_t through_multiplier = 0, through_transform = 0;
  for (const NTT_TuningList* v : {&C17_tuning_A, &C17_tuning_B}) {
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t capacity = vst_capacity(e.f, e.m, e.k);
      // Each vector stops at its first entry above 2^22 bits.
      if (capacity > ((u64_t)1 << 22)) break;
      SCOPED_TRACE("f=" + std::to_string(e.f) + " m=" + std::to_string(e.m) + " k=" + std::to_string(e.k));
      // Only the entries of A go through the multipliers, once for each word width.
      if (v == &C17_tuning_A) {
        check_entry<u32_t>(e, rng);
        check_entry<u64_t>(e, rng);
        through_multiplier++;
      }
      auto& rt = built[{e.f, e.m}];
      if (!rt) rt = std::make_unique<RowTables>(e.f, e.m);
      C17_Transform t(rt->storage, NTT_Parameters{e.f, e.m, e.k, capacity}, nullptr, 1);
      std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 16);
      char* A = align64(area.data());
      char* B = A + t.buffer_bytes;
      char* scratch = B + t.buffer_bytes;
      // Operands of half the capacity each: the product fills it.
      const upL_t n = (upL_t)(capacity / 128);
      for (bool ones : {false, true}) {
        const auto a = ones ? multest::ones_words<u64_t>(n) : multest::random_words<u64_t>(rng, n);
        const auto b = ones ? a : multest::random_words<u64_t>(rng, n);
        std::vector<u64_t> out(2 * n);
        // The 64-bit word forms stand in the base.
        CrtTransform& ct = t;
        ct.forward(B, b.data(), n, scratch);
        ct.forward(A, a.data(), n, scratch);
        ct.inverse_fmul(A, B, out.data(), 0, 2 * n, scratch);
        EXPECT_EQ(out, gmp_mul(a, b)) << (ones ? "all ones" : "random");
      }
      through_transform++;
    }
  }
  // These are lower bounds on how many entries each route must reach below 2^22 bits.
  EXPECT_GE(through_multiplier, 25u);
  EXPECT_GE(through_transform, 65u);
}

// Transforms of more rows than the in-table depth: the column levels of one
// step (a = 8 .. 10) and of two (a = 12), through the multipliers with the
// tables the product reserves, 1 and 3 tasks.
TEST(C17MultiplierGmp, LongerTransformsRunTheColumnLevels) {
  static const C17_Multiplier64 mul;
  std::mt19937_64 rng(23);
  struct Case {
    s32_t f, m, k;
  };
  const Case cases[] = {{9, 1, 15}, {8, 3, 15}, {9, 7, 15}, {6, 5, 17}};
  for (const Case& c : cases) {
    const u64_t bits = vst_capacity(c.f, c.m, c.k);
    const NTT_Parameters p = C17_parameters(bits);
    SCOPED_TRACE(testing::Message() << "f " << p.f << " m " << p.m << " k " << p.k);
    // A k of at least row_shift(m) + 8 makes the transform longer than the in-table depth, so the
    // column levels run.
    ASSERT_GE((u32_t)p.k, C17_row_shift(p.m) + 8);
    // The operands have bits / 128 and five fewer 64-bit words, so the product fills almost the
    // whole capacity.
    const upL_t n = (upL_t)(bits / 128);
    LookupTableEntry entry;
    LookupTableSet set;
    C17_Engine::reserve_table(set, bits);
    LookupTableBuffer::allocate_and_build(entry, set);
    const auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n - 5);
    const auto want = gmp_mul(a, b);
    for (upL_t tasks : {1, 3}) {
      Ctx run(std::max(mul.get_memory(2 * n, tasks), mul.get_memory_crt(2 * n, tasks)), tasks, &entry.tables);
      std::vector<u64_t> out(a.size() + b.size());
      mul.mul(run.ctx, out.data(), a.data(), a.size(), b.data(), b.size());
      EXPECT_EQ(out, want) << tasks << " tasks";
      mul.mul_crt(run.ctx, out.data(), 0, out.size(), a.data(), a.size(), b.data(), b.size());
      EXPECT_EQ(out, want) << tasks << " tasks, CRT";
    }
    const std::vector<u64_t> ones(n, ~(u64_t)0);
    // The all-ones square uses one task and only the plain memory estimate.
    Ctx run(mul.get_memory(2 * n, 1), 1, &entry.tables);
    std::vector<u64_t> sq(2 * n);
    mul.sqr(run.ctx, sq.data(), ones.data(), n);
    EXPECT_EQ(sq, gmp_mul(ones, ones));
  }
}

TEST(C17MultiplierGmp, ACorruptedResidueFailsTheRedundancyCheck) {
  std::mt19937_64 rng(22);
  RowTables rt(6, 3);
  C17_Transform t(rt.storage, NTT_Parameters{6, 3, 12, vst_capacity(6, 3, 12)}, nullptr, 1);
  std::vector<u64_t> area((t.buffer_bytes + t.scratch_bytes) / 8 + 16);
  char* A = align64(area.data());
  char* scratch = A + t.buffer_bytes;
  const upL_t W = (upL_t)(t.capacity_bits / 32);
  const auto a = multest::random_words<u32_t>(rng, W / 2);
  std::vector<u32_t> out(W);
  // After this forward transform, one 64-bit word of A, at index 4 * 17 + 2, has its bit 20
  // flipped. The inverse must then throw code 1 and print the redundancy message.
  t.forward(A, a.data(), a.size(), scratch);
  ((u64_t*)A)[4 * 17 + 2] ^= (u64_t)1 << 20;
  // Output is captured here and read back below, where the message is searched for.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    t.inverse_fsqr(A, out.data(), 0, W, scratch);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos) << text;
}

TEST(C17MultiplierGmp, ASetWithoutTheTablesIsRefused) {
  static const C17_Multiplier64 mul;
  LookupTables none;
  // Even with its size at the largest value, a set that holds no tables is refused with "Lookup
  // table is too small."
  none.size = ~(u64_t)0;
  Ctx run(mul.get_memory(64, 1), 1, &none);
  std::vector<u64_t> a(32, 5), out(64);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    mul.mul(run.ctx, out.data(), a.data(), 32, a.data(), 32);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.what(), "Lookup table is too small.");
  }
  // A transform over a set whose (f, m) row was not built.
  LookupTableEntry other;
  LookupTableSet set;
  // The set is reserved for only 64 bits, so a transform of 1 << 20 asks for an (f, m) row that
  // was not built.
  C17_Engine::reserve_table(set, 64);
  LookupTableBuffer::allocate_and_build(other, set);
  run.ctx.tables = &other.tables;
  try {
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    mul.make_transform(run.ctx, storage, 1 << 20);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.what(), "Lookup table is too small.");
  }
  // This ends the capture and discards whatever the refusals printed.
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

}  // namespace
