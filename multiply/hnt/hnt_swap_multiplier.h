// "HNT" over swap files: the hybrid NTT as the SwapMultiplier of each word size.
// The squares and products are the shared ones (swap_multiplier.h), with the
// in-memory HNT transform for their shortcuts; HNT has no half-length products.
#pragma once
#include "multiply/hnt/hnt_swap_transform.h"
#include "multiply/swap_multiplier.h"

namespace kzp {

template <typename W>
class HNT_SwapMultiplier final : public SwapWordMultiplier<W> {
 public:
  static constexpr u32_t WORD_BITS = 8 * sizeof(W);

  HNT_SwapMultiplier() : SwapWordMultiplier<W>(HNT_LIMIT_BITS, "HNT", "Hybrid NTT") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override;
  // Twice the largest transform's disk and the largest memory over the rows a
  // product of n words may use.
  void get_memory(u64_t& disk, u64_t& memory, upL_t n, upL_t min_io, upL_t tasks) const override;
  SwapFitNeed get_fit_memory(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override;
  std::unique_ptr<ftp_t> new_transform(upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override;
  ftp_t* make_transform(void* storage, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) const override;
  // These also check that the tables' FFT table holds every level the point
  // products read ("Lookup table is too small.").
  std::unique_ptr<ftp_t> new_transform(const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                                       BasicParallelizer* framework, upL_t tasks) const override;
  ftp_t* make_transform(void* storage, const LookupTables* tables, upL_t n, u64_t memory, upL_t min_io,
                        BasicParallelizer* framework, upL_t tasks) const override;
  BasicTransform* make_ram_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_ram_transform(const MulContext& ctx, void* storage, upL_t n) const override;
};

using HNT_SwapMultiplier32 = HNT_SwapMultiplier<u32_t>;
using HNT_SwapMultiplier64 = HNT_SwapMultiplier<u64_t>;

}  // namespace kzp
