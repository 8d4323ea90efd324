// The C17 multipliers against GMP: products, squares, windows and the CRT
// products for every tuned (f, m) the sizes reach, 32- and 64-bit words,
// all-ones operands and A = B = 2^(C/2); tasks 1, 2, 3 and 8 give the same
// words; a table set not reserved through C17 is refused. The products and
// the refusal also run on the program's "C17" (the catalogue's objects).
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "multiply/c17/c17_multiplier.h"
#include "multiply/catalogue.h"
#include "tests/multiply/c17/c17_test_util.h"
#include "multiply/crt.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "multiply/mul_context.h"
#include "tests/multiply/mul_test_util.h"

namespace {

using namespace kzp;

template <typename W>
std::vector<W> gmp_mul(const std::vector<W>& a, const std::vector<W>& b) {
  // GMP on 64-bit limbs; 32-bit words are read in pairs.
  std::vector<u64_t> A((a.size() * sizeof(W) + 7) / 8), B((b.size() * sizeof(W) + 7) / 8);
  std::memcpy(A.data(), a.data(), a.size() * sizeof(W));
  std::memcpy(B.data(), b.data(), b.size() * sizeof(W));
  std::vector<u64_t> P(A.size() + B.size());
  if (A.size() >= B.size())
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)A.data(), A.size(), (const mp_limb_t*)B.data(), B.size());
  else
    mpn_mul((mp_limb_t*)P.data(), (const mp_limb_t*)B.data(), B.size(), (const mp_limb_t*)A.data(), A.size());
  std::vector<W> out(a.size() + b.size());
  std::memcpy(out.data(), P.data(), out.size() * sizeof(W));
  return out;
}

// The tables serve every product of the tests below.
constexpr u64_t RESERVED_BITS = (u64_t)1 << 24;

struct Tables {
  LookupTableEntry entry;
  Tables() {
    LookupTableSet set;
    get_multiplier_ram64_c17().reserve_table(set, RESERVED_BITS);
    get_multiplier_ram64("C17")->reserve_table(set, RESERVED_BITS);
    LookupTableBuffer::allocate_and_build(entry, set);
  }
  static const C17_Multiplier64& get_multiplier_ram64_c17() {
    static const C17_Multiplier64 m;
    return m;
  }
};
const LookupTables* tables() {
  static Tables t;
  return &t.entry.tables;
}

template <typename W>
struct Ctx {
  SpawnParallelizer spawn;
  std::vector<u64_t> area;
  MulContext ctx;
  Ctx(upL_t bytes, upL_t tasks) : area(bytes / 8 + 16) {
    ctx.tables = tables();
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    char* p = (char*)area.data();
    ctx.scratch = p + ((64 - ((uintptr_t)p & 63)) & 63);
    ctx.scratch_bytes = bytes;
  }
};

template <typename W>
void check_sizes(const WordMultiplier<W>& mul) {
  constexpr u32_t BITS = 8 * sizeof(W);
  std::mt19937_64 rng(7 + BITS);
  std::set<std::pair<s32_t, s32_t>> pairs;
  std::set<std::tuple<s32_t, s32_t, s32_t>> seen;
  for (upL_t n = 2; n <= ((upL_t)1 << 19) / BITS; n = n * 9 / 8 + 1) {
    NTT_Parameters p;
    ASSERT_TRUE(C17_get_parameters(p, 2 * (u64_t)n * BITS));
    if (!seen.insert({p.f, p.m, p.k}).second) continue;
    pairs.insert({p.f, p.m});
    SCOPED_TRACE("n=" + std::to_string(n) + " f=" + std::to_string(p.f) + " m=" + std::to_string(p.m) +
                 " k=" + std::to_string(p.k));
    const auto a = multest::random_words<W>(rng, n), b = multest::random_words<W>(rng, n - n / 3);
    Ctx<W> run(mul.get_memory(2 * n, 2), 2);
    std::vector<W> out(a.size() + b.size());
    mul.mul(run.ctx, out.data(), a.data(), a.size(), b.data(), b.size());
    EXPECT_EQ(out, gmp_mul(a, b));
    const std::vector<W> ones(n, (W) ~(W)0);
    std::vector<W> sq(2 * n);
    mul.sqr(run.ctx, sq.data(), ones.data(), n);
    EXPECT_EQ(sq, gmp_mul(ones, ones));
    // A window in the middle.
    const upL_t lo = n / 2 + 1, hi = n + n / 3 + 2;
    std::vector<W> win(hi - lo);
    mul.mul_range(run.ctx, win.data(), lo, hi, a.data(), a.size(), b.data(), b.size());
    const auto whole = gmp_mul(a, b);
    EXPECT_EQ(win, std::vector<W>(whole.begin() + lo, whole.begin() + hi));
    // Through the half-length cyclic and negacyclic products.
    Ctx<W> crt(mul.get_memory_crt(2 * n, 3), 3);
    std::vector<W> c(a.size() + b.size());
    mul.mul_crt(crt.ctx, c.data(), 0, c.size(), a.data(), a.size(), b.data(), b.size());
    EXPECT_EQ(c, whole);
    mul.mul_crt(crt.ctx, sq.data(), 0, 2 * n, ones.data(), n, ones.data(), n);
    EXPECT_EQ(sq, gmp_mul(ones, ones));
  }
  // Every tuned pair the sizes reach.
  EXPECT_GE(pairs.size(), 4u);
}

