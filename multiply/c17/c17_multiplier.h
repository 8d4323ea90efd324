// "C17": the 48-bit-prime NTT as an in-memory Multiplier for each word size
// (vesk only). No registry row names it; the stress tester and the benchmarks
// reach it by its code.
#pragma once
#include "multiply/c17/c17_transform.h"
#include "multiply/multiplier.h"

namespace kzp {

// The entries of the set's C17 table, or the global entries (sizes only) when
// the set has none.
const C17_Entry* C17_table_entries(const LookupTables* tables);

template <typename W>
class C17_Multiplier final : public WordMultiplier<W> {
 public:
  static constexpr u32_t WORD_SHIFT = sizeof(W) == 8 ? 6 : 5;
  C17_Multiplier() : WordMultiplier<W>(C17_limit_bits(), "C17", "Code 17 Experiment") {}
  void reserve_table(LookupTableSet& set, u64_t bits) const override;
  upL_t get_memory(upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(void* storage, upL_t n, upL_t tasks) const override;
  BasicTransform* make_transform(const MulContext& ctx, void* storage, upL_t n) const override;
  upL_t get_memory_crt(upL_t n, upL_t tasks) const override;
  void mul_crt(const MulContext& ctx, W* out, upL_t lo, upL_t hi, const W* a, upL_t na, const W* b,
               upL_t nb) const override;
};
using C17_Multiplier32 = C17_Multiplier<u32_t>;
using C17_Multiplier64 = C17_Multiplier<u64_t>;

}  // namespace kzp
