// Helpers of the 32-bit NTT tests: built lookup tables of a size, a context for
// products with a scratch of exactly the bytes asked for (canary words behind it),
// schoolbook products as the independent reference, and random operands.
#pragma once
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "multiply/lookup_tables.h"
#include "multiply/ntt32/n32_multiplier.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace n32test {

using namespace kzp;

constexpr u64_t CANARY = 0x243F6A8885A308D3ull;

// The N32 tables of a lookup-table set for products of bits bits.
struct Tables {
  LookupTableEntry entry;
  explicit Tables(u64_t bits) {
    LookupTableSet set;
    N32_reserve_table(set, bits);
    LookupTableBuffer::allocate_and_build(entry, set);
  }
  void* storage() const { return entry.tables.tables[TABLE_N32]; }
};

// The built tables of one (f, m) only, at the default depth or a given one (so
// that the 32-bit program builds no more than a test needs, and that shallow
// tables take small transforms through the deep splits).
struct OneEntry {
  N32_LookupTable table;
  std::vector<u64_t> memory;
  void* storage = nullptr;
  OneEntry(u32_t f, u32_t m, s32_t depth = 0) {
    table.configure(0);
    for (auto& row : table.rows)
      for (auto& r : row) r = {0, false};
    table.rows[f][m / 2] = {depth != 0 ? depth : N32_LookupTable::default_depth(m), true};
    table.limit = 1;  // anything but 0: built
    table.get_size();
    memory.resize(table.get_memory() / 8 + 8);
    storage = (void*)(((uintptr_t)memory.data() + 63) & ~(uintptr_t)63);
    table.build_at((char*)storage);
  }
};

// A transform of parameters (f, m, k) over tables of its own, with a scratch of
// two buffers and its call scratch.
struct OwnTransform {
  std::unique_ptr<OneEntry> tables;
  SpawnParallelizer spawn;
  std::unique_ptr<N32_Transform> t;
  std::vector<u64_t> area;
  char* T;
  char* U;
  char* S;
  OwnTransform(u32_t f, u32_t m, u32_t k, u64_t tasks, s32_t depth = 0)
      : tables(std::make_unique<OneEntry>(f, m, depth)) {
    NTT_Parameters p{(s32_t)f, (s32_t)m, (s32_t)k, n32_capacity(f, m, k)};
    t = std::make_unique<N32_Transform>(tables->storage, p, &spawn, tasks);
    area.resize((2 * t->buffer_bytes + t->scratch_bytes) / 8 + 16);
    T = (char*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    U = T + t->buffer_bytes;
    S = U + t->buffer_bytes;
  }
  // Words of the capacity.
  upL_t N() const { return (upL_t)(t->conv_bits / 32); }
};

// Tables shared by the tests of one program run, grown on demand (each size
// once).
inline const Tables& tables_for(u64_t bits) {
  static std::vector<std::unique_ptr<Tables>> made;
  static std::vector<u64_t> sizes;
  for (size_t i = 0; i < made.size(); i++)
    if (sizes[i] >= bits) return *made[i];
  u64_t size = 1;
  while (size < bits) size *= 2;
  made.push_back(std::make_unique<Tables>(size));
  sizes.push_back(size);
  return *made.back();
}

struct ProductContext {
  std::vector<u64_t> area;
  MulContext ctx;
  SpawnParallelizer spawn;

  ProductContext(u64_t bits, upL_t bytes, upL_t tasks) : area(bytes / 8 + 16, CANARY) {
    ctx.tables = &tables_for(bits).entry.tables;
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
  }
  bool tail_intact() const {
    const char* end = static_cast<const char*>(ctx.scratch) + ctx.scratch_bytes;
    const char* first = reinterpret_cast<const char*>(area.data());
    for (const u64_t* w = area.data() + (end - first + 7) / 8; w < area.data() + area.size(); w++)
      if (*w != CANARY) return false;
    return true;
  }
};

template <typename W>
std::vector<W> random_words(std::mt19937_64& rng, size_t n) {
  std::vector<W> v(n);
  for (W& w : v) w = (W)rng();
  return v;
}

// The schoolbook product of 32-bit words.
inline std::vector<u32_t> schoolbook(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  std::vector<u32_t> r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    u64_t carry = 0;
    for (size_t j = 0; j < b.size(); j++) {
      carry += (u64_t)a[i] * b[j] + r[i + j];
      r[i + j] = (u32_t)carry;
      carry >>= 32;
    }
    for (size_t k = i + b.size(); carry != 0 && k < r.size(); k++) {
      carry += r[k];
      r[k] = (u32_t)carry;
      carry >>= 32;
    }
  }
  return r;
}

template <typename W>
const WordMultiplier<W>& n32() {
  static const N32_Multiplier<W> m;
  return m;
}

}  // namespace n32test
