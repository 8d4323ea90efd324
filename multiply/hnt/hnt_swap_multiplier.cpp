/*
 * Binds the swap-mode HNT transforms to the multiplier interface for 32- and 64-bit words. Each
 * entry point turns a word count into bits with WORD_BITS and hands it to the row search, the
 * memory sizing or the HNT_SwapTransform constructor. Transforms built with lookup tables are
 * checked after construction against the FFT table their pointwise products read. In-memory
 * transforms come from one shared HNT_Multiplier per word type.
 */
#include "multiply/hnt/hnt_swap_multiplier.h"
#include <new>
#include "multiply/hnt/hnt_fft_product.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/hnt/hnt_swap_fit.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// A transform whose point products run through the FFT needs the FFT table
// widened for its points: the tables' size alone does not say so.
void check_point_tables(const HNT_SwapTransform& t, const LookupTables* tables) {
  // Only pointwise mode 1 reads the FFT table; with no tables given the transform only sizes
  // itself, so nothing is checked.
  if (tables != nullptr && t.passes.ctx.pointwise.mode == 1 && !HNT_fft_tables_serve(t.passes.ctx.pointwise))
    kz_exception(0, "Lookup table is too small.").fire();
}

template <typename W>
const HNT_Multiplier<W>& ram_multiplier() {
  // Built on the first call and shared by every later call for the same W; the language makes that
  // first construction run once even with concurrent callers.
  static const HNT_Multiplier<W> m;
  return m;
}

}  // namespace

template <typename W>
void HNT_SwapMultiplier<W>::reserve_table(LookupTableSet& set, u64_t bits) const {
  HNT_reserve_table(set, bits);
}

template <typename W>
void HNT_SwapMultiplier<W>::get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const {
  // HNT_get_memory_S takes memory before disk, the reverse of this method's parameter order.
  HNT_get_memory_S(memory, disk, u64_t(n) * WORD_BITS, min_io, tasks);
}

template <typename W>
SwapFitNeed HNT_SwapMultiplier<W>::get_fit_memory(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  return HNT_swap_fit_memory(u64_t(n) * WORD_BITS, memory, min_io, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> HNT_SwapMultiplier<W>::new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  return std::make_unique<HNT_SwapTransform>(u64_t(n) * WORD_BITS, memory, min_io, tasks);
}

template <typename W>
ftp_t* HNT_SwapMultiplier<W>::make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const {
  // Without storage nothing is constructed and null is returned rather than an exception.
  if (storage == nullptr) return nullptr;
  return new (storage) HNT_SwapTransform(u64_t(n) * WORD_BITS, memory, min_io, tasks);
}

template <typename W>
std::unique_ptr<ftp_t> HNT_SwapMultiplier<W>::new_transform(const LookupTables* tables, upL_t n, u64_t memory,
                                                            upL_t min_io, BasicParallelizer* framework,
                                                            upL_t tasks) const {
  auto t = std::make_unique<HNT_SwapTransform>(u64_t(n) * WORD_BITS, memory, min_io, tasks, tables, framework);
  // The check reads the pointwise mode the constructor set up from the chosen row, so it can only
  // run once the transform exists.
  check_point_tables(*t, tables);
  return t;
}

template <typename W>
ftp_t* HNT_SwapMultiplier<W>::make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory,
                                             upL_t min_io, BasicParallelizer* framework, upL_t tasks) const {
  if (storage == nullptr) return nullptr;
  HNT_SwapTransform* t =
      new (storage) HNT_SwapTransform(u64_t(n) * WORD_BITS, memory, min_io, tasks, tables, framework);
  check_point_tables(*t, tables);
  return t;
}

template <typename W>
BasicTransform* HNT_SwapMultiplier<W>::make_ram_transform(void* storage, upL_t n, upL_t tasks) const {
  return ram_multiplier<W>().make_transform(storage, n, tasks);
}

template <typename W>
BasicTransform* HNT_SwapMultiplier<W>::make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const {
  return ram_multiplier<W>().make_transform(ctx, storage, n);
}

// Both word types are instantiated here, so the member definitions can stay out of the header.
template class HNT_SwapMultiplier<u32_t>;
template class HNT_SwapMultiplier<u64_t>;

}  // namespace kzp
