// "NTT64": the 64-bit NTT as an in-memory Multiplier for each word size. Products
// up to N64_LIMIT_BITS bits; the transform length comes from the tuning vectors.
#pragma once
#include "multiply/ntt64/n64_transform.h"

namespace kzp {

// The N64 member of a lookup-table set.
class N64_TableSlot final : public LookupTable {
 public:
  N64_LookupTable table;

  N64_TableSlot() { header_bytes = N64_ENTRY_STORAGE_BYTES; }
  void configure(u64_t bits) override;
  void build(void* header, void* data) const override;
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<N64_TableSlot>(*this); }
};

// The half-length parameters of a CRT product of bits bits: the first entry (the
// primary vector first) that reaches bits and whose half length (k - 1) still
// has 4 row levels, halved. False past the last entry.
bool N64_crt_parameters(NTT_Parameters& half, u64_t bits);

// The N64 table storage of built tables, or the global storage (sizes only)
// when there are none, so that the shared operations can still report that the
// tables are too small.
void* N64_table_storage(const LookupTables* tables);

// Configures the set's N64 table for products of bits bits when it serves less.
void N64_reserve_table(LookupTableSet& set, u64_t bits);

template <typename W>
class N64_Multiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  N64_Multiplier() : WordMultiplier<W>(N64_LIMIT_BITS, "N64", "64-bit NTT") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { N64_reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
  upL_t get_memory_crt(upL_t n, upL_t tasks) const override;
  void mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
               upL_t nb) const override;
};

using N64_Multiplier32 = N64_Multiplier<u32_t>;
using N64_Multiplier64 = N64_Multiplier<u64_t>;

}  // namespace kzp
