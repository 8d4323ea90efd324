// "HNT": the hybrid NTT as an in-memory Multiplier for each word size. Products
// up to HNT_LIMIT_BITS bits; the transform length comes from the length tables.
#pragma once
#include "multiply/hnt/hnt_transform.h"

namespace kzp {

// Widens the set's FFT table by exact lengths up to the largest point that a
// product of up to bits bits may multiply by the FFT (the 32-bit program has no
// such table yet: its long points use the stand-in products).
void HNT_reserve_table(LookupTableSet& set, u64_t bits);

template <typename W>
class HNT_Multiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_BITS = 8 * sizeof(W);

  HNT_Multiplier() : WordMultiplier<W>(HNT_LIMIT_BITS, "HNT", "Hybrid NTT") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { HNT_reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  // Also checks that the context's FFT table holds every level the point
  // products read: "Lookup table is too small." otherwise.
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
};

// The kernel row of the build listing: "HNT" and the kernel set this program
// was built with.
void HNT_print_kernel_label();

using HNT_Multiplier32 = HNT_Multiplier<u32_t>;
using HNT_Multiplier64 = HNT_Multiplier<u64_t>;

static_assert(sizeof(HNT_Transform) <= TRANSFORM_STORAGE_BYTES, "the generic bodies keep the transform on the stack");

}  // namespace kzp
