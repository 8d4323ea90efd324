// The N64 multipliers: sizing, transforms, tables and the half-length products.
#include "multiply/ntt64/n64_multiplier.h"
#include <new>
#include "multiply/crt.h"
#include "platform/exceptions.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

namespace {

// The half-length transform of an entry has at least 4 row levels.
bool has_half(const N64_TuningEntry& e) { return (s32_t)e.k - 1 >= (s32_t)n64_row_shift(e.m) + 4; }

}  // namespace

void* N64_table_storage(const LookupTables* tables) {
  if (tables != nullptr && tables->tables[TABLE_N64] != nullptr) return tables->tables[TABLE_N64];
  return N64_global_table_storage();
}

// Entries without a half length are passed over, the same ones the CRT memory
// estimate passes over, so the estimate covers the transform chosen.
bool N64_crt_parameters(NTT_Parameters& p, u64_t bits) {
  for (const N64_TuningVector* v : {&N64_tuning_primary, &N64_tuning_secondary}) {
    for (upL_t i = 0; i < v->count; i++) {
      const N64_TuningEntry& e = v->entries[i];
      const u64_t cap = n64_capacity(e.f, e.m, e.k);
      if (cap >= bits && has_half(e)) {
        p = {e.f, e.m, e.k - 1, cap / 2};
        return true;
      }
    }
  }
  return false;
}

void N64_TableSlot::configure(u64_t bits) {
  configured = bits;
  table.configure(bits);
  header_bytes = table.entry_storage_bytes;
  data_bytes = table.table_bytes;
}

void N64_TableSlot::build(void* header, void* data) const {
  N64_LookupTable copy = table;
  copy.build((char*)header, (char*)data);
}

void N64_reserve_table(LookupTableSet& set, u64_t bits) {
  LookupTable& table = set.get_or_add<N64_TableSlot>(TABLE_N64);
  if (table.configured < bits) table.configure(bits);
}

template <typename W>
upL_t N64_Multiplier<W>::get_memory(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  const u64_t a = N64_get_memory(N64_tuning_secondary, bits, tasks);
  const u64_t b = N64_get_memory(N64_tuning_primary, bits, tasks);
  return memory_size(a > b ? a : b);
}

template <typename W>
BasicTransform* N64_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N64_Transform((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* N64_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  return new (storage) N64_Transform(N64_table_storage(ctx.tables), (u64_t)n << WORD_SHIFT, ctx.framework, ctx.tasks);
}

template <typename W>
upL_t N64_Multiplier<W>::get_memory_crt(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  const u64_t a = N64_get_memory_crt(N64_tuning_secondary, bits, tasks);
  const u64_t b = N64_get_memory_crt(N64_tuning_primary, bits, tasks);
  return memory_size(a > b ? a : b);
}

template <typename W>
void N64_Multiplier<W>::mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
                                upL_t nb) const {
  NTT_Parameters half;
  if (!N64_crt_parameters(half, ((u64_t)na + nb) << WORD_SHIFT)) {
    kz_exception e(std::string(), -4);
    e.action = ACTION_PRINT_THROW;
    e.fire();
    throw e;  // not reached: the action throws
  }
  N64_Transform t(N64_table_storage(ctx.tables), half, ctx.framework, ctx.tasks);
  CRT_mulp(t, out, lo, hi, a, na, b, nb, ctx.scratch);
}

template class N64_Multiplier<u32_t>;
template class N64_Multiplier<u64_t>;

}  // namespace kzp
