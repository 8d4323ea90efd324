// Shared by the out-of-core VST tests: a table storage with one entry of a
// chosen depth (so that small transforms already take several passes), swap
// operands in memory files, and the in-memory VST product to compare with.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_swap_transform.h"
#include "multiply/vst/vst_transform.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/swap_test_util.h"
#include "tests/storage/memory_swap.h"

namespace vstswap {

using namespace kzp;

// The 24 entries of a table storage with only (f, m) built, at depth d.
struct DepthTables {
  std::vector<u64_t> entries, tables;
  explicit DepthTables(u32_t f, u32_t m, u32_t d, const VST_Kernels* kernels = nullptr)
      : entries(VST_ENTRY_STORAGE_BYTES / 8 + 8, 0) {
    tables.assign(VST_TableEntry::build_bytes(f, m, d, d) / 8 + 8, 0);
    VST_TableEntry* e = vst_entry(storage(), f, m);
    e->init(vst_prime_set(f, m), d, d);
    e->passes.set(&vst_block_passes());
    e->build((char*)(((uintptr_t)tables.data() + 31) & ~(uintptr_t)31), kernels);
  }
  void* storage() { return (void*)(((uintptr_t)entries.data() + 31) & ~(uintptr_t)31); }
};

using swaptest::Buffer;
using swaptest::file_of;
using swaptest::slice;
using swaptest::words_of;

// The whole product a*b (b empty: a*a) through the in-memory transform of the
// same parameters and tables.
inline std::vector<u32_t> ram_product(void* storage, const NTT_Parameters& p, const std::vector<u32_t>& a,
                                      const std::vector<u32_t>& b) {
  SpawnParallelizer spawn;
  VST_Transform t(storage, p, &spawn, 4);
  std::vector<u64_t> T((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 16);
  void* at = (void*)(((uintptr_t)T.data() + 63) & ~(uintptr_t)63);
  std::vector<u32_t> out(a.size() + (b.empty() ? a.size() : b.size()));
  if (b.empty())
    t.sqr(out.data(), a.data(), a.size(), at);
  else
    t.mul(out.data(), a.data(), a.size(), b.data(), b.size(), at);
  return out;
}

}  // namespace vstswap
