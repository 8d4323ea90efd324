// The C17 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/c17/c17_swap_multiplier.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

NTT_Parameters parameters_for(u64_t bits) {
  NTT_Parameters p;
  if (!C17_get_parameters(p, bits)) C17_no_parameters();
  return p;
}

}  // namespace

NTT_Parameters C17_SwapEngine::swap_half(u64_t bits) {
  NTT_Parameters half;
  if (!C17_swap_crt_parameters(half, bits)) C17_no_parameters();
  return half;
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, u64_t bits, u64_t memory, upL_t min_io, upL_t tasks) {
  return place(C17_global_entries(), bits, memory, min_io, nullptr, tasks);
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, const LookupTables* tables, u64_t bits, u64_t memory,
                                           upL_t min_io, BasicParallelizer* framework, upL_t tasks) {
  const NTT_Parameters p = parameters_for(bits);
  Swap* t = place(C17_built_entries(tables, p.f, p.m), p, memory, min_io, framework, tasks);
  t->length_bits = bits;
  return t;
}

C17_SwapEngine::Swap* C17_SwapEngine::swap(Place<Swap> place, const SwapMulContext& ctx, const NTT_Parameters& half) {
  return place(C17_built_entries(ctx.tables, half.f, half.m), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical,
               ctx.framework, ctx.tasks);
}

template class SwapEngineMultiplier<u32_t, C17_SwapEngine>;
template class SwapEngineMultiplier<u64_t, C17_SwapEngine>;

}  // namespace kzp
