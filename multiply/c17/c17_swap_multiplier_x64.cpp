// The C17 swap multipliers: sizes, transforms and the half-length products.
#include "multiply/c17/c17_swap_multiplier.h"
#include <new>
#include "multiply/swap_crt.h"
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

template <typename W>
void C17_SwapMultiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  static const C17_Multiplier<W> ram;
  ram.reserve_table(set, bits);
}

template <typename W>
void C17_SwapMultiplier<W>::get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  C17_swap_get_memory(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks);
}

template <typename W>
void C17_SwapMultiplier<W>::get_memory_crt(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  disk = 0;
  memory = 0;
  C17_swap_get_memory_crt(disk, memory, (u64_t)n << WORD_SHIFT, min_io, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> C17_SwapMultiplier<W>::new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  return std::make_unique<C17_SwapTransform>(C17_global_entries(), (u64_t)n << WORD_SHIFT, memory, min_io, nullptr,
                                             tasks);
}

template <typename W>
ftp_t* C17_SwapMultiplier<W>::make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) C17_SwapTransform(C17_global_entries(), (u64_t)n << WORD_SHIFT, memory, min_io, nullptr, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> C17_SwapMultiplier<W>::new_transform(const LookupTables* tables, upL_t n, u64_t memory,
                                                            upL_t min_io, BasicParallelizer* framework,
                                                            upL_t tasks) const {
  const NTT_Parameters p = parameters_for((u64_t)n << WORD_SHIFT);
  auto t = std::make_unique<C17_SwapTransform>(built_entries(tables, p.f, p.m), p, memory, min_io, framework, tasks);
  t->length_bits = (u64_t)n << WORD_SHIFT;
  return t;
}

template <typename W>
ftp_t* C17_SwapMultiplier<W>::make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory,
                                             upL_t min_io, BasicParallelizer* framework, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  const NTT_Parameters p = parameters_for((u64_t)n << WORD_SHIFT);
  C17_SwapTransform* t =
      new (storage) C17_SwapTransform(built_entries(tables, p.f, p.m), p, memory, min_io, framework, tasks);
  t->length_bits = (u64_t)n << WORD_SHIFT;
  return t;
}

template <typename W>
void C17_SwapMultiplier<W>::mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name,
                                    upL_t L, upL_t lo, upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b,
                                    upL_t nb) const {
  NTT_Parameters half;
  if (!C17_swap_crt_parameters(half, ((u64_t)na + nb) << WORD_SHIFT)) C17_no_parameters();
  C17_SwapTransform t(built_entries(ctx.tables, half.f, half.m), half, ctx.scratch_bytes,
                      ctx.descriptor->min_io_logical, ctx.framework, ctx.tasks);
  CRT_mulp<W>(t, out, *ctx.descriptor, name, L, lo, hi, a, na, b, nb, ctx.scratch, ctx.scratch_bytes, ctx.status);
}

template <typename W>
BasicTransform* C17_SwapMultiplier<W>::make_ram_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) C17_Transform(C17_global_entries(), (u64_t)n << WORD_SHIFT, nullptr, tasks);
}

template <typename W>
BasicTransform* C17_SwapMultiplier<W>::make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  const NTT_Parameters p = parameters_for((u64_t)n << WORD_SHIFT);
  return new (storage) C17_Transform(built_entries(ctx.tables, p.f, p.m), p, ctx.framework, ctx.tasks);
}

template <typename W>
CrtTransform* C17_SwapMultiplier<W>::make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const {
  NTT_Parameters half;
  if (!C17_crt_parameters(half, (u64_t)n << WORD_SHIFT)) C17_no_parameters();
  if (storage == nullptr) return nullptr;
  return new (storage) C17_Transform(built_entries(ctx.tables, half.f, half.m), half, ctx.framework, ctx.tasks);
}

template class C17_SwapMultiplier<u32_t>;
template class C17_SwapMultiplier<u64_t>;

}  // namespace kzp
