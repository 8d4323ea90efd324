#include "multiply/vst/vst_multiplier.h"
#include <algorithm>
#include <new>
#include "multiply/crt.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/console.h"
#include "platform/lookup_storage.h"
#include "platform/mul_context.h"

namespace kzp {

void* vst_context_storage(const MulContext& ctx) {
  if (ctx.tables != nullptr && ctx.tables->tables[TABLE_VST] != nullptr) return ctx.tables->tables[TABLE_VST];
  return VST_global_table_storage();
}

template <typename W>
upL_t VST_Multiplier<W>::get_memory(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  return memory_size(std::max(VST_get_memory(VST_tuning_secondary, bits, tasks),
                         VST_get_memory(VST_tuning_primary, bits, tasks)));
}

template <typename W>
BasicTransform* VST_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) VST_Transform((u64_t)n << WORD_SHIFT, tasks);
}

template <typename W>
BasicTransform* VST_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  return new (storage) VST_Transform(vst_context_storage(ctx), (u64_t)n << WORD_SHIFT, ctx.framework, ctx.tasks);
}

template <typename W>
upL_t VST_Multiplier<W>::get_memory_crt(upL_t n, upL_t tasks) const {
  const u64_t bits = (u64_t)n << WORD_SHIFT;
  return memory_size(std::max(VST_get_memory_crt(VST_tuning_secondary, bits, tasks),
                         VST_get_memory_crt(VST_tuning_primary, bits, tasks)));
}

template <typename W>
void VST_Multiplier<W>::mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
                                upL_t nb) const {
  NTT_Parameters half;
  if (!VST_crt_parameters(half, ((u64_t)na + nb) << WORD_SHIFT)) ntt_no_parameters();
  VST_Transform t(vst_context_storage(ctx), half, ctx.framework, ctx.tasks);
  CRT_mulp(t, out, lo, hi, a, na, b, nb, ctx.scratch);
}

template class VST_Multiplier<u32_t>;
template class VST_Multiplier<u64_t>;

void VST_print_kernel_label() { Console::println_labelled("VST\t", vst_kernels().name, 'P'); }

}  // namespace kzp
