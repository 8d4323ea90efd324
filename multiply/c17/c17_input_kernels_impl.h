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
// prime i, four consecutive points a vector, its pad vector untouched. Field
// u is taken times 2^(48u) mod p, each product on its own, so that no chain
// of dependent products runs down the fields; the sum (below 2^48 + 3p in
// size) reduced to canonical once.
template <class O>
void reduce_row(const C17_TableEntry* e, const u64_t* planes, u64_t* row) {
  using F = typename O::F;
  using V = typename O::V;
  const u64_t R = e->points, c = e->vectors, pv = e->padded_vectors;
  const u32_t U = e->prime_count / 2;
  for (u32_t i = 0; i < e->prime_count; i++) {
    const C17_PrimeBlock& pb = e->prime_blocks[i];
    const auto k = O::constants(pb.constants);
    // 2^48, 2^96, 2^144 mod p (U is at most 4).
    F T[4] = {O::factor(pb.pow48), O::factor(pb.pow48), O::factor(pb.pow48), O::factor(pb.pow48)};
    V t = O::load(pb.pow48.w);
    for (u32_t u = 2; u < U; u++) {
      t = O::normalize(O::mulmod(t, T[1], k), k);
      T[u] = O::factor_of(t, k);
    }
    u64_t* out = row + 4 * i * pv;
    for (u64_t v = 0; v < c; v++) {
      const u64_t* p = planes + 4 * v;
      V acc = O::load(p);
      for (u32_t u = 1; u < U; u++) acc = O::add(acc, O::mulmod(O::load(p + u * R), T[u], k));
      O::store(out + 4 * v, O::canonical(acc, k));
    }
  }
}

}  // namespace c17_input_impl
TARNEX_ISA_END
}  // namespace kzp
