// A built table entry of one (f, m) in its own aligned buffer.
#pragma once
#include <cstdlib>
#include <cstring>
#include "multiply/ntt64/n64_table.h"

namespace n64test {
using namespace kzp;

struct BuiltEntry {
  N64_TableEntry* entry = nullptr;
  char* storage = nullptr;
  u64_t bytes = 0;
  BuiltEntry(u32_t f, u32_t m, s32_t depth) {
    bytes = N64_TableEntry::storage_bytes(f, m, (u32_t)depth);
    storage = (char*)std::aligned_alloc(64, (bytes + 64 + 63) / 64 * 64 + 512);
    entry = (N64_TableEntry*)std::aligned_alloc(64, 384);
    std::memset(entry, 0, sizeof(N64_TableEntry));
    entry->init(n64_prime_set(f, m), depth - 1, depth);
    end = entry->build(storage);
  }
  ~BuiltEntry() {
    std::free(storage);
    std::free(entry);
  }
  BuiltEntry(const BuiltEntry&) = delete;
  char* end = nullptr;
};

}  // namespace n64test