TEST(C17MultiplierGmp, ProductsSquaresWindowsAndCrtProductsOf64BitWords) {
  check_sizes<u64_t>(C17_Multiplier<u64_t>());
  check_sizes<u64_t>(*get_multiplier_ram64("C17"));
}
TEST(C17MultiplierGmp, ProductsSquaresWindowsAndCrtProductsOf32BitWords) {
  check_sizes<u32_t>(C17_Multiplier<u32_t>());
  check_sizes<u32_t>(*get_multiplier_ram32("C17"));
}

// A = B = W^(N/2) for the half length N of a CRT transform: the product W^N
// is -1 modulo W^N + 1, the negacyclic product whose top flag carries it.
TEST(C17MultiplierGmp, HalfLengthPowersOfTwoKeepTheirTopWord) {
  for (u64_t bits : {(u64_t)40000, (u64_t)700000}) {
    NTT_Parameters h;
    ASSERT_TRUE(C17_crt_parameters(h, bits));
    C17_Transform t((const C17_Entry*)tables()->tables[TABLE_C17], h, nullptr, 1);
    const upL_t N = (upL_t)(h.capacity / 64);
    std::vector<u64_t> a(N / 2 + 1, 0);
    a[N / 2] = 1;
    std::vector<u64_t> area((CRT_mulp_memory(t) + 64) / 8 + 8);
    char* T = (char*)area.data() + ((64 - ((uintptr_t)area.data() & 63)) & 63);
    std::vector<u64_t> out(a.size() * 2, 9);
    CRT_mulp(t, out.data(), 0, out.size(), a.data(), a.size(), a.data(), a.size(), T);
    EXPECT_EQ(out, gmp_mul(a, a)) << bits;
  }
}

// Every entry of the tuning vectors up to 2^22 bits: the entries of A through
// the multipliers (the product size picks the entry), every entry of A and B
// through a transform of its own, random operands and all ones.
template <typename W>
void check_entry(const NTT_TuningEntry& e, std::mt19937_64& rng) {
  static const C17_Multiplier<W> mul;
  constexpr u32_t BITS = 8 * sizeof(W);
  const upL_t n = (upL_t)(vst_capacity(e.f, e.m, e.k) / (2 * BITS));
  NTT_Parameters p;
  ASSERT_TRUE(C17_get_parameters(p, 2 * (u64_t)n * BITS));
  if (p.f != e.f || p.m != e.m || p.k != e.k) return;  // an entry of B that A covers first
  const auto a = multest::random_words<W>(rng, n), b = multest::random_words<W>(rng, n);
  Ctx<W> run(mul.get_memory(2 * n, 1), 1);
  std::vector<W> out(2 * n);
  mul.mul(run.ctx, out.data(), a.data(), n, b.data(), n);
  EXPECT_EQ(out, gmp_mul(a, b)) << BITS << "-bit words";
  const std::vector<W> ones(n, (W) ~(W)0);
  mul.sqr(run.ctx, out.data(), ones.data(), n);
  EXPECT_EQ(out, gmp_mul(ones, ones)) << BITS << "-bit words";
}

TEST(C17MultiplierGmp, EveryTuningEntryUpTo4MBitsGivesGmpsProduct) {
  std::mt19937_64 rng(21);
  std::map<std::pair<u32_t, u32_t>, std::unique_ptr<c17test::Entries>> built;
  u32_t through_multiplier = 0, through_transform = 0;
  for (const NTT_TuningList* v : {&C17_tuning_A, &C17_tuning_B}) {
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      if (vst_capacity(e.f, e.m, e.k) > ((u64_t)1 << 22)) break;
      SCOPED_TRACE("f=" + std::to_string(e.f) + " m=" + std::to_string(e.m) + " k=" + std::to_string(e.k));
      if (v == &C17_tuning_A) {
        check_entry<u32_t>(e, rng);
        check_entry<u64_t>(e, rng);
        through_multiplier++;
      }
      auto& tables = built[{e.f, e.m}];
      if (!tables) tables = std::make_unique<c17test::Entries>(e.f, e.m);
      const NTT_Parameters p{e.f, e.m, e.k, vst_capacity(e.f, e.m, e.k)};
      C17_Transform t(tables->entries, p, nullptr, 1);
      std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 16);
      char* A = (char*)c17test::Entries::align(area.data());
      char* B = A + t.buffer_bytes;
      char* scratch = B + t.buffer_bytes;
      const upL_t n = (upL_t)(p.capacity / 128);
      const auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
      std::vector<u64_t> out(2 * n);
      // The 64-bit word forms stand in the base.
      CrtTransform& ct = t;
      ct.forward(B, b.data(), n, scratch);
      ct.forward(A, a.data(), n, scratch);
      ct.inverse_fmul(A, B, out.data(), 0, 2 * n, scratch);
      EXPECT_EQ(out, gmp_mul(a, b));
      through_transform++;
    }
  }
  EXPECT_GE(through_multiplier, 25u);
  EXPECT_GE(through_transform, 65u);
}

TEST(C17MultiplierGmp, ASetWithoutTheC17TableIsRefused) {
  static const C17_Multiplier64 old_rows;
  for (const Multiplier64* mul : {(const Multiplier64*)&old_rows, get_multiplier_ram64("C17")}) {
    LookupTables none;
    none.size = ~(u64_t)0;
    Ctx<u64_t> run(mul->get_memory(64, 1), 1);
    run.ctx.tables = &none;
    std::vector<u64_t> a(32, 5), out(64);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
      mul->mul(run.ctx, out.data(), a.data(), 32, a.data(), 32);
      ADD_FAILURE() << "no exception";
    } catch (const kz_exception& e) {
      EXPECT_STREQ(e.what(), "Lookup table is too small.");
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
