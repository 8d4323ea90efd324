#include "multiply/ntt64/n64_recurse.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_levels.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"

namespace kzp {

namespace {

// The transform-buffer row k rows after data.
u64_t* row_at(const N64_TableEntry* e, u64_t* data, u64_t k) { return data + k * e->all_primes_vectors * 4; }

// The state of the outer levels: plain when the column is the whole transform,
// otherwise moving on by 2^(B - c) columns between sub-columns.
void outer_state(N64_TwiddleState* st, void* records, const N64_TableEntry* e, bool cyclic, bool inverse, u32_t B,
                 u32_t c, u32_t c1, u64_t index) {
  if (B == c) {
    if (inverse)
      (cyclic ? NTT64_twiddles_inv : NTT64_twiddles_inv_n)(st, records, e, B, c1, index);
    else
      (cyclic ? NTT64_twiddles_fwd : NTT64_twiddles_fwd_n)(st, records, e, B, c1, index);
  } else {
    s32_t W = (s32_t)(B - c);
    if (inverse)
      (cyclic ? NTT64_twiddles_inv_w : NTT64_twiddles_inv_nw)(st, records, e, B, c1, index, W);
    else
      (cyclic ? NTT64_twiddles_fwd_w : NTT64_twiddles_fwd_nw)(st, records, e, B, c1, index, W);
  }
}

}  // namespace

void NTT64_fwd_recurse(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c,
                       u64_t* tile, u64_t* data, u64_t stride, u32_t B, u64_t index, void* records,
                       void* stage_scratch) {
  const u32_t t = e->levels, D = (u32_t)e->dmax;
  N64_TwiddleState st;
  if (c <= t) {
    (cyclic ? NTT64_twiddles_fwd : NTT64_twiddles_fwd_n)(&st, records, e, B, c, index);
    NTT64_fwd_tile(e, cyclic, stage, col, c, tile, data, stride, &st, stage_scratch);
    return;
  }
  const u32_t c1 = c / 2 < t ? c / 2 : t, c2 = c - c1;
  // Outer levels: 2^c2 sub-columns of 2^c1 rows, one tile each.
  outer_state(&st, records, e, cyclic, false, B, c, c1, index);
  for (u64_t i = 0; i < ((u64_t)1 << c2); i++) {
    NTT64_fwd_tile(e, cyclic, stage, col + i * stride, c1, tile, row_at(e, data, i * stride), stride << c2, &st,
                   stage_scratch);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  // Inner levels: 2^c1 blocks of 2^c2 rows, cyclic in both forms.
  if (c2 > D) {
    for (u64_t i = 0; i < ((u64_t)1 << c1); i++)
      NTT64_fwd_levels(e, c2, tile, row_at(e, data, (i << c2) * stride), stride, B - c1, index, records);
    return;
  }
  NTT64_twiddles_fwd_w(&st, records, e, B - c1, c2, index, -1);
  for (u64_t i = 0; i < ((u64_t)1 << c1); i++) {
    NTT64_fwd_block(e, c2, tile, row_at(e, data, (i << c2) * stride), stride, &st);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
}

u64_t NTT64_inv_recurse(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c,
                        u64_t* tile, u64_t* data, u64_t stride, u32_t B, u64_t index, void* records,
                        void* stage_scratch) {
  const u32_t t = e->levels, D = (u32_t)e->dmax;
  N64_TwiddleState st;
  if (c <= t) {
    (cyclic ? NTT64_twiddles_inv : NTT64_twiddles_inv_n)(&st, records, e, B, c, index);
    return NTT64_inv_tile(e, cyclic, stage, col, c, tile, data, stride, &st, stage_scratch);
  }
  const u32_t c1 = c / 2 < t ? c / 2 : t, c2 = c - c1;
  // Inner levels first: 2^c1 blocks of 2^c2 rows, cyclic in both forms.
  if (c2 > D) {
    for (u64_t i = 0; i < ((u64_t)1 << c1); i++)
      NTT64_inv_levels(e, c2, tile, row_at(e, data, (i << c2) * stride), stride, B - c1, index, records);
  } else {
    NTT64_twiddles_inv_w(&st, records, e, B - c1, c2, index, -1);
    for (u64_t i = 0; i < ((u64_t)1 << c1); i++) {
      NTT64_inv_block(e, c2, tile, row_at(e, data, (i << c2) * stride), stride, &st);
      if (st.advance) n64_twiddles_advance(&st, e);
    }
  }
  // Outer levels: 2^c2 sub-columns of 2^c1 rows, one tile each, into the output.
  outer_state(&st, records, e, cyclic, true, B, c, c1, index);
  u64_t top = 0;
  for (u64_t i = 0; i < ((u64_t)1 << c2); i++) {
    top |= NTT64_inv_tile(e, cyclic, stage, col + i * stride, c1, tile, row_at(e, data, i * stride), stride << c2, &st,
                          stage_scratch);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  return top;
}

}  // namespace kzp
