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
#include "platform/frameworks.h"
#include "tests/multiply/mul_test_util.h"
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

// A 64-byte aligned work buffer of exactly `bytes` bytes.
struct Buffer {
  std::vector<u64_t> area;
  void* data;
  u64_t bytes;
  explicit Buffer(u64_t n) : area(n / 8 + 16), bytes(n) {
    data = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  }
};

// The words at offset `pad` words of a new file of the descriptor.
template <typename W>
std::unique_ptr<SwapFile> file_of(SwapDescriptor& d, const std::vector<W>& words, u64_t pad = 0) {
  auto f = d.make_swapfile(sizeof(W) * (words.size() + pad) + 8);
  if (!words.empty()) f->write(sizeof(W) * pad, sizeof(W) * words.size(), words.data());
  return f;
}

template <typename W>
std::vector<W> words_of(SwapFile& f, u64_t n, u64_t offset = 0) {
  std::vector<W> w(n);
  if (n != 0) f.read(offset, sizeof(W) * n, w.data());
  return w;
}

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

template <typename W>
std::vector<W> slice(const std::vector<W>& v, upL_t lo, upL_t hi) {
  return std::vector<W>(v.begin() + lo, v.begin() + hi);
}

}  // namespace vstswap
