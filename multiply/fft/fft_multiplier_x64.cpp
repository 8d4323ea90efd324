// The FFT multipliers: sizing, transforms and tables.
#include "multiply/fft/fft_multiplier.h"
#include <new>
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

// The first size-table row that holds bits. Sizes up to row 0's capacity take row 0; larger ones
// go through for_size, which raises code -4 past the last row.
FFT_Parameters shape_for(u64_t bits) {
  if (bits <= FFT_SizeTable[0].capacity) return FFT_Parameters::from_row(FFT_SizeTable, 0);
  return FFT_Parameters::for_size(bits);
}

}  // namespace

template <typename W>
void FFT_Multiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  Multiplier::reserve_own_table<FFT_LookupTable>(set, TABLE_FFT, bits);
}

template <typename W>
upL_t FFT_Multiplier<W>::get_memory(upL_t n, upL_t) const {
  // Product length in bits, at 32 or 64 bits a word by W: 100 u32 words give 3200 bits.
  const u64_t bits = u64_t(n) * (8 * sizeof(W));
  u64_t largest = 0;
  // Answers the largest 20-bytes-per-point size up to the first row that holds bits. For 3200
  // bits, rows 0 to 2 (2048, 2560 and 4096 bits) give 2560, 2560 and 5120 bytes, so 5120.
  for (int i = 0; i < FFT_SIZE_TABLE_ROWS; i++) {
    const u64_t bytes = 20 * (u64_t(FFT_SizeTable[i].m) << FFT_SizeTable[i].k);
    if (bytes > largest) largest = bytes;
    if (FFT_SizeTable[i].capacity >= bits) return upL_t(largest);
  }
  fft_raise_code(-4);
}

template <typename W>
BasicTransform* FFT_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t) const {
  if (storage == nullptr) return nullptr;
  const u64_t bits = u64_t(n) * (8 * sizeof(W));
  // Built in place in the caller's storage, which the header's static_assert bounds by
  // TRANSFORM_STORAGE_BYTES; the table is left null.
  FFT_Transform* t = new (storage) FFT_Transform(shape_for(bits), nullptr);
  t->length_bits = bits;
  return t;
}

template <typename W>
BasicTransform* FFT_Multiplier<W>::make_transform(const MulContext& ctx, void* storage, upL_t n) const {
  BasicTransform* t = make_transform(storage, n, ctx.tasks);
  if (t != nullptr) {
    FFT_Transform* f = static_cast<FFT_Transform*>(t);
    // Null when the context has no table set; check_table_built is then told whether the bound
    // table covers this shape's m and k.
    f->table = ctx.tables != nullptr ? (const FFT_TableHeader*)ctx.tables->tables[TABLE_FFT] : nullptr;
    check_table_built(fft_header_covers(f->table, f->params.m, f->params.k));
  }
  return t;
}

// Explicit instantiations, so the members defined here exist for both word sizes.
template class FFT_Multiplier<u32_t>;
template class FFT_Multiplier<u64_t>;

}  // namespace kzp
