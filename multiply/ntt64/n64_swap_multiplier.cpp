// The N64 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/ntt64/n64_swap_multiplier.h"
#include <new>
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/swap_crt.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Code -4, no message, printed and thrown: no entry serves the length.
[[noreturn]] void no_parameters() {
  kz_exception e(std::string(), -4);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

// The half-length parameters of a product of bits bits. Entries whose half
// length is too short for a transform are passed over, as the memory
// estimates pass them over.
NTT_Parameters half_parameters(u64_t bits) {
  NTT_Parameters half;
  if (!N64_crt_parameters(half, bits)) no_parameters();
  return half;
}

}  // namespace

template <typename W>
void N64_SwapMultiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  N64_reserve_table(set, bits);
}

template <typename W>
void N64_SwapMultiplier<W>::get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  N64_swap_get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, N64_tuning_primary);
}

template <typename W>
void N64_SwapMultiplier<W>::get_memory_crt(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  N64_swap_get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, N64_tuning_secondary);
  N64_swap_get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks, N64_tuning_primary);
}

template <typename W>
std::unique_ptr<ftp_t> N64_SwapMultiplier<W>::new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  return std::make_unique<N64_SwapTransform>((u64_t)n << WORD_SHIFT, memory, min_io, tasks);
}

template <typename W>
ftp_t* N64_SwapMultiplier<W>::make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N64_SwapTransform((u64_t)n << WORD_SHIFT, memory, min_io, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> N64_SwapMultiplier<W>::new_transform(const LookupTables* tables, upL_t n, u64_t memory,
                                                            upL_t min_io, BasicParallelizer* framework,
                                                            upL_t tasks) const {
  return std::make_unique<N64_SwapTransform>(N64_table_storage(tables), (u64_t)n << WORD_SHIFT, memory, min_io,
                                             framework, tasks);
}

template <typename W>
ftp_t* N64_SwapMultiplier<W>::make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory,
                                             upL_t min_io, BasicParallelizer* framework, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage)
      N64_SwapTransform(N64_table_storage(tables), (u64_t)n << WORD_SHIFT, memory, min_io, framework, tasks);
}

template <typename W>
void N64_SwapMultiplier<W>::mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name,
                                    upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b,
                                    upL_t nb) const {
  const NTT_Parameters half = half_parameters(((u64_t)na + nb) << WORD_SHIFT);
  N64_SwapTransform t(N64_table_storage(ctx.tables), half, ctx.scratch_bytes, ctx.descriptor->min_io_logical,
                      ctx.framework, ctx.tasks);
  if (ctx.tables == nullptr || ctx.tables->size < t.length_bits) kz_exception(0, "Lookup table is too small.").fire();
  CRT_mulp<W>(t, out, *ctx.descriptor, name, L, lo, hi, a, na, b, nb, ctx.scratch, ctx.scratch_bytes, ctx.status);
}

template <typename W>
BasicTransform* N64_SwapMultiplier<W>::make_ram_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N64_Transform((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* N64_SwapMultiplier<W>::make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N64_Transform(N64_table_storage(ctx.tables), (u64_t)n << WORD_SHIFT, ctx.framework, ctx.tasks);
}

template <typename W>
CrtTransform* N64_SwapMultiplier<W>::make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const {
  const NTT_Parameters half = half_parameters((u64_t)n << WORD_SHIFT);
  if (storage == nullptr) return nullptr;
  return new (storage) N64_Transform(N64_table_storage(ctx.tables), half, ctx.framework, ctx.tasks);
}

template class N64_SwapMultiplier<u32_t>;
template class N64_SwapMultiplier<u64_t>;

}  // namespace kzp
