// The swap multipliers over the out-of-core transform by packed rows against
// GMP: the memory figures cover the transforms they build, products over swap
// files through the transforms over a set's entries, and the half-length
// products through the swap CRT driver, 32- and 64-bit words, tasks 1 and 3.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "multiply/c17/c17_swap_multiplier.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/storage/memory_swap.h"

namespace {

using namespace kzp;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::words_of;

template <typename W>
std::vector<W> gmp_mul(const std::vector<W>& a, const std::vector<W>& b) {
  mpz_t x, y, z;
  mpz_inits(x, y, z, nullptr);
  mpz_import(x, a.size(), -1, sizeof(W), 0, 0, a.data());
  mpz_import(y, b.size(), -1, sizeof(W), 0, 0, b.data());
  mpz_mul(z, x, y);
  std::vector<W> out(a.size() + b.size(), 0);
  size_t n = 0;
  mpz_export(out.data(), &n, -1, sizeof(W), 0, 0, z);
  mpz_clears(x, y, z, nullptr);
  return out;
}

template <typename W>
std::vector<W> random_words(std::mt19937_64& rng, upL_t n) {
  std::vector<W> w(n);
  for (auto& x : w) x = (W)rng();
  return w;
}

// The 24 entries of the test's "table set": the pairs the products choose,
// built at the default depth on first use.
struct TestEntries {
  static std::vector<C17_TableEntry>& entries() {
    static std::vector<C17_TableEntry> e(C17_global_entries(), C17_global_entries() + 24);
    return e;
  }
  static void build_for(u64_t bits) {
    static std::map<u32_t, OwnedBuffer> built;
    for (const NTT_Parameters& p : {C17_parameters(bits), C17_half_parameters(bits)}) {
      const u32_t i = c17_entry_index((u32_t)p.f, (u32_t)p.m);
      if (built.count(i)) continue;
      const u32_t D = C17_default_depth((u32_t)p.m);
      C17_TableEntry& e = entries()[i];
      e = C17_TableEntry();
      e.init(*c17_prime_set((u32_t)p.f, (u32_t)p.m), {D - 1, D});
      built[i] = e.build_owned();
    }
  }
  static const C17_TableEntry* of(const LookupTables*) { return entries().data(); }
};

template <typename W>
using Multiplier = C17_SwapMultiplier<W, TestEntries>;

template <typename W>
void products(std::mt19937_64& rng, upL_t na, upL_t nb) {
  const Multiplier<W> m;
  const upL_t L = na + nb;
  TestEntries::build_for((u64_t)L * 8 * sizeof(W));
  const auto a = random_words<W>(rng, na), b = random_words<W>(rng, nb);
  const auto want = gmp_mul(a, b);
  MemoryDescriptor d;
  auto A = file_of(d, a), B = file_of(d, b);
  SpawnParallelizer spawn;
  for (u64_t tasks : {1, 3}) {
    SCOPED_TRACE(testing::Message() << sizeof(W) * 8 << "-bit " << na << " x " << nb << ", " << tasks << " tasks");
    u64_t disk = 0, memory = 0, crt_disk = 0, crt_memory = 0;
    m.get_memory(disk, memory, L, 4096, tasks);
    m.get_memory_crt(crt_disk, crt_memory, L, 4096, tasks);
    {
      // The least buffer of the transform the multiplier builds is within its
      // memory figure, and two images within its disk figure.
      const auto t = m.new_transform(nullptr, L, 0, 4096, &spawn, tasks);
      EXPECT_LE(t->scratch_bytes, memory);
      EXPECT_LE(2 * t->transform_bytes, disk);
      Buffer least(t->scratch_bytes);
      std::unique_ptr<SwapFile> out;
      t->template multiply_to_swapfile<W>(out, d, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb, least.data,
                                          least.bytes, nullptr);
      ASSERT_EQ(words_of<W>(*out, L), want);
    }
    {
      Buffer buffer(crt_memory);
      SwapMulContext ctx;
      ctx.framework = &spawn;
      ctx.tasks = tasks;
      ctx.scratch = buffer.data;
      ctx.scratch_bytes = buffer.bytes;
      ctx.descriptor = &d;
      std::unique_ptr<SwapFile> out;
      m.mul_crt(out, ctx, "C.sf", L, 0, L, {A.get(), 0}, na, {B.get(), 0}, nb);
      ASSERT_EQ(words_of<W>(*out, L), want) << "half-length products";
    }
  }
}

TEST(C17SwapMultiplier, ProductsAndHalfLengthProductsAgainstGmp) {
  std::mt19937_64 rng(31);
  products<u64_t>(rng, 60000, 20000);
  products<u32_t>(rng, 90000, 90000);
  products<u64_t>(rng, 150000, 150000);
}

// A pair whose tables the set did not build is refused before a transform is
// placed.
TEST(C17SwapMultiplier, AnUnbuiltPairIsRefused) {
  struct NoEntries {
    static const C17_TableEntry* of(const LookupTables*) { return C17_global_entries(); }
  };
  const C17_SwapMultiplier<u64_t, NoEntries> m;
  SpawnParallelizer spawn;
  EXPECT_THROW(m.new_transform(nullptr, 100000, 0, 4096, &spawn, 1), kz_exception);
}

}  // namespace
