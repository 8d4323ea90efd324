/*
 * Runs r row levels of the 64-bit NTT on 2^r rows spaced g row groups apart, splitting until each
 * piece fits the entry's block depth D. Each piece sets up an N64_TwiddleState for its row levels
 * and column, then calls the block kernel on every column or row group, advancing the state
 * between calls. The forward driver does the interleaved columns before the consecutive row
 * groups, and the inverse does them in the opposite order.
 */
#include "multiply/ntt64/n64_levels.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "platform/errors.h"

namespace kzp {

namespace {
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// A row of data, k row groups after data.
u64_t* row_at(const N64_TableEntry* e, u64_t* data, u64_t k) { return data + k * e->all_primes_vectors * 4; }
}  // namespace

void NTT64_fwd_levels(const N64_TableEntry* e, u32_t r, u64_t* scratch, u64_t* data, u64_t g, u32_t b, u64_t B,
                      void* work) {
  const u32_t D = (u32_t)e->dmax;
  N64_TwiddleState st;
  if (r <= D) {
    NTT64_twiddles_fwd(&st, work, e, b, r, B);
    NTT64_fwd_block(e, r, scratch, data, g, &st);
    return;
  }
  // Past D only r >= 4 is split, which with h = min(r - 2, D) keeps l >= 2, and h >= 2 when D >=
  // 2; r = 6 with D = 4 gives h = 4, l = 2.
  if (r < 4) invalid_parameters();
  u32_t h = r - 2 < D ? r - 2 : D, l = r - h;
  // First group: 2^l interleaved columns of 2^h rows, spacing g*2^l.
  if (b == r)
    NTT64_twiddles_fwd(&st, work, e, b, h, B);
  else
    NTT64_twiddles_fwd_w(&st, work, e, b, h, B, (s32_t)(b - r));
  // Column i starts i*g row groups in; the state advances here only when it asks to, while the
  // row-group loops below always advance it.
  for (u64_t i = 0; i < ((u64_t)1 << l); i++) {
    NTT64_fwd_block(e, h, scratch, row_at(e, data, i * g), g << l, &st);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
  // Second group: 2^h consecutive groups of 2^l rows, all at column B of row
  // levels b - h (the advance with W = -1 undoes the kernel's own move).
  if (l <= D) {
    NTT64_twiddles_fwd_w(&st, work, e, b - h, l, B, -1);
    for (u64_t j = 0; j < ((u64_t)1 << h); j++) {
      NTT64_fwd_block(e, l, scratch, row_at(e, data, (j << l) * g), g, &st);
      n64_twiddles_advance(&st, e);
    }
  } else {
    for (u64_t j = 0; j < ((u64_t)1 << h); j++)
      NTT64_fwd_levels(e, l, scratch, row_at(e, data, (j << l) * g), g, b - h, B, work);
  }
}

void NTT64_inv_levels(const N64_TableEntry* e, u32_t r, u64_t* scratch, u64_t* data, u64_t g, u32_t b, u64_t B,
                      void* work) {
  const u32_t D = (u32_t)e->dmax;
  N64_TwiddleState st;
  if (r <= D) {
    NTT64_twiddles_inv(&st, work, e, b, r, B);
    NTT64_inv_block(e, r, scratch, data, g, &st);
    return;
  }
  if (r < 4) invalid_parameters();
  u32_t h = r - 2 < D ? r - 2 : D, l = r - h;
  // The inverse runs the row groups first, then the columns, with the same twiddle setups as the
  // forward driver.
  if (l <= D) {
    NTT64_twiddles_inv_w(&st, work, e, b - h, l, B, -1);
    for (u64_t j = 0; j < ((u64_t)1 << h); j++) {
      NTT64_inv_block(e, l, scratch, row_at(e, data, (j << l) * g), g, &st);
      n64_twiddles_advance(&st, e);
    }
  } else {
    for (u64_t j = 0; j < ((u64_t)1 << h); j++)
      NTT64_inv_levels(e, l, scratch, row_at(e, data, (j << l) * g), g, b - h, B, work);
  }
  if (b == r)
    NTT64_twiddles_inv(&st, work, e, b, h, B);
  else
    NTT64_twiddles_inv_w(&st, work, e, b, h, B, (s32_t)(b - r));
  for (u64_t i = 0; i < ((u64_t)1 << l); i++) {
    NTT64_inv_block(e, h, scratch, row_at(e, data, i * g), g << l, &st);
    if (st.advance) n64_twiddles_advance(&st, e);
  }
}

}  // namespace kzp
