// A context for an engine's products in tests: lookup tables with the engine's
// table built for the product length by its reserve function (the registry's own
// tables hold an engine's only where it has a row), a framework for several
// tasks, and a 64-byte aligned scratch of exactly the bytes asked for, followed
// by canary words.
#pragma once
#include <cstdint>
#include <vector>
#include "multiply/lookup_tables.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace multest {

using namespace kzp;

struct ProductContext {
  static constexpr u64_t CANARY = 0x6A09E667F3BCC908ull;

  std::vector<u64_t> area;
  MulContext ctx;
  SpawnParallelizer spawn;
  LookupTableEntry tables;

  // Tables for products of bits bits (none when reserve is null), scratch of
  // bytes bytes, tasks task slots.
  ProductContext(void (*reserve)(LookupTableSet&, u64_t), u64_t bits, upL_t bytes, upL_t tasks)
      : area(bytes / 8 + 16, CANARY) {
    LookupTableSet set;
    if (reserve != nullptr) reserve(set, bits);
    set.size = bits;
    LookupTableBuffer::allocate_and_build(tables, set);
    tables.tables.size = bits;
    ctx.tables = &tables.tables;
    ctx.framework = &spawn;
    ctx.tasks = tasks;
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
  }
  // True while nothing past the lent scratch was written.
  bool tail_intact() const {
    const char* end = static_cast<const char*>(ctx.scratch) + ctx.scratch_bytes;
    const char* first = reinterpret_cast<const char*>(area.data());
    for (const u64_t* w = area.data() + (end - first + 7) / 8; w < area.data() + area.size(); w++)
      if (*w != CANARY) return false;
    return true;
  }
};

// The context of one engine, by the engine's reserve function.
template <void (*reserve)(LookupTableSet&, u64_t)>
struct EngineContext : ProductContext {
  EngineContext(u64_t bits, upL_t bytes, upL_t tasks) : ProductContext(reserve, bits, bytes, tasks) {}
};

}  // namespace multest
