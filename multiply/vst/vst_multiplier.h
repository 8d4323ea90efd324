// "VST": the VST transform as an in-memory Multiplier for each word size.
// Products up to VST_LIMIT_BITS bits; the transform length comes from the tuning
// vectors. The swap forms come with the out-of-core transform.
#pragma once
#include "multiply/vst/vst_transform.h"

namespace kzp {

template <typename W>
class VST_Multiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  VST_Multiplier() : WordMultiplier<W>(VST_LIMIT_BITS, "VST", "VST Algorithm") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { VST_reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
  upL_t get_memory_crt(upL_t n, upL_t tasks) const override;
  void mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
               upL_t nb) const override;
};

using VST_Multiplier32 = VST_Multiplier<u32_t>;
using VST_Multiplier64 = VST_Multiplier<u64_t>;

// The VST table storage of a context: its built VST table, or the global storage
// (sizes only) when it has none.
void* vst_context_storage(const MulContext& ctx);

// Prints the build-information line of the VST kernel set.
void VST_print_kernel_label();

}  // namespace kzp
