// "NTT32": the 32-bit NTT as an in-memory Multiplier for each word size, name
// "N32", long name "32-bit NTT", products up to N32_LIMIT_BITS bits. In no
// default row of the registries: the stress tester and the benchmarks reach it
// by its code.
#pragma once
#include "multiply/ntt32/n32_transform.h"

namespace kzp {

// The N32 member of a lookup-table set.
class N32_TableSlot final : public LookupTable {
 public:
  N32_LookupTable table;

  N32_TableSlot() { header_bytes = table.storage_bytes; }
  void configure(u64_t bits) override;
  void build(void* header, void* data) const override;
  std::unique_ptr<LookupTable> clone() const override { return std::make_unique<N32_TableSlot>(*this); }
};

// The N32 entry storage of built tables, or the global storage (sizes only) when
// there are none; transforms over the latter are refused by the products.
void* N32_table_storage(const LookupTables* tables);
// Configures the set's N32 table for products of bits bits when it serves less.
void N32_reserve_table(LookupTableSet& set, u64_t bits);

template <typename W>
class N32_Multiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;

  N32_Multiplier() : WordMultiplier<W>(N32_LIMIT_BITS, "N32", "32-bit NTT") {}

  void reserve_table(LookupTableSet& set, u64_t bits) const override { N32_reserve_table(set, bits); }
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
  upL_t get_memory_crt(upL_t n, upL_t tasks) const override;
  void mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
               upL_t nb) const override;
};

using N32_Multiplier32 = N32_Multiplier<u32_t>;
using N32_Multiplier64 = N32_Multiplier<u64_t>;

}  // namespace kzp
