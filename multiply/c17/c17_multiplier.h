// "C17": the 48-bit-prime NTT as an in-memory Multiplier for each word size
// (vesk only). No registry row names it; the stress tester and the benchmarks
// reach it by its code.
#pragma once
#include "multiply/c17/c17_transform.h"
#include "multiply/engine_multiplier.h"
#include "multiply/multiplier.h"

namespace kzp {

// The entries of the set's C17 table, or the global entries (sizes only) when
// the set has none.
const C17_Entry* C17_table_entries(const LookupTables* tables);
// The same, refused ("Lookup table is too small.") unless the tables of (f, m)
// were built: a set reserved through C17 for that pair, nothing else.
const C17_Entry* C17_built_entries(const LookupTables* tables, u32_t f, u32_t m);

// What the C17 multipliers add to the shared body. The transforms over a built
// set take the entries of their (f, m) pair, refused ("Lookup table is too
// small.") when that pair's tables were not built.
struct C17_Engine {
  using Ram = C17_Transform;
  static constexpr const char* CODE = "C17";
  static constexpr const char* NAME = "Code 17 Experiment";

  static u64_t limit_bits() { return C17_limit_bits(); }
  static void reserve_table(LookupTableSet& set, u64_t bits);
  static u64_t memory(u64_t bits, upL_t tasks) { return C17_get_memory(bits, tasks); }
  static u64_t memory_crt(u64_t bits, upL_t tasks) { return C17_get_memory_crt(bits, tasks); }
  static NTT_Parameters ram_half(u64_t bits);
  static Ram* ram(Place<Ram> place, u64_t bits, upL_t tasks);
  static Ram* ram(Place<Ram> place, const MulContext& ctx, u64_t bits);
  static Ram* ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half);
};

template <typename W>
using C17_Multiplier = EngineMultiplier<W, C17_Engine>;
using C17_Multiplier32 = C17_Multiplier<u32_t>;
using C17_Multiplier64 = C17_Multiplier<u64_t>;

}  // namespace kzp
