// The VST lookup table: which of the 24 entries (f, m) a computation needs, at
// which depth, and their layout in one block of memory; and the two tuning
// vectors that turn a product size in bits into the transform parameters
// (f, m, k), capacity (f-1)*48*m*2^(k-1) bits.
//
// Built memory: [24 entries of VST_ENTRY_BYTES (the entry storage)][the tables of
// every enabled entry, in (f, m) order]. Every enabled row has the depth 8
// whatever its k: the levels of a transform beyond it come from the root-power
// tables.
#pragma once
#include <memory>
#include "multiply/lookup_tables.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace kzp {

// NTT_TuningEntry, NTT_TuningList, vst_capacity and the search
// VST_get_parameters are shared with C17 (multiply/ntt_tuning.h).
// Constant-initialised, so usable during the static initialisation of others.
extern const NTT_TuningList VST_tuning_primary;    // 136 entries (corvo: 99)
extern const NTT_TuningList VST_tuning_secondary;  // 302 entries (corvo: 312)

// The largest VST product: the capacity of the secondary vector's last entry,
// (6, 5, 39), 75*2^42 bits.
constexpr u64_t VST_LIMIT_BITS = 329853488332800ull;

// The parameter choice: the primary vector when it is not empty and covers bits,
// else the secondary one, else code -4 (printed and thrown).
NTT_Parameters vst_choose_parameters(u64_t bits);

class VST_LookupTable {
 public:
  u64_t limit = 0;
  u64_t storage_bytes = VST_ENTRY_STORAGE_BYTES;
  u64_t table_bytes = 0;
  struct Row {
    u32_t depth;
    u8_t enabled;
  } rows[10][4] = {};

  void configure(u64_t bits);
  void enable_rows(const NTT_TuningList& vector);
  void get_size();
  u64_t get_memory() const { return limit == 0 ? 0 : storage_bytes + table_bytes; }
  // Builds at address (32-byte aligned) and returns the address after the table.
  char* build_at(char* address) const;
  // Fills the entry storage and builds the enabled entries from cursor, with the
  // kernel set `with` (the program's when null).
  void build(char* storage, char* cursor, const VST_Kernels* with = nullptr) const;

  // The default depth of an entry with length factor m (8 for every m).
  static u32_t default_depth(u32_t m);
  // Bytes of the tables of (f, m) at depth d.
  static u64_t row_bytes(u32_t f, u32_t m, u32_t d);
};

// The VST member of a lookup-table set.
using VST_TableSlot = TableSlot<VST_LookupTable, true>;

// The global entry storage: every row of both vectors described at depth 8 and
// never built; transforms over it give sizes and memory estimates only.
void* VST_global_table_storage();

}  // namespace kzp
