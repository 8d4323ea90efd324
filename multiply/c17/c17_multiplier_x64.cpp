#include "multiply/c17/c17_multiplier.h"
#include <new>
#include "multiply/crt.h"
#include "platform/exceptions.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

namespace {

// The transform over the context's tables; a set that was not reserved
// through C17 (no C17 table, or the entry not built) is refused before
// anything is written.
const C17_Entry* built_entries(const MulContext& ctx, u32_t f, u32_t m) {
  const C17_Entry* e = C17_table_entries(ctx.tables);
  if (!e[c17_entry_index(f, m)].built()) kz_exception(0, "Lookup table is too small.").fire();
  return e;
}

}  // namespace

const C17_Entry* C17_table_entries(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_C17] != nullptr) return (const C17_Entry*)tables->tables[TABLE_C17];
  return C17_global_entries();
}

template <typename W>
void C17_Multiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  Multiplier::reserve_own_table<C17_TableSlot>(set, TABLE_C17, bits);
}

template <typename W>
upL_t C17_Multiplier<W>::get_memory(upL_t n, upL_t tasks) const {
  return (upL_t)C17_get_memory((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* C17_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) C17_Transform(C17_global_entries(), (u64_t)n << WORD_SHIFT, nullptr, tasks);
}

template <typename W>
BasicTransform* C17_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  NTT_Parameters p;
  if (!C17_get_parameters(p, (u64_t)n << WORD_SHIFT)) C17_no_parameters();
  return new (storage) C17_Transform(built_entries(ctx, p.f, p.m), p, ctx.framework, ctx.tasks);
}

template <typename W>
upL_t C17_Multiplier<W>::get_memory_crt(upL_t n, upL_t tasks) const {
  return (upL_t)C17_get_memory_crt((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
void C17_Multiplier<W>::mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
                                upL_t nb) const {
  NTT_Parameters half;
  if (!C17_crt_parameters(half, ((u64_t)na + nb) << WORD_SHIFT)) C17_no_parameters();
  C17_Transform t(built_entries(ctx, half.f, half.m), half, ctx.framework, ctx.tasks);
  if (ctx.scratch_bytes < CRT_mulp_memory(t)) kz_exception(0, "Buffer is too small.").fire();
  CRT_mulp(t, out, lo, hi, a, na, b, nb, ctx.scratch);
}

template class C17_Multiplier<u32_t>;
template class C17_Multiplier<u64_t>;

}  // namespace kzp
