#include "multiply/c17/c17_multiplier.h"
#include "platform/exceptions.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

NTT_Parameters parameters_for(u64_t bits) {
  NTT_Parameters p;
  if (!C17_get_parameters(p, bits)) C17_no_parameters();
  return p;
}

}  // namespace

const C17_Entry* C17_table_entries(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_C17] != nullptr) return (const C17_Entry*)tables->tables[TABLE_C17];
  return C17_global_entries();
}

const C17_Entry* C17_built_entries(const LookupTables* tables, u32_t f, u32_t m) {
  const C17_Entry* e = C17_table_entries(tables);
  check_table_built(e[c17_entry_index(f, m)].built());
  return e;
}

void C17_Engine::reserve_table(LookupTableSet& set, u64_t bits) {
  Multiplier::reserve_own_table<C17_TableSlot>(set, TABLE_C17, bits);
}

NTT_Parameters C17_Engine::ram_half(u64_t bits) {
  NTT_Parameters half;
  if (!C17_crt_parameters(half, bits)) C17_no_parameters();
  return half;
}

C17_Engine::Ram* C17_Engine::ram(Place<Ram> place, u64_t bits, upL_t tasks) {
  return place(C17_global_entries(), bits, nullptr, tasks);
}

C17_Engine::Ram* C17_Engine::ram(Place<Ram> place, const MulContext& ctx, u64_t bits) {
  const NTT_Parameters p = parameters_for(bits);
  return place(C17_built_entries(ctx.tables, p.f, p.m), p, ctx.framework, ctx.tasks);
}

C17_Engine::Ram* C17_Engine::ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half) {
  return place(C17_built_entries(ctx.tables, half.f, half.m), half, ctx.framework, ctx.tasks);
}

template class EngineMultiplier<u32_t, C17_Engine>;
template class EngineMultiplier<u64_t, C17_Engine>;

}  // namespace kzp
