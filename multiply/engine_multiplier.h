// One body for the in-memory multipliers of the NTT engines (N32, N64, VST,
// C17): the sizes, the transforms and the half-length products over the CRT
// driver; swap_engine_multiplier.h is its twin for operands in swap files. An
// engine gives only what differs, as a traits type E:
//
//   using Ram                             its in-memory CrtTransform
//   static constexpr const char* CODE, NAME
//   static u64_t limit_bits()
//   static void reserve_table(set, bits)
//   static u64_t memory(bits, tasks), memory_crt(bits, tasks)  work-area bytes
//   static NTT_Parameters ram_half(bits)  the half length of a product of bits
//                                         bits (code -4 past the last entry)
//   static Ram* ram(Place<Ram>, bits, tasks)       tables of the program: sizes only
//   static Ram* ram(Place<Ram>, ctx, bits)
//   static Ram* ram(Place<Ram>, ctx, half)
//
// A Place builds the transform in the caller's storage, or on the heap when it
// has none. SlotEngine gives all but CODE and NAME to an engine whose tables
// live in one slot of a set and whose sizes come from two tuning lists.
#pragma once
#include <algorithm>
#include <new>
#include <utility>
#include "multiply/crt.h"
#include "multiply/multiplier.h"
#include "multiply/ntt_parameters.h"
#include "multiply/ntt_tuning.h"
#include "multiply/mul_context.h"

namespace kzp {

template <class T>
struct Place {
  void* storage;  // nullptr: on the heap

  template <class... A>
  T* operator()(A&&... a) const {
    if (storage == nullptr) return new T(std::forward<A>(a)...);
    return new (storage) T(std::forward<A>(a)...);
  }
};

// The three ram forms of an engine whose transform T is built from a table
// storage, as storage(tables) finds it in a set (the program's global storage,
// sizes only, when the set has none): T(bits, tasks), T(storage, bits,
// framework, tasks) and T(storage, parameters, framework, tasks).
template <class T, void* (*storage)(const LookupTables*)>
struct TableTransforms {
  using Ram = T;
  static T* ram(Place<T> place, u64_t bits, upL_t tasks) { return place(bits, tasks); }
  static T* ram(Place<T> place, const MulContext& ctx, u64_t bits) {
    return place(storage(ctx.tables), bits, ctx.framework, ctx.tasks);
  }
  static T* ram(Place<T> place, const MulContext& ctx, const NTT_Parameters& half) {
    return place(storage(ctx.tables), half, ctx.framework, ctx.tasks);
  }
};

// The table storage of an engine in a set: its slot, or the program's global
// storage (sizes only) when there is no set or the slot is empty, so that the
// operations can still report that the tables are too small.
template <LookupTableSlot slot, void* (*global)()>
void* slot_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[slot] != nullptr) return tables->tables[slot];
  return global();
}

// The sizes of an engine with a primary and a secondary tuning list: the larger
// of the two lists' estimates (list_memory, list_memory_crt), and the half length
// of a CRT product by crt_parameters (code -4 past the last entry).
using ListMemory = u64_t (*)(const NTT_TuningList&, u64_t bits, u64_t tasks);
template <const NTT_TuningList* primary, const NTT_TuningList* secondary, ListMemory list_memory,
          ListMemory list_memory_crt, bool (*crt_parameters)(NTT_Parameters&, u64_t)>
struct TwoListSizes {
  static u64_t memory(u64_t bits, upL_t tasks) {
    return std::max(list_memory(*secondary, bits, tasks), list_memory(*primary, bits, tasks));
  }
  static u64_t memory_crt(u64_t bits, upL_t tasks) {
    return std::max(list_memory_crt(*secondary, bits, tasks), list_memory_crt(*primary, bits, tasks));
  }
  static NTT_Parameters ram_half(u64_t bits) {
    NTT_Parameters half;
    if (!crt_parameters(half, bits)) ntt_no_parameters();
    return half;
  }
};

// The traits of an engine whose transform T keeps its tables in one slot of a
// set, as the LookupTable Table, with the program's global storage global()
// (sizes only), whose products reach limit bits and whose sizes are Sizes (a
// TwoListSizes): the ram forms, the sizes, the limit and the reservation of
// the table (created in its slot when the set has none, and only grown). The
// engine adds its CODE and NAME.
template <class T, class Table, LookupTableSlot slot, void* (*global)(), u64_t limit, class Sizes>
struct SlotEngine : TableTransforms<T, slot_storage<slot, global>>, Sizes {
  static constexpr void* (*storage)(const LookupTables*) = slot_storage<slot, global>;

  static u64_t limit_bits() { return limit; }
  static void reserve_table(LookupTableSet& set, u64_t bits) { Multiplier::reserve_own_table<Table>(set, slot, bits); }
};

template <typename W, class E>
class EngineMultiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;
  using Ram = typename E::Ram;

  EngineMultiplier() : WordMultiplier<W>(E::limit_bits(), E::CODE, E::NAME) {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { E::reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override {
    return memory_size(E::memory((u64_t)n << WORD_SHIFT, tasks));
  }
  upL_t get_memory_crt(upL_t n, upL_t tasks) const override {
    return memory_size(E::memory_crt((u64_t)n << WORD_SHIFT, tasks));
  }
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override {
    if (storage == nullptr) return nullptr;
    return E::ram(Place<Ram>{storage}, (u64_t)n << WORD_SHIFT, tasks);
  }
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override {
    if (storage == nullptr) return nullptr;
    return E::ram(Place<Ram>{storage}, ctx, (u64_t)n << WORD_SHIFT);
  }
  void mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
               upL_t nb) const override {
    const NTT_Parameters half = E::ram_half(((u64_t)na + nb) << WORD_SHIFT);
    alignas(64) unsigned char storage[sizeof(Ram)];
    checked_crt_mulp(ctx, *E::ram(Place<Ram>{storage}, ctx, half), out, lo, hi, a, na, b, nb);
  }
};

}  // namespace kzp
