/*
 * Builds the FFT multiplier's hooks for both word sizes: the table reservation, the memory count
 * and the transforms built in caller storage.
 */
#include "multiply/fft/x87/x87_multiplier.h"
#include <new>
#include "platform/console/console.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {
namespace x87 {

template <typename W>
void FFT_Multiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  Multiplier::reserve_own_table<FFT_LookupTable>(set, TABLE_FFT, bits);
}

template <typename W>
upL_t FFT_Multiplier<W>::get_memory(upL_t n, upL_t) const {
  // The word count times the word's bits is the product length; for_size picks the covering shape,
  // whose point count P sets the bytes.
  const u64_t bytes = 20 * u64_t(FFT_Parameters::for_size(u64_t(n) * (8 * sizeof(W))).points);
  // Where upL_t is narrower than 64 bits, a count past its range becomes all ones.
  return bytes <= ~upL_t(0) ? upL_t(bytes) : ~upL_t(0);
}

template <typename W>
BasicTransform* FFT_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t) const {
  if (storage == nullptr) return nullptr;
  return new (storage) FFT_Transform(u64_t(n) * (8 * sizeof(W)), nullptr);
}

template <typename W>
BasicTransform* FFT_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  if (storage == nullptr) return nullptr;
  // A context without tables hands the transform a null table.
  const FFT_TwiddleSet* table =
      ctx.tables != nullptr ? static_cast<const FFT_TwiddleSet*>(ctx.tables->tables[TABLE_FFT]) : nullptr;
  FFT_Transform* t = new (storage) FFT_Transform(u64_t(n) * (8 * sizeof(W)), table);
  // The size type is known only once the transform is built, so the table's fitness is checked
  // afterwards.
  check_table_built(FFT_table_serves(table, t->params.size_type));
  return t;
}

// The template bodies live only in this file, so both word sizes are instantiated here.
template class FFT_Multiplier<u32_t>;
template class FFT_Multiplier<u64_t>;

void FFT_print_kernel_label() {
  // 'W' is no colour of the table: the row shows white.
  Console::println_labelled("FFT\t", "f64v0: Default", 'W');
}

}  // namespace x87
}  // namespace kzp
