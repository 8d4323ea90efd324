// "NTT64" over swap files: the out-of-core 64-bit NTT as the SwapMultiplier of
// each word size, the last row of both swap registries. The squares and
// products are the shared ones (swap_multiplier.h); the half-length products
// run through the swap CRT driver on a transform of half the length.
#pragma once
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/ntt64/n64_transform.h"
#include "multiply/swap_multiplier.h"

namespace kzp {

template <typename W>
class N64_SwapMultiplier final : public SwapWordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  N64_SwapMultiplier() : SwapWordMultiplier<W>(N64_LIMIT_BITS, "N64", "64-bit NTT") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override;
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

using N64_SwapMultiplier32 = N64_SwapMultiplier<u32_t>;
using N64_SwapMultiplier64 = N64_SwapMultiplier<u64_t>;

}  // namespace kzp
