// A context for VST products in tests: lookup tables with the VST table built for
// the product length (the registry's own tables hold VST's only where it has a
// row), a framework for several tasks, and a 64-byte aligned scratch of exactly
// the bytes asked for, followed by canary words.
#pragma once
#include <memory>
#include <random>
#include <vector>
#include "multiply/lookup_tables.h"
#include "multiply/vst/vst_multiplier.h"
#include "platform/frameworks.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"
#include "tests/multiply/mul_test_util.h"

namespace vsttest {

using namespace kzp;

constexpr u64_t CANARY = 0x6A09E667F3BCC908ull;

struct ProductContext {
  std::vector<u64_t> area;
  MulContext ctx;
  SpawnParallelizer spawn;
  LookupTableEntry tables;

  ProductContext(u64_t bits, upL_t bytes, upL_t tasks) : area(bytes / 8 + 16, CANARY) {
    LookupTableSet set;
    VST_reserve_table(set, bits);
    set.size = bits;
    LookupTableBuffer::allocate_and_build(tables, set);
    ctx.tables = &tables.tables;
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

using multest::random_words;

template <typename W>
const WordMultiplier<W>& vst() {
  static const VST_Multiplier<W> m;
  return m;
}

}  // namespace vsttest
