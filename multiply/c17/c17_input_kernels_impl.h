// The reduction of the input stage, written once over a lane policy O
// (c17_ops.h, c17_ops_avx2.h): the unpacked fields of a row's points to the
// residues of every prime.
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_input_impl {

// planes: the f/2 field planes of R points (field u of point n at
// planes[u*R + n], 48 bits, the top one 24 bits for even f). row: f runs of
// c + 1 vectors; run i gets the canonical residues of the R points modulo
// prime i, four consecutive points a vector, its pad vector untouched. The
// fields fold from the top down, acc*2^48 + field through 2^48 mod p, every
// step below 2^52, and one reduction to canonical at the end.
template <class O>
void reduce_row(const C17_TableEntry* e, const u64_t* planes, u64_t* row) {
  const u64_t R = e->points, c = e->vectors, pv = e->padded_vectors;
  const u32_t U = e->prime_count / 2;
  for (u32_t i = 0; i < e->prime_count; i++) {
    const C17_PrimeBlock& pb = e->prime_blocks[i];
    const auto k = O::constants(pb.constants);
    const auto T = O::factor(pb.pow48);
    u64_t* out = row + 4 * i * pv;
    for (u64_t v = 0; v < c; v++) {
      auto acc = O::load(planes + (U - 1) * R + 4 * v);
      for (u32_t u = U - 1; u-- > 0;) acc = O::horner(acc, O::load(planes + u * R + 4 * v), T, k);
      O::store(out + 4 * v, O::canonical_nonneg(acc, k));
    }
  }
}

}  // namespace c17_input_impl
TARNEX_ISA_END
}  // namespace kzp
