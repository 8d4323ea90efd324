// An input stage for transform tests: balanced residues that depend on the
// row's position, the prime and the point, the same on every call.
#pragma once
#include <random>

#include "multiply/c17/c17_table_entry.h"
#include "multiply/input_stage.h"
#include "tests/multiply/c17/packed_block.h"

namespace c17test {

using namespace kzp;

inline s64_t stage_value(u64_t p, u64_t row, u32_t j, u64_t q) {
  std::mt19937_64 r(row * 1000003 + j * 7919 + q);
  const u64_t h = (p + 1) / 2;
  return (s64_t)(r() % (2 * h + 1)) - (s64_t)h;
}

struct ResidueStage : InputStage {
  const C17_TableEntry& e;
  explicit ResidueStage(const C17_TableEntry& e_) : e(e_) {}
  void load(void* destination, u64_t row, void*) const override {
    u64_t* d = (u64_t*)destination;
    for (u32_t j = 0; j < e.prime_count; j++)
      for (u64_t q = 0; q < e.points; q++) d[4 * j * e.padded_vectors + q] = (u64_t)stage_value(prime_of(e, j), row, j, q);
  }
  void reduce(void*, const void*) const override {}
  void unpack(void*, const u32_t*) const override {}
};

}  // namespace c17test
