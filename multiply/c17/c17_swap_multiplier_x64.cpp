// The C17 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/c17/c17_swap_multiplier.h"
#include "platform/exceptions.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

namespace {

// The entries of a set reserved through C17 with the tables of (f, m) built;
// anything else is refused before a word is written.
const C17_Entry* built_entries(const LookupTables* tables, u32_t f, u32_t m) {
  const C17_Entry* e = C17_table_entries(tables);
  if (!e[c17_entry_index(f, m)].built()) kz_exception(0, "Lookup table is too small.").fire();
  return e;
}

NTT_Parameters parameters_for(u64_t bits) {
  NTT_Parameters p;
  if (!C17_get_parameters(p, bits)) C17_no_parameters();
  return p;
}

}  // namespace

void C17_SwapEngine::reserve_table(LookupTableSet& set, u64_t bits) {
  static const C17_Multiplier<u64_t> ram;
  ram.reserve_table(set, bits);
}

NTT_Parameters C17_SwapEngine::swap_half(u64_t bits) {
  NTT_Parameters half;
  if (!C17_swap_crt_parameters(half, bits)) C17_no_parameters();
  return half;
}

NTT_Parameters C17_SwapEngine::ram_half(u64_t bits) {
  NTT_Parameters half;
  if (!C17_crt_parameters(half, bits)) C17_no_parameters();
  return half;
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
  return place(C17_global_entries(), bits, memory, min_io, nullptr, tasks);
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory,
                                           upL_t min_io, BasicParallelizer* framework, upL_t tasks) {
  const NTT_Parameters p = parameters_for(bits);
  Swap* t = place(built_entries(tables, p.f, p.m), p, memory, min_io, framework, tasks);
  t->length_bits = bits;
  return t;
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
  return place(built_entries(ctx.tables, half.f, half.m), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical,
               ctx.framework, ctx.tasks);
}

C17_SwapEngine::Ram* C17_SwapEngine::ram(Place<Ram> place, u64_t bits, upL_t tasks) {
  return place(C17_global_entries(), bits, nullptr, tasks);
}

C17_SwapEngine::Ram* C17_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, u64_t bits) {
  const NTT_Parameters p = parameters_for(bits);
  return place(built_entries(ctx.tables, p.f, p.m), p, ctx.framework, ctx.tasks);
}

C17_SwapEngine::Ram* C17_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half) {
  return place(built_entries(ctx.tables, half.f, half.m), half, ctx.framework, ctx.tasks);
}

template class SwapEngineMultiplier<u32_t, C17_SwapEngine>;
template class SwapEngineMultiplier<u64_t, C17_SwapEngine>;

}  // namespace kzp
