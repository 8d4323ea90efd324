// The N64 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "platform/exceptions.h"
#include "platform/mul_context.h"

namespace kzp {

void N64_SwapEngine::reserve_table(LookupTableSet& set, u64_t bits) { N64_reserve_table(set, bits); }

void N64_SwapEngine::get_memory(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  N64_swap_get_memory(disk, memory, bits, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory(disk, memory, bits, min_io, tasks, N64_tuning_primary);
}

void N64_SwapEngine::get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, upL_t min_io, upL_t tasks) {
  N64_swap_get_memory_crt(disk, memory, bits, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory_crt(disk, memory, bits, min_io, tasks, N64_tuning_primary);
}

// Entries whose half length is too short for a transform are passed over, as
// the memory estimates pass them over; code -4, no message, past the last.
NTT_Parameters N64_SwapEngine::swap_half(u64_t bits) {
  NTT_Parameters half;
  if (!N64_crt_parameters(half, bits)) {
    kz_exception e(std::string(), -4);
    e.title = "Generic Exception";
    e.action = ACTION_PRINT_THROW;
    e.fire();
    throw e;  // not reached: the action throws
  }
  return half;
}

N64_SwapEngine::Swap* N64_SwapEngine::swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
  return place(bits, memory, min_io, tasks);
}

N64_SwapEngine::Swap* N64_SwapEngine::swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory,
                                           upL_t min_io, BasicParallelizer* framework, upL_t tasks) {
  return place(N64_table_storage(tables), bits, memory, min_io, framework, tasks);
}

N64_SwapEngine::Swap* N64_SwapEngine::swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
  return place(N64_table_storage(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical, ctx.framework,
               ctx.tasks);
}

void N64_SwapEngine::check_tables(const SwapMulContext& ctx, const Swap& t) {
  if (ctx.tables == nullptr || ctx.tables->size < t.length_bits) kz_exception(0, "Lookup table is too small.").fire();
}

N64_SwapEngine::Ram* N64_SwapEngine::ram(Place<Ram> place, u64_t bits, upL_t tasks) { return place(bits, tasks); }

N64_SwapEngine::Ram* N64_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, u64_t bits) {
  return place(N64_table_storage(ctx.tables), bits, ctx.framework, ctx.tasks);
}

N64_SwapEngine::Ram* N64_SwapEngine::ram(Place<Ram> place, const MulContext& ctx, const NTT_Parameters& half) {
  return place(N64_table_storage(ctx.tables), half, ctx.framework, ctx.tasks);
}

template class SwapEngineMultiplier<u32_t, N64_SwapEngine>;
template class SwapEngineMultiplier<u64_t, N64_SwapEngine>;

}  // namespace kzp
