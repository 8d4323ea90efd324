/*
 * Builds the input stage for a table entry's prime count inside storage the caller supplies. The
 * base constructor fixes the operand words per row and the size of a residue row. unpack splits a
 * row into 48-bit fields through the limb48 kernels, and each templated subclass forwards reduce
 * to its prime count's reduction kernel.
 */
#include "multiply/c17/c17_input_stage.h"

#include <new>

#include "multiply/c17/c17_input_kernels.h"
#include "multiply/limb48_kernels.h"

namespace kzp {

C17_InputStage::C17_InputStage(const C17_TableEntry* e, const u32_t* words, u64_t n)
    : InputStage(C17_input_words_per_row(e->prime_count, e->points), words, n, e->padded_vectors_all * 32), entry(e) {}

void C17_InputStage::unpack(void* work, const u32_t* source) const {
  // The limb48 unpack table is indexed by f - 4 as well and fills the work area with f/2 planes of
  // R fields.
  limb48_kernels().unpack[entry->prime_count - 4](entry->points, (s64_t*)work, (const u64_t*)source);
}

namespace {
// Ordered by prime count 4 .. 9, so F - 4 selects the kernel.
constexpr C17_ReduceRow reduce_rows[6] = {C17_reduce_row_f4, C17_reduce_row_f5, C17_reduce_row_f6,
                                          C17_reduce_row_f7, C17_reduce_row_f8, C17_reduce_row_f9};

template <u32_t F>
class C17_InputStageF final : public C17_InputStage {
 public:
  C17_InputStageF(const C17_TableEntry* e, const u32_t* words, u64_t n) : C17_InputStage(e, words, n) {}
  void reduce(void* destination, const void* work) const override {
    reduce_rows[F - 4](entry, (u64_t*)destination, (const u64_t*)work);
  }
};
template <u32_t F>
C17_InputStage* build(void* place, const C17_TableEntry* e, const u32_t* words, u64_t n) {
  // Every variant has to fit the 64 bytes of C17_InputStageStorage that callers provide.
  static_assert(sizeof(C17_InputStageF<F>) <= sizeof(C17_InputStageStorage), "stage storage too small");
  // Placement new builds the stage in the caller's storage, so no heap allocation takes place.
  return new (place) C17_InputStageF<F>(e, words, n);
}
}  // namespace

C17_InputStage* make_C17_InputStage(void* place, const C17_TableEntry* entry, const u32_t* words, u64_t n) {
  // entry is read without a check, so it must not be null; only place is tested.
  if (place == nullptr) return nullptr;
  switch (entry->prime_count) {
    case 4: return build<4>(place, entry, words, n);
    case 5: return build<5>(place, entry, words, n);
    case 6: return build<6>(place, entry, words, n);
    case 7: return build<7>(place, entry, words, n);
    case 8: return build<8>(place, entry, words, n);
    case 9: return build<9>(place, entry, words, n);
    default: return nullptr;
  }
}

}  // namespace kzp
