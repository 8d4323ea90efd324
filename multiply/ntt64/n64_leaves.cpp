// The column leaves by name, through the program's kernel table, and the radix
// splits built on them.
#include "multiply/ntt64/n64_leaves.h"
#include "multiply/ntt64/n64_kernels.h"
#include "platform/errors.h"

namespace kzp {

// Each name passes (radix, inverse, kind) to the table's leaf entry: kind 0 takes no column offset
// and skips the product at twiddle index 0, kind 1 adds the offset c to every level-table index,
// and kind 2 reads the point tables.
void NTT64_fwd_r4(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) {
  n64_kernels().leaf(4, false, 0, b, d, s, L, 0);
}
void NTT64_fwd_r4_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(4, false, 1, b, d, s, L, c);
}
void NTT64_fwd_r8(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) {
  n64_kernels().leaf(8, false, 0, b, d, s, L, 0);
}
void NTT64_fwd_r8_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(8, false, 1, b, d, s, L, c);
}
void NTT64_inv_r4(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) {
  n64_kernels().leaf(4, true, 0, b, d, s, L, 0);
}
void NTT64_inv_r4_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(4, true, 1, b, d, s, L, c);
}
void NTT64_inv_r8(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) {
  n64_kernels().leaf(8, true, 0, b, d, s, L, 0);
}
void NTT64_inv_r8_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(8, true, 1, b, d, s, L, c);
}
// The _pt leaves take one twiddle per point from the point tables, at column offset c.
void NTT64_fwd_r4_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(4, false, 2, b, d, s, L, c);
}
void NTT64_fwd_r8_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(8, false, 2, b, d, s, L, c);
}
void NTT64_inv_r4_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(4, true, 2, b, d, s, L, c);
}
void NTT64_inv_r8_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  n64_kernels().leaf(8, true, 2, b, d, s, L, c);
}

// The split runs h = a/2 levels on 2^l interleaved columns, then l = a - h levels on 2^h runs of
// consecutive rows; a = 5, L = 5, idx = 0 gives eight radix-4 columns with offsets 0 to 7 at level
// 5, then four radix-8 leaves at level 3.
void NTT64_fwd_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx) {
  if (a < 2) assertion_failure("Invalid Function Parameters:   ", "", "");
  // Two or three levels make one leaf; idx 0 takes the plain leaf, so its unit twiddle is never
  // multiplied.
  if (a == 2 || a == 3) {
    if (idx == 0)
      (a == 2 ? NTT64_fwd_r4 : NTT64_fwd_r8)(b, rows, stride, L);
    else
      (a == 2 ? NTT64_fwd_r4_tw : NTT64_fwd_r8_tw)(b, rows, stride, L, idx);
    return;
  }
  u32_t h = a / 2, l = a - h;
  // Words per work row: row_stride vectors of four words each; row offsets below are rows times
  // stride times this.
  u64_t row = b->row_stride * 4;
  // Column i starts i rows in, its rows are stride*2^l apart, and its twiddle indices shift by
  // i*2^(L-a).
  for (u64_t i = 0; i < ((u64_t)1 << l); i++)
    NTT64_fwd_radix_split(b, h, stride << l, rows + i * stride * row, L, idx + (i << (L - a)));
  // Row group j starts j*2^l rows in and keeps idx, one table level lower per level already done
  // (L - h).
  for (u64_t j = 0; j < ((u64_t)1 << h); j++)
    NTT64_fwd_radix_split(b, l, stride, rows + (j << l) * stride * row, L - h, idx);
}

void NTT64_inv_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx) {
  if (a < 2) assertion_failure("Invalid Function Parameters:   ", "", "");
  if (a == 2 || a == 3) {
    if (idx == 0)
      (a == 2 ? NTT64_inv_r4 : NTT64_inv_r8)(b, rows, stride, L);
    else
      (a == 2 ? NTT64_inv_r4_tw : NTT64_inv_r8_tw)(b, rows, stride, L, idx);
    return;
  }
  u32_t h = a / 2, l = a - h;
  u64_t row = b->row_stride * 4;
  // The inverse runs the forward steps backwards: the row groups first, then the columns.
  for (u64_t j = 0; j < ((u64_t)1 << h); j++)
    NTT64_inv_radix_split(b, l, stride, rows + (j << l) * stride * row, L - h, idx);
  for (u64_t i = 0; i < ((u64_t)1 << l); i++)
    NTT64_inv_radix_split(b, h, stride << l, rows + i * stride * row, L, idx + (i << (L - a)));
}

}  // namespace kzp
