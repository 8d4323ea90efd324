// A context for HNT products in tests (tests/multiply/product_context.h): the
// lookup tables widened by the HNT multiplier's own reserve_table, or none.
#pragma once
#include "multiply/catalogue.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/product_context.h"

namespace hnttest {

using namespace kzp;

struct HntContext : multest::ProductContext {
  LookupTableEntry& entry = tables;

  HntContext(u64_t bits, upL_t bytes, upL_t tasks, bool reserve = true)
      : multest::ProductContext(reserve ? &HNT_reserve_table : nullptr, bits, bytes, tasks) {}
};

template <typename W>
const WordMultiplier<W>& hnt() {
  if constexpr (sizeof(W) == 4)
    return *get_multiplier_ram32("HNT");
  else
    return *get_multiplier_ram64("HNT");
}

}  // namespace hnttest
