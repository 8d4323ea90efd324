// "C17" over swap files (vesk only): the out-of-core 48-bit NTT as the
// SwapMultiplier of each word size. No registry row names it; it is reached
// by its code. The squares and products are the shared ones
// (swap_multiplier.h); the half-length products run through the swap CRT
// driver on a transform of half the length.
#pragma once
#include "multiply/c17/c17_multiplier.h"
#include "multiply/c17/c17_swap_transform.h"
#include "multiply/swap_multiplier.h"

namespace kzp {

template <typename W>
class C17_SwapMultiplier final : public SwapWordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  C17_SwapMultiplier() : SwapWordMultiplier<W>(C17_limit_bits(), "C17", "Code 17 Experiment") {}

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

using C17_SwapMultiplier32 = C17_SwapMultiplier<u32_t>;
using C17_SwapMultiplier64 = C17_SwapMultiplier<u64_t>;

}  // namespace kzp
