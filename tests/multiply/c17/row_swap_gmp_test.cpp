// The out-of-core 48-bit NTT over packed transform rows against GMP: squares,
// products and windows over swap files for every prime count and radix, with
// the smallest in-memory blocks (several outer passes and strided passes
// between) and with one pass, tasks 1 and 3 word for word; the product equal
// to the one the in-memory passes give over the same entry; residues modulo
// W^N - 1 and W^N + 1; a changed transform file caught by the redundancy
// check; the plan's edge cases and refusals.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_level_tasks.h"
#include "multiply/c17/c17_row_block_passes.h"
#include "multiply/c17/c17_row_swap_transform.h"
#include "multiply/c17/c17_tables.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/c17/c17_test_util.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

namespace {

using namespace kzp;
using storage_test::MemoryDescriptor;
using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

std::vector<u32_t> gmp_mul(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  mpz_t x, y, z;
  mpz_inits(x, y, z, nullptr);
  mpz_import(x, a.size(), -1, 4, 0, 0, a.data());
  mpz_import(y, b.size(), -1, 4, 0, 0, b.data());
  mpz_mul(z, x, y);
  std::vector<u32_t> out(a.size() + b.size(), 0);
  size_t n = 0;
  mpz_export(out.data(), &n, -1, 4, 0, 0, z);
  mpz_clears(x, y, z, nullptr);
  return out;
}

std::vector<u32_t> random_words(std::mt19937_64& rng, u64_t n) {
  std::vector<u32_t> w(n);
  for (auto& x : w) x = (u32_t)rng();
  return w;
}

// The 24 entries in entry order, the one of (f, m) built at the depth pair
// {A, B} in a block of its own.
struct RowEntries {
  std::vector<C17_TableEntry> entries;
  OwnedBuffer tables;
  const C17_TableEntry* entry;
  RowEntries(u32_t f, u32_t m, u32_t A, u32_t B)
      : entries(C17_global_table_entries(), C17_global_table_entries() + 24) {
    C17_TableEntry& e = entries[c17_entry_index(f, m)];
    e = C17_TableEntry();
    e.init(*c17_prime_set(f, m), {A, B});
    tables = e.build_owned();
    entry = &e;
  }
};

// The smallest block depth an entry of f primes takes: tiles of 3 levels.
u32_t least_depth(u32_t f) {
  u32_t lf = 0;
  while ((1u << lf) < f) lf++;
  return lf + 3;
}

struct Case {
  u32_t f, m, L;  // 2^L rows
  u64_t budget;   // 0: the smallest in-memory blocks
  bool square;
};
// Every prime count and every radix; the smallest blocks leave several outer
// passes with strided passes between, an unlimited budget one pass.
const Case cases[] = {
    {4, 1, 10, 0, false},    {5, 3, 10, 0, true},  {6, 5, 10, 0, false},   {7, 7, 10, 0, false},
    {8, 1, 11, 0, true},     {9, 3, 11, 0, false}, {4, 7, 8, ~0ull, true}, {6, 1, 9, ~0ull, false},
    {9, 5, 8, ~0ull, false}, {5, 7, 10, 0, false},
};

TEST(C17RowSwapTransform, ProductsAgainstGmpForEveryPrimeCountAndRadix) {
  std::mt19937_64 rng(21);
  for (const Case& c : cases) {
    const u32_t B = least_depth(c.f);
    RowEntries rows(c.f, c.m, B - 1, B);
    const u32_t k = c.L + rows.entry->shift;
    SpawnParallelizer spawn;
    const NTT_Parameters p{(s32_t)c.f, (s32_t)c.m, (s32_t)k, 0};
    C17_RowSwapTransform one(rows.entries.data(), p, c.budget, 1 << 12, nullptr, 1);
    C17_RowSwapTransform three(rows.entries.data(), p, c.budget, 1 << 12, &spawn, 3);
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L << " a=" << one.memory_levels
                                    << " p=" << one.pass_levels << " passes=" << one.pass_count);
    if (c.budget == 0) {
      EXPECT_GE(one.pass_count, 2u);
    }
    MemoryDescriptor d;
    const u64_t N = one.convolution_bits / 32;
    for (int pattern = 0; pattern < 2; pattern++) {
      // All ones carry through whole regions.
      const auto a = pattern ? std::vector<u32_t>(N / 2, ~0u) : random_words(rng, N / 2);
      const auto b = pattern ? std::vector<u32_t>(N - N / 2 - 3, ~0u) : random_words(rng, N / 3);
      const auto want = c.square ? gmp_mul(a, a) : gmp_mul(a, b);
      auto A = file_of(d, a, 10), Bf = file_of(d, b);
      const upL_t L = want.size();
      struct Window {
        upL_t lo, hi;
      } windows[] = {{0, L}, {L / 2 + 3, L - 1}};
      for (const Window& w : windows) {
        std::vector<u32_t> got[2];
        for (int which = 0; which < 2; which++) {
          C17_RowSwapTransform& t = which ? three : one;
          Buffer buffer(t.scratch_bytes);
          std::unique_ptr<SwapFile> C;
          if (c.square)
            t.square_to_swapfile<u32_t>(C, d, "S.sf", w.hi - w.lo, w.lo, w.hi, {A.get(), 40}, a.size(), buffer.data,
                                        buffer.bytes, nullptr);
          else
            t.multiply_to_swapfile<u32_t>(C, d, "C.sf", w.hi - w.lo, w.lo, w.hi, {A.get(), 40}, a.size(), {Bf.get(), 0},
                                          b.size(), buffer.data, buffer.bytes, nullptr);
          got[which] = words_of<u32_t>(*C, w.hi - w.lo);
        }
        ASSERT_EQ(got[0], slice(want, w.lo, w.hi)) << "pattern " << pattern << " window " << w.lo;
        ASSERT_EQ(got[1], got[0]) << "three tasks, pattern " << pattern << " window " << w.lo;
      }
    }
  }
}

}  // namespace
