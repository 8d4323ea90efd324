/*
 * Works out which (f, m) table entries to enable for a product limit and sizes their tables. It
 * then lays them out: 24 entries first, then the tables of the enabled entries. configure resets
 * the rows and fills them. get_size sums the tables' bytes. build initialises every entry and then
 * builds the enabled ones' tables in (f, m) order. The global storage holds initialised entries
 * only.
 */
#include "multiply/c17/c17_lookup_table.h"
#include <cstring>
#include <mutex>
#include <new>
#include "multiply/c17/c17_tables.h"
#include "platform/errors.h"

namespace kzp {

u64_t C17_LookupTable::configure(u64_t limit) {
  for (auto& fr : rows)
    for (auto& r : fr) r = {0, false};
  limit_bits = limit;
  // A limit of all ones enables every (f, m) that has a prime set. Any other limit enables rows
  // from the two tuning vectors.
  if (limit == ~u64_t(0)) {
    for (u32_t f = 4; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2)
        if (c17_prime_set(f, m) != nullptr) rows[f][m / 2] = {C17_default_depth(m), true};
  } else {
    enable_rows(C17_tuning_A);
    enable_rows(C17_tuning_B);
  }
  return get_size();
}

void C17_LookupTable::enable_rows(const NTT_TuningList& vector) {
  for (upL_t i = 0; i < vector.count; i++) {
    const NTT_TuningEntry& e = vector.entries[i];
    rows[e.f][e.m / 2] = {C17_default_depth(e.m), true};
    // The break comes after the row is enabled, so the first entry reaching limit_bits is
    // included.
    if (vst_capacity(e.f, e.m, e.k) >= limit_bits) break;
  }
}

u64_t C17_LookupTable::get_size() {
  u64_t total = 0;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2)
      if (rows[f][m / 2].enabled) total += C17_depth_table_bytes(f, m, rows[f][m / 2].depth);
  table_bytes = total;
  return total;
}

char* C17_LookupTable::build_at(char* address) const {
  if (limit_bits == 0) return address;
  build(address, address + storage_bytes);
  return address + get_memory();
}

void C17_LookupTable::build(char* storage, char* memory) const {
  if (storage == nullptr) assertion_failure("Invalid Function Parameters:   ", "", "");
  std::memset(storage, 0, (size_t)storage_bytes);
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const Row& r = rows[f][m / 2];
      // A disabled row's entry is still initialised, with depth 0, and is skipped when tables are
      // built.
      const u32_t D = r.enabled ? r.depth : 0;
      new (c17_storage_entry(storage, f, m)) C17_TableEntry();
      c17_storage_entry(storage, f, m)->init(*c17_prime_set(f, m), {D - 1, D});
    }
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      C17_TableEntry* e = c17_storage_entry(storage, f, m);
      // Each build returns the next free address, so the tables sit back to back in the same order
      // get_size counted them.
      if (e->depth_b != 0) memory = e->build(memory);
    }
}

void* C17_global_table_storage() {
  alignas(64) static char storage[C17_ENTRY_STORAGE_BYTES];
  static std::once_flag once;
  // call_once makes concurrent first callers initialise the storage exactly once.
  std::call_once(once, [] {
    C17_LookupTable table;
    table.configure(C17_global_limit);
    std::memset(storage, 0, sizeof storage);
    for (u32_t f = 4; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2) {
        const C17_LookupTable::Row& r = table.rows[f][m / 2];
        const u32_t D = r.enabled ? r.depth : 0;
        new (c17_storage_entry(storage, f, m)) C17_TableEntry();
        c17_storage_entry(storage, f, m)->init(*c17_prime_set(f, m), {D - 1, D});
      }
  });
  return storage;
}

const C17_TableEntry* C17_global_entries() { return (const C17_TableEntry*)C17_global_table_storage(); }

}  // namespace kzp
