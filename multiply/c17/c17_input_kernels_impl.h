// The reduction of the input stage, written once over a lane policy O
// (c17_ops.h, c17_ops_avx2.h): the unpacked fields of a row's points to the
// residues of every prime, one instance per prime count.
#pragma once
#include "multiply/c17/c17_input_kernels.h"
#include "multiply/c17/c17_table_entry.h"
#include "platform/isa.h"

namespace kzp {
TARNEX_ISA_BEGIN
namespace c17_input_impl {

// planes: the F/2 field planes of R points (field u of point n at
// planes[u*R + n], 48 bits, the top one 24 bits for even F). row: F runs of
// c + 1 vectors; run i gets the canonical residues of the R points modulo
// prime i, four consecutive points a vector, its pad vector untouched.
// The fields in pairs, each pair a Horner step by T = 2^48 mod p (f1*T + f0,
// f3*T + f2), the upper pair then times T^2 = 2^96 mod p: no more products
// than U - 1, at most two of them one after the other, where Horner's rule
// over all fields would chain three. Every sum stays below 3p + 2^48 in size;
// one reduction to canonical at the end. Four vectors (16 points) a step.
template <class O, u32_t F>
void reduce_row_f(const C17_TableEntry* e, u64_t* row, const u64_t* planes) {
  using V = typename O::V;
  constexpr u32_t U = F / 2;
  const u64_t R = e->points, c = e->vectors, pv = e->padded_vectors;
  for (u32_t i = 0; i < F; i++) {
    const C17_PrimeBlock& pb = e->prime_blocks[i];
    const auto k = O::constants(pb.constants);
    const auto T = O::factor(pb.pow48);
    const auto T2 = O::factor_of(O::normalize(O::mulmod(O::load(pb.pow48.w), T, k), k), k);
    u64_t* out = row + 4 * i * pv;
    // c = R/4 is 32, 48, 40 or 56: whole steps of four vectors.
    for (u64_t v = 0; v < c; v += 4) {
      const u64_t* p = planes + 4 * v;
      V acc[4];
      for (int j = 0; j < 4; j++) {
        const u64_t* q = p + 4 * j;
        acc[j] = O::horner(O::load(q + R), O::load(q), T, k);
        if (U == 3) acc[j] = O::add(acc[j], O::mulmod(O::load(q + 2 * R), T2, k));
        if (U == 4) acc[j] = O::add(acc[j], O::mulmod(O::horner(O::load(q + 3 * R), O::load(q + 2 * R), T, k), T2, k));
      }
      for (int j = 0; j < 4; j++) O::store(out + 4 * (v + j), O::canonical(acc[j], k));
    }
  }
}

// The same for the entry's prime count (4 .. 9).
template <class O>
void reduce_row(const C17_TableEntry* e, const u64_t* planes, u64_t* row) {
  switch (e->prime_count) {
    case 4: return reduce_row_f<O, 4>(e, row, planes);
    case 5: return reduce_row_f<O, 5>(e, row, planes);
    case 6: return reduce_row_f<O, 6>(e, row, planes);
    case 7: return reduce_row_f<O, 7>(e, row, planes);
    case 8: return reduce_row_f<O, 8>(e, row, planes);
    default: return reduce_row_f<O, 9>(e, row, planes);
  }
}

template <class O>
constexpr C17_InputKernels input_kernel_table(const char* name) {
  return {name,
          {&reduce_row_f<O, 4>, &reduce_row_f<O, 5>, &reduce_row_f<O, 6>, &reduce_row_f<O, 7>, &reduce_row_f<O, 8>,
           &reduce_row_f<O, 9>}};
}

}  // namespace c17_input_impl
TARNEX_ISA_END
}  // namespace kzp
