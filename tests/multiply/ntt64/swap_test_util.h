// Shared by the out-of-core N64 tests: table storage with one entry of a chosen
// block depth (so that small transforms already take several passes), swap
// operands in memory files, and the in-memory N64 product to compare with.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/registry.h"
#include "n64_product_util.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/storage/memory_swap.h"

namespace n64swap {

using namespace kzp;

// The 28 entries of a table storage with only (f, m) built, at depth d.
struct DepthTables {
  std::vector<u64_t> area;
  char* storage;
  DepthTables(u32_t f, u32_t m, s32_t d) {
    const u64_t bytes = N64_TableEntry::storage_bytes(f, m, (u32_t)d);
    area.resize((N64_ENTRY_STORAGE_BYTES + bytes) / 8 + 32);
    storage = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    std::memset(storage, 0, 28 * N64_ENTRY_BYTES);
    N64_TableEntry* e = N64_LookupTable::entry(storage, f, m);
    e->init(n64_prime_set(f, m), d - 1, d);
    e->passes.set(n64_block_passes);
    e->build(storage + N64_ENTRY_STORAGE_BYTES);
  }
};

using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

// The window [lo, hi) of a*b through the in-memory N64 multiplier.
template <typename W>
std::vector<W> ram_window(const std::vector<W>& a, const std::vector<W>& b, upL_t lo, upL_t hi) {
  const upL_t L = a.size() + b.size();
  const WordMultiplier<W>& m = n64test::n64<W>();
  n64test::ProductContext t((u64_t)L * 8 * sizeof(W), m.get_memory(L, 2), 2);
  std::vector<W> out(hi - lo);
  m.mul_range(t.ctx, out.data(), lo, hi, a.data(), a.size(), b.data(), b.size());
  return out;
}

}  // namespace n64swap
