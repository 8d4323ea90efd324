// The VST swap multipliers: sizes, transforms and the half-length products.
#include "multiply/vst/vst_swap_multiplier.h"
#include "multiply/vst/vst_multiplier.h"
#include "platform/exceptions.h"
#include "platform/mul_context.h"

namespace kzp {

void* vst_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_VST] != nullptr) return tables->tables[TABLE_VST];
  return VST_global_table_storage();
}

void VST_SwapEngine::get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  VST_swap_get_memory(disk, memory, bits, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory(disk, memory, bits, min_io, tasks, VST_tuning_primary);
}

void VST_SwapEngine::get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  VST_swap_get_memory_crt(disk, memory, bits, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory_crt(disk, memory, bits, min_io, tasks, VST_tuning_primary);
}

// The first entry whose half length still makes a transform, the entry the
// CRT memory estimate sized; code -4 past the last.
NTT_Parameters VST_SwapEngine::swap_half(u64_t bits) {
  NTT_Parameters half;
  if (!VST_crt_parameters(half, bits)) ntt_no_parameters();
  return half;
}

VST_SwapEngine::Swap* VST_SwapEngine::swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
  return place(bits, memory, min_io, tasks);
}

VST_SwapEngine::Swap* VST_SwapEngine::swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory,
                                           upL_t min_io, BasicParallelizer* framework, upL_t tasks) {
  return place(vst_table_storage(tables), bits, memory, min_io, framework, tasks);
}

VST_SwapEngine::Swap* VST_SwapEngine::swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
  return place(vst_table_storage(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical, ctx.framework,
               ctx.tasks);
}

void VST_SwapEngine::check_tables(const SwapMulContext& ctx, const Swap& t) {
  if (ctx.tables == nullptr || ctx.tables->size < t.length_bits) kz_exception(0, "Lookup table is too small.").fire();
}

VST_SwapEngine::Ram* VST_SwapEngine::ram(Place<Ram> place, u64_t bits, upL_t tasks) { return place(bits, tasks); }

VST_SwapEngine::Ram* VST_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, u64_t bits) {
  return place(vst_context_storage(ctx), bits, ctx.framework, ctx.tasks);
}

VST_SwapEngine::Ram* VST_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half) {
  return place(vst_context_storage(ctx), half, ctx.framework, ctx.tasks);
}

template class SwapEngineMultiplier<u32_t, VST_SwapEngine>;
template class SwapEngineMultiplier<u64_t, VST_SwapEngine>;

}  // namespace kzp
