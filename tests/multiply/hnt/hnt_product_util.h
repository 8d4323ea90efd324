// A context for HNT products in tests: lookup tables widened by the HNT
// multiplier's own reserve_table and built, a framework for several tasks, and
// a 64-byte aligned scratch of exactly the bytes asked for, canaries after it.
#pragma once
#include <cstring>
#include <vector>
#include "multiply/catalogue.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/lookup_tables.h"
#include "platform/frameworks.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"
#include "tests/multiply/mul_test_util.h"

namespace hnttest {

using namespace kzp;

constexpr u64_t CANARY = 0x243F6A8885A308D3ull;

struct HntContext {
  LookupTableEntry entry;
  std::vector<u64_t> area;
  MulContext ctx;
  SpawnParallelizer spawn;

  // Tables for products of bits bits (none when reserve is false), scratch of
  // bytes bytes, tasks task slots.
  HntContext(u64_t bits, upL_t bytes, upL_t tasks, bool reserve = true) : area(bytes / 8 + 16, CANARY) {
    LookupTableSet set;
    set.size = bits;
    if (reserve) HNT_reserve_table(set, bits);
    LookupTableBuffer::allocate_and_build(entry, set);
    entry.tables.size = bits;
    ctx.tables = &entry.tables;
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
const WordMultiplier<W>& hnt() {
  if constexpr (sizeof(W) == 4)
    return *get_multiplier_ram32("HNT");
  else
    return *get_multiplier_ram64("HNT");
}

}  // namespace hnttest
