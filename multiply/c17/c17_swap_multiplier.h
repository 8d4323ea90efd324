// "C17" over swap files by packed transform rows (vesk only): the swap
// multipliers over the out-of-core transform of c17_swap_transform.h, in
// the shared body of the engines (swap_engine_multiplier.h). They size the
// out-of-core products over the tuning vectors, build the transforms (over
// the global entries for sizes, over a built set's entries to run) and run the
// half-length products through the swap CRT driver.
//
// Where the built entries of a table set stand is the lookup table's
// business, so the engine takes it as a policy:
//
//   struct Entries { static const C17_TableEntry* of(const LookupTables*); };
//
// answering the set's 24 entries in entry order (c17_entry_index). The
// program's policy is C17_SetEntries: the entry storage at the head of the
// set's TABLE_C17 slot. The in-memory side (limit, table reservation, the
// fast paths of small products, and the in-memory transforms the multipliers
// hand out) is C17_Engine's, so both sides read the same slot.
#pragma once
#include "multiply/c17/c17_multiplier.h"
#include "multiply/c17/c17_swap_transform.h"
#include "multiply/swap_engine_multiplier.h"

namespace kzp {

// The entries of the set's C17 row slot, or the program's entries (sizes
// only, no tables) when the set has none.
struct C17_SetEntries {
  static const C17_TableEntry* of(const LookupTables* tables) {
    return (const C17_TableEntry*)C17_Engine::storage(tables);
  }
};

template <class Entries>
struct C17_SwapEngine : C17_Engine {
  using Swap = C17_SwapTransform;

  static void get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
    C17_swap_get_memory(disk, memory, bits, min_io, tasks);
  }
  static void get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
    C17_swap_get_memory_crt(disk, memory, bits, min_io, tasks);
  }
  static NTT_Parameters swap_half(u64_t bits) { return C17_half_parameters(bits); }
  static Swap* swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
    return place(C17_global_entries(), bits, memory, min_io, nullptr, tasks);
  }
  static Swap* swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory, upL_t min_io,
                    BasicParallelizer* framework, upL_t tasks) {
    // Refused before anything is placed, so a heap object never leaks.
    const NTT_Parameters p = C17_parameters(bits);
    const C17_TableEntry* entries = Entries::of(tables);
    check_entry(entries[c17_entry_index((u32_t)p.f, (u32_t)p.m)], p.k);
    Swap* t = place(entries, p, memory, min_io, framework, tasks);
    t->length_bits = bits;
    return t;
  }
  static Swap* swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
    return place(Entries::of(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical, ctx.framework,
                 ctx.tasks);
  }
  static void check_tables(const SwapMulContext&, const Swap& t) { check_entry(*t.entry, t.params.k); }

 private:
  // "Lookup table is too small." for an entry whose tables were not built or
  // do not reach the transform's length.
  static void check_entry(const C17_TableEntry& e, s32_t k) {
    check_table_built(e.prime_blocks != nullptr && k >= 0 && (u32_t)k <= e.kmax);
  }
};

template <typename W, class Entries = C17_SetEntries>
using C17_SwapMultiplier = SwapEngineMultiplier<W, C17_SwapEngine<Entries>>;
using C17_SwapMultiplier32 = C17_SwapMultiplier<u32_t>;
using C17_SwapMultiplier64 = C17_SwapMultiplier<u64_t>;

extern template class SwapEngineMultiplier<u32_t, C17_SwapEngine<C17_SetEntries>>;
extern template class SwapEngineMultiplier<u64_t, C17_SwapEngine<C17_SetEntries>>;

}  // namespace kzp
