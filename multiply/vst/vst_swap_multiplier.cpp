// The VST swap multipliers: sizes, transforms and the half-length products.
#include "multiply/vst/vst_swap_multiplier.h"
#include <new>
#include "multiply/swap_crt.h"
#include "multiply/vst/vst_multiplier.h"
#include "platform/exceptions.h"
#include "platform/mul_context.h"

namespace kzp {

namespace {

// The half-length parameters of a product of bits bits: the first entry whose
// half length still makes a transform, the entry the CRT memory estimate
// sized; code -4 past the last.
NTT_Parameters half_parameters(u64_t bits) {
  NTT_Parameters half;
  if (!VST_crt_parameters(half, bits)) ntt_no_parameters();
  return half;
}

}  // namespace

void* vst_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_VST] != nullptr) return tables->tables[TABLE_VST];
  return VST_global_table_storage();
}

template <typename W>
void VST_SwapMultiplier<W>::get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  VST_swap_get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, VST_tuning_primary);
}

template <typename W>
void VST_SwapMultiplier<W>::get_memory_crt(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  VST_swap_get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, VST_tuning_secondary);
  VST_swap_get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, VST_tuning_primary);
}

template <typename W>
std::unique_ptr<ftp_t> VST_SwapMultiplier<W>::new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  return std::make_unique<VST_SwapTransform>((u64_t)n << WORD_SHIFT, memory, min_io, tasks);
}

template <typename W>
ftp_t* VST_SwapMultiplier<W>::make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) VST_SwapTransform((u64_t)n << WORD_SHIFT, memory, min_io, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> VST_SwapMultiplier<W>::new_transform(const LookupTables* tables, upL_t n, u64_t memory,
                                                            upL_t min_io, BasicParallelizer* framework,
                                                            upL_t tasks) const {
  return std::make_unique<VST_SwapTransform>(vst_table_storage(tables), (u64_t)n << WORD_SHIFT, memory, min_io,
                                             framework, tasks);
}

template <typename W>
ftp_t* VST_SwapMultiplier<W>::make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory,
                                             upL_t min_io, BasicParallelizer* framework, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage)
      VST_SwapTransform(vst_table_storage(tables), (u64_t)n << WORD_SHIFT, memory, min_io, framework, tasks);
}

template <typename W>
void VST_SwapMultiplier<W>::mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name,
                                    upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b,
                                    upL_t nb) const {
  const NTT_Parameters half = half_parameters(((u64_t)na + nb) << WORD_SHIFT);
  VST_SwapTransform t(vst_table_storage(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical,
                      ctx.framework, ctx.tasks);
  if (ctx.tables == nullptr || ctx.tables->size < t.length_bits) kz_exception(0, "Lookup table is too small.").fire();
  CRT_mulp<W>(t, out, *ctx.descriptor, name, L, lo, hi, a, na, b, nb, ctx.scratch, ctx.scratch_bytes, ctx.status);
}

template <typename W>
BasicTransform* VST_SwapMultiplier<W>::make_ram_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) VST_Transform((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* VST_SwapMultiplier<W>::make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  return new (storage) VST_Transform(vst_context_storage(ctx), (u64_t)n << WORD_SHIFT, ctx.framework, ctx.tasks);
}

template <typename W>
CrtTransform* VST_SwapMultiplier<W>::make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const {
  const NTT_Parameters half = half_parameters((u64_t)n << WORD_SHIFT);
  if (storage == nullptr) return nullptr;
  return new (storage) VST_Transform(vst_context_storage(ctx), half, ctx.framework, ctx.tasks);
}

template class VST_SwapMultiplier<u32_t>;
template class VST_SwapMultiplier<u64_t>;

}  // namespace kzp
