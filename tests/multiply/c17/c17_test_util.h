// Shared by the 48-bit NTT tests: one row of a lookup table built on its own,
// a transform over it with its work area, and products run through the
// transform's parts.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "multiply/c17/c17_lookup_table.h"
#include "multiply/c17/c17_transform.h"
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "tests/multiply/mul_test_util.h"

namespace c17test {

using namespace kzp;

// p rounded up to the next 64-byte boundary.
inline void* at_64_bytes(void* p) {
  char* c = (char*)p;
  return c + ((64 - ((uintptr_t)c & 63)) & 63);
}

// One (f, m) row of a lookup table built on its own, as the component
// benchmark builds it: every entry described, the tables of that row only.
struct RowTables {
  C17_LookupTable table;
  std::vector<u64_t> memory;
  char* storage;
  RowTables(u32_t f, u32_t m) {
    table.limit_bits = 1;
    table.rows[f][m / 2] = {C17_default_depth(m), true};
    table.get_size();
    memory.resize(table.get_memory() / 8 + 16);
    storage = (char*)at_64_bytes(memory.data());
    EXPECT_EQ(table.build_at(storage), storage + table.get_memory());
  }
};

// A transform of (f, m, k) over its own row of tables, framework and work
// area (two buffers, then the scratch).
struct Rig {
  RowTables tables;
  SpawnParallelizer spawn;
  std::unique_ptr<C17_Transform> t;
  std::vector<u64_t> area;
  char* A = nullptr;
  char* B = nullptr;
  char* scratch = nullptr;

  Rig(u32_t f, u32_t m, u32_t k, u64_t tasks = 1) : tables(f, m) {
    t = std::make_unique<C17_Transform>(tables.storage,
                                        NTT_Parameters{(s32_t)f, (s32_t)m, (s32_t)k, vst_capacity(f, m, k)},
                                        tasks > 1 ? &spawn : nullptr, tasks);
    area.resize((2 * t->buffer_bytes + t->scratch_bytes) / 8 + 16);
    A = (char*)at_64_bytes(area.data());
    B = A + t->buffer_bytes;
    scratch = B + t->buffer_bytes;
  }
  // The linear product of a and b (32-bit words) through forward and inverse.
  std::vector<u32_t> mul(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
    std::vector<u32_t> out(a.size() + b.size());
    t->forward(B, b.data(), b.size(), scratch);
    t->forward(A, a.data(), a.size(), scratch);
    t->inverse_fmul(A, B, out.data(), 0, out.size(), scratch);
    return out;
  }
  std::vector<u32_t> sqr(const std::vector<u32_t>& a) {
    std::vector<u32_t> out(2 * a.size());
    t->forward(A, a.data(), a.size(), scratch);
    t->inverse_fsqr(A, out.data(), 0, out.size(), scratch);
    return out;
  }
  u64_t words() const { return t->capacity_bits / 32; }
};

// a*b reduced modulo W^N - 1 (sign +1) or W^N + 1 (sign -1), W = 2^32, as N
// words and a top flag (the value W^N of the negacyclic residue).
inline std::vector<u32_t> fold(const std::vector<u32_t>& prod, u64_t N, int sign, u32_t& flag) {
  std::vector<s64_t> acc(N + 1, 0);
  for (u64_t i = 0; i < prod.size(); i++) {
    const u64_t q = i / N, r = i % N;
    acc[r] += (sign < 0 && (q & 1)) ? -(s64_t)prod[i] : (s64_t)prod[i];
  }
  // Normalise: carries out of the top come back at word 0 with the sign.
  std::vector<u32_t> out(N);
  for (int round = 0; round < 8; round++) {
    s64_t carry = 0;
    for (u64_t i = 0; i < N; i++) {
      const s64_t s = acc[i] + carry;
      acc[i] = s & 0xffffffff;
      carry = s >> 32;
    }
    if (carry == 0) break;
    acc[0] += sign * carry;
  }
  flag = 0;
  bool all_zero = true, all_ones = true;
  for (u64_t i = 0; i < N; i++) {
    out[i] = (u32_t)acc[i];
    all_zero &= out[i] == 0;
    all_ones &= out[i] == 0xffffffffu;
  }
  (void)all_zero;
  (void)all_ones;
  return out;
}

}  // namespace c17test
