/*
 * Adapts the hybrid NTT to the word-multiplier interface for 32- and 64-bit words. A length of n
 * words becomes n times the word size in bits before an HNT_Transform is sized or built.
 * Transforms are placement-constructed in caller storage. When the point products run in mode 1,
 * the context-taking form raises unless the context's FFT table was first widened by
 * HNT_reserve_table for the same product size.
 */
#include "multiply/hnt/hnt_multiplier.h"
#include <new>
#include "multiply/fft/fft_twiddles.h"
#include "multiply/fft/x87/x87_twiddles.h"
#include "multiply/hnt/hnt_fft_product.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"

namespace kzp {

void HNT_reserve_table(LookupTableSet& set, u64_t bits) {
  // M is the largest point size, 32n bits, of any row a product of up to bits bits may use; the
  // table is widened to exactly that.
  const u64_t M = HNT_max_point_bits(bits);
#if defined(TARNEX_X64)
  static_cast<FFT_LookupTable&>(set.get_or_add<FFT_LookupTable>(TABLE_FFT)).widen_exact(M);
#else
  static_cast<x87::FFT_LookupTable&>(set.get_or_add<x87::FFT_LookupTable>(TABLE_FFT)).widen_exact(M);
#endif
}

template <typename W>
upL_t HNT_Multiplier<W>::get_memory(upL_t n, upL_t tasks) const {
  return memory_size(HNT_transform_memory(u64_t(n) * WORD_BITS, tasks));
}

template <typename W>
BasicTransform* HNT_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  return new (storage) HNT_Transform(u64_t(n) * WORD_BITS, tasks);
}

template <typename W>
BasicTransform* HNT_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  HNT_Transform* t = new (storage) HNT_Transform(u64_t(n) * WORD_BITS, ctx.tasks, ctx.tables, ctx.framework);
  // The set's size alone does not say that its FFT table was widened for these
  // points (a set built for other algorithms may stop short of them).
  if (t->ctx.pointwise.mode == 1 && !HNT_fft_tables_serve(t->ctx.pointwise))
    kz_exception(0, "Lookup table is too small.").fire();
  return t;
}

// Both explicit instantiations are needed because the template's member definitions live only
// here.
template class HNT_Multiplier<u32_t>;
template class HNT_Multiplier<u64_t>;

void HNT_print_kernel_label() {
#if defined(TARNEX_X64)
  Console::println_labelled("HNT\t", "w256: x64 AVX2 ~ Vesk", 'P');
#else
  Console::println_labelled("HNT\t", "w64: Default ~ Corvo", 'w');
#endif
}

}  // namespace kzp
