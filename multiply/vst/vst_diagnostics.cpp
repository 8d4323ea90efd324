/*
 * Builds radix-4 and radix-8 whole-block cores for one prime on the portable operations, with the
 * Blocks and Passes templates instantiated for VST_PortableOps. Each core reads the prime's
 * constants once with Ps::prime and views 4 or 8 work rows lying stride apart. It processes
 * b->row_vectors vectors per row. The forward cores pair rows at half the block distance first and
 * finish with the distance-1 butterflies, which apply twiddle record k to row k. The inverse cores
 * undo that order.
 */
#include "multiply/vst/vst_diagnostics.h"
#include "multiply/vst/vst_impl_blocks.h"
#include "multiply/vst/vst_ops.h"

namespace kzp {

namespace {

using Bk = vst_impl::Blocks<VST_PortableOps>;
using Ps = vst_impl::Passes<VST_PortableOps>;

}  // namespace

// Level 1 pairs row 0 with row 2 without a root, and row 1 with row 3 using fw(b, 2, 1). Level 2
// pairs (0,1) and (2,3) with their records.
void VST_fwd_core_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records) {
  const auto pr = Ps::prime(b);
  const u64_t nv = b->row_vectors;
  Bk::Rows r(b, rows, stride, 4);
  Ps::fwd_one<false, false>(pr, r.x[0], r.x[2], nv);
  Ps::fwd_sc<false>(pr, r.x[1], r.x[3], Bk::fw(b, 2, 1), nv);
  Bk::butterfly2_tw(pr, r.x[0], r.x[1], records, records + 1, nv);
  Bk::butterfly2_tw(pr, r.x[2], r.x[3], records + 2, records + 3, nv);
}

// Distance 4 pairs row k with row k + 4 using fw(b, 3, k). Distance 2 uses fw(b, 3, 2) on its odd
// pairs. Distance 1 applies the records.
void VST_fwd_core_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records) {
  const auto pr = Ps::prime(b);
  const u64_t nv = b->row_vectors;
  Bk::Rows r(b, rows, stride, 8);
  Ps::fwd_one<false, false>(pr, r.x[0], r.x[4], nv);
  for (int k = 1; k < 4; k++) Ps::fwd_sc<false>(pr, r.x[k], r.x[k + 4], Bk::fw(b, 3, k), nv);
  Ps::fwd_one<true, true>(pr, r.x[0], r.x[2], nv);
  Ps::fwd_sc<true>(pr, r.x[1], r.x[3], Bk::fw(b, 3, 2), nv);
  Ps::fwd_one<false, false>(pr, r.x[4], r.x[6], nv);
  Ps::fwd_sc<false>(pr, r.x[5], r.x[7], Bk::fw(b, 3, 2), nv);
  for (int k = 0; k < 8; k += 2) Bk::butterfly2_tw(pr, r.x[k], r.x[k + 1], records + k, records + k + 1, nv);
}

void VST_inv_core_r4(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records) {
  const auto pr = Ps::prime(b);
  const u64_t nv = b->row_vectors;
  Bk::Rows r(b, rows, stride, 4);
  Bk::pair_tw(pr, r.x[0], r.x[1], records, records + 1, nv);
  Bk::pair_tw(pr, r.x[2], r.x[3], records + 2, records + 3, nv);
  Ps::inv_one<false, false>(pr, r.x[0], r.x[2], nv);
  Ps::inv_sc<false>(pr, r.x[1], r.x[3], Bk::iw(b, 2, 1), nv);
}

// The levels run in reverse of the radix-8 forward core: records at distance 1, iw(b, 3, 2) on the
// odd pairs at distance 2, then iw(b, 3, k) on each pair (k, k + 4). Rows 0, 2 and 4 go through
// Ps::reduce_row before the distance-4 level.
void VST_inv_core_r8(const VST_PrimeBlock* b, double* rows, u64_t stride, VST_TwiddleRecord* records) {
  const auto pr = Ps::prime(b);
  const u64_t nv = b->row_vectors;
  Bk::Rows r(b, rows, stride, 8);
  for (int k = 0; k < 8; k += 2) Bk::pair_tw(pr, r.x[k], r.x[k + 1], records + k, records + k + 1, nv);
  const auto w4 = Bk::iw(b, 3, 2);
  Ps::inv_one<false, false>(pr, r.x[0], r.x[2], nv);
  Ps::reduce_row(pr, r.x[0], nv);
  Ps::reduce_row(pr, r.x[2], nv);
  Ps::inv_sc<false>(pr, r.x[1], r.x[3], w4, nv);
  Ps::inv_one<false, false>(pr, r.x[4], r.x[6], nv);
  Ps::reduce_row(pr, r.x[4], nv);
  Ps::inv_sc<false>(pr, r.x[5], r.x[7], w4, nv);
  Ps::inv_one<false, false>(pr, r.x[0], r.x[4], nv);
  for (int k = 1; k < 4; k++) Ps::inv_sc<false>(pr, r.x[k], r.x[k + 4], Bk::iw(b, 3, k), nv);
}

}  // namespace kzp
