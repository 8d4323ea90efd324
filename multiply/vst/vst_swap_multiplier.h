// "VST" over swap files: the out-of-core VST transform as the SwapMultiplier of
// each word size, the first row of the swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/swap_multiplier.h"
#include "multiply/vst/vst_swap_transform.h"
#include "multiply/vst/vst_transform.h"

namespace kzp {

template <typename W>
class VST_SwapMultiplier final : public SwapWordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  VST_SwapMultiplier() : SwapWordMultiplier<W>(VST_LIMIT_BITS, "VST", "VST Algorithm") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { VST_reserve_table(set, bits); }
  void get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const override;
  std::unique_ptr<ftp_t> new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override;
  ftp_t* make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override;
  std::unique_ptr<ftp_t> new_transform(const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                                       BasicParallelizer* framework, upL_t tasks) const override;
  ftp_t* make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                        BasicParallelizer* framework, upL_t tasks) const override;
  void get_memory_crt(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const override;
  void mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx, const std::string& name, upL_t L, upL_t lo,
               upL_t hi, const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) const override;
  BasicTransform* make_ram_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const override;
  CrtTransform* make_crt_transform(const MulContext& ctx, void* storage, upL_t n) const override;
};

using VST_SwapMultiplier32 = VST_SwapMultiplier<u32_t>;
using VST_SwapMultiplier64 = VST_SwapMultiplier<u64_t>;

// The VST table storage of a built set, or the global storage (sizes only)
// when it has none.
void* vst_table_storage(const LookupTables* tables);

}  // namespace kzp
