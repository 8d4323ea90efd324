// The lookup table of the per-prime-row 48-bit NTT: which of the 24 table
// entries (f, m) products up to a length need, at which depth, and their
// layout in one block of memory.
//
// Built memory:
//   | entry storage: 24 C17_TableEntry, (f - 4)*4 + m/2 | tables of every enabled entry, in that order |
// The storage is rounded up to 64 bytes so that the first entry's tables start
// on the grid the kernels read fastest. Every enabled row has the depth
// C17_default_depth(m) (8) whatever its k: the levels of a longer transform
// come from the root-power tables.
#pragma once
#include <memory>
#include "multiply/c17/c17_table_entry.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/lookup_tables.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "platform/types.h"

namespace kzp {

// Bytes of the 24 entries at the head of a built table.
constexpr u64_t C17_ENTRY_STORAGE_BYTES = (24 * sizeof(C17_TableEntry) + 63) / 64 * 64;

// The entry of (f, m) in an entry storage.
inline C17_TableEntry* c17_storage_entry(void* storage, u32_t f, u32_t m) {
  return (C17_TableEntry*)storage + ((f - 4) * 4 + m / 2);
}
inline const C17_TableEntry* c17_storage_entry(const void* storage, u32_t f, u32_t m) {
  return (const C17_TableEntry*)storage + ((f - 4) * 4 + m / 2);
}

class C17_LookupTable {
 public:
  // The product length in bits the enabled rows cover; all ones: every row;
  // 0: nothing configured (no memory, nothing built).
  u64_t limit_bits = 0;
  u64_t storage_bytes = C17_ENTRY_STORAGE_BYTES;
  u64_t table_bytes = 0;
  struct Row {
    u32_t depth;
    bool enabled;
  } rows[10][4] = {};

  // Rows from scratch for the limit; answers the table bytes. A smaller limit
  // than before disables rows: only the multipliers' reservation guarantees
  // growth.
  u64_t configure(u64_t limit);
  // Enables the rows of the vector's entries up to the first whose capacity
  // reaches limit_bits, that one included.
  void enable_rows(const NTT_TuningList& vector);
  u64_t get_size();
  u64_t get_memory() const { return limit_bits == 0 ? 0 : storage_bytes + table_bytes; }
  // Builds at address (32-byte aligned) and answers the address after the table.
  char* build_at(char* address) const;
  // The 24 entries at storage (their depths from the rows, 0 for a row not
  // enabled) and the tables of the enabled ones from memory on.
  void build(char* storage, char* memory) const;
};

// The member of a lookup-table set. A fresh set describes each vector's
// first entry, (6, 1), but reserves nothing until it is configured for a size.
using C17_TableSlot = TableSlot<C17_LookupTable, true>;

// The program's entry storage, whose entries C17_global_entries()
// answers: never built; transforms over it give parameters and memory sizes
// only.
void* C17_global_table_storage();

}  // namespace kzp
