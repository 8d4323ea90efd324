// The N32 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt32/n32_multiplier.h"
#include <new>
#include "multiply/crt.h"
#include "multiply/ntt_tuning.h"
#include "platform/exceptions.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

void N32_TableSlot::configure(u64_t bits) {
  configured = bits;
  table.configure(bits);
  header_bytes = table.storage_bytes;
  data_bytes = table.table_bytes;
}

void N32_TableSlot::build(void* header, void* data) const { table.build((N32_TableEntry*)header, (char*)data); }

void* N32_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_N32] != nullptr) return tables->tables[TABLE_N32];
  return N32_global_table_storage();
}

void N32_reserve_table(LookupTableSet& set, u64_t bits) {
  LookupTable& table = set.get_or_add<N32_TableSlot>(TABLE_N32);
  if (table.configured < bits) table.configure(bits);
}

template <typename W>
upL_t N32_Multiplier<W>::get_memory(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  const u64_t a = N32_get_memory(N32_tuning_secondary, bits, tasks);
  const u64_t b = N32_get_memory(N32_tuning_primary, bits, tasks);
  return memory_size(a > b ? a : b);
}

template <typename W>
BasicTransform* N32_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N32_Transform((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* N32_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N32_Transform(N32_table_storage(ctx.tables), (u64_t)n << WORD_SHIFT, ctx.framework, ctx.tasks);
}

template <typename W>
upL_t N32_Multiplier<W>::get_memory_crt(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  const u64_t a = N32_get_memory_crt(N32_tuning_secondary, bits, tasks);
  const u64_t b = N32_get_memory_crt(N32_tuning_primary, bits, tasks);
  return memory_size(a > b ? a : b);
}

template <typename W>
void N32_Multiplier<W>::mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
                                upL_t nb) const {
  NTT_Parameters half;
  if (!N32_crt_parameters(half, ((u64_t)na + nb) << WORD_SHIFT)) ntt_no_parameters();
  N32_Transform t(N32_table_storage(ctx.tables), half, ctx.framework, ctx.tasks);
  if (!t.has_tables()) kz_exception(0, "Lookup table is too small.").fire();
  CRT_mulp(t, out, lo, hi, a, na, b, nb, ctx.scratch);
}

template class N32_Multiplier<u32_t>;
template class N32_Multiplier<u64_t>;

}  // namespace kzp
