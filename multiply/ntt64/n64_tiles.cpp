// The tiles and the length-specific kernels by name, through the program's
// kernel table.
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_length_kernels.h"

namespace kzp {

// Each of these names forwards to the slot of the same shape in the kernel table that
// n64_kernels() returns. The wrappers hold no logic of their own, so which kernels run depends
// only on the table that is installed.
void NTT64_fwd_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& st, u64_t sr, u64_t ss, u32_t d,
                        u64_t* dest, u64_t dstep, u32_t g, u64_t index, void* sc) {
  n64_kernels().fwd_unrolled(e, cyclic, st, sr, ss, d, dest, dstep, g, index, sc);
}
// The fwd_in index order is [radix 4 or 8][plain or _n][without or with twiddle]. Forms without a
// twiddle pass 0 in the twiddle argument, so a single kernel signature covers all eight.
void NTT64_fwd_in4(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                   u32_t g, void* sc) {
  n64_kernels().fwd_in[0][0][0](e, st, sr, ss, dest, dstep, g, 0, sc);
}
// The _tw forms pass x as the twiddle index, and the plain forms pass 0 in its place.
void NTT64_fwd_in4_tw(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                      u32_t g, u64_t x, void* sc) {
  n64_kernels().fwd_in[0][0][1](e, st, sr, ss, dest, dstep, g, x, sc);
}
// Middle index 1 selects the _n forms; in the task pass the _n forms are the ones used when cyclic
// is zero.
void NTT64_fwd_in4_n(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                     u32_t g, void* sc) {
  n64_kernels().fwd_in[0][1][0](e, st, sr, ss, dest, dstep, g, 0, sc);
}
void NTT64_fwd_in4_n_tw(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                        u32_t g, u64_t x, void* sc) {
  n64_kernels().fwd_in[0][1][1](e, st, sr, ss, dest, dstep, g, x, sc);
}
// First index 1 selects the radix-8 kernels, and index 0 the radix-4 kernels.
void NTT64_fwd_in8(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                   u32_t g, void* sc) {
  n64_kernels().fwd_in[1][0][0](e, st, sr, ss, dest, dstep, g, 0, sc);
}
void NTT64_fwd_in8_tw(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                      u32_t g, u64_t x, void* sc) {
  n64_kernels().fwd_in[1][0][1](e, st, sr, ss, dest, dstep, g, x, sc);
}
void NTT64_fwd_in8_n(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                     u32_t g, void* sc) {
  n64_kernels().fwd_in[1][1][0](e, st, sr, ss, dest, dstep, g, 0, sc);
}
void NTT64_fwd_in8_n_tw(const N64_TableEntry* e, const N64_RowLoader& st, u64_t sr, u64_t ss, u64_t* dest, u64_t dstep,
                        u32_t g, u64_t x, void* sc) {
  n64_kernels().fwd_in[1][1][1](e, st, sr, ss, dest, dstep, g, x, sc);
}

// The inverse kernels return a u64_t that the wrappers pass back unchanged; its meaning is defined
// by the kernel table.
u64_t NTT64_inv_unrolled(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& st, u64_t dr, u64_t dstep, u32_t d,
                         u64_t* src, u64_t ss, u32_t g, u64_t index, void* sc) {
  return n64_kernels().inv_unrolled(e, cyclic, st, dr, dstep, d, src, ss, g, index, sc);
}
// inv_out is indexed in the same order as fwd_in: radix, then _n, then twiddle. The forms without
// a twiddle pass 0 as x.
u64_t NTT64_inv_out4(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                     u32_t g, void* sc) {
  return n64_kernels().inv_out[0][0][0](e, st, dr, dstep, src, ss, g, 0, sc);
}
u64_t NTT64_inv_out4_tw(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                        u32_t g, u64_t x, void* sc) {
  return n64_kernels().inv_out[0][0][1](e, st, dr, dstep, src, ss, g, x, sc);
}
u64_t NTT64_inv_out4_n(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                       u32_t g, void* sc) {
  return n64_kernels().inv_out[0][1][0](e, st, dr, dstep, src, ss, g, 0, sc);
}
// Index [0][1][1] is radix 4, the _n form, with the twiddle index x.
u64_t NTT64_inv_out4_n_tw(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                          u32_t g, u64_t x, void* sc) {
  return n64_kernels().inv_out[0][1][1](e, st, dr, dstep, src, ss, g, x, sc);
}
u64_t NTT64_inv_out8(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                     u32_t g, void* sc) {
  return n64_kernels().inv_out[1][0][0](e, st, dr, dstep, src, ss, g, 0, sc);
}
u64_t NTT64_inv_out8_tw(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                        u32_t g, u64_t x, void* sc) {
  return n64_kernels().inv_out[1][0][1](e, st, dr, dstep, src, ss, g, x, sc);
}
// Index [1][1][0] is radix 8, the _n form, with 0 in place of the twiddle index.
u64_t NTT64_inv_out8_n(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                       u32_t g, void* sc) {
  return n64_kernels().inv_out[1][1][0](e, st, dr, dstep, src, ss, g, 0, sc);
}
u64_t NTT64_inv_out8_n_tw(const N64_TableEntry* e, const N64_RowStorer& st, u64_t dr, u64_t dstep, u64_t* src, u64_t ss,
                          u32_t g, u64_t x, void* sc) {
  return n64_kernels().inv_out[1][1][1](e, st, dr, dstep, src, ss, g, x, sc);
}

// The general tile takes cyclic directly. The leaf wrappers below instead pass a flag that is set
// only for their _n forms, together with log2 of the radix.
void NTT64_fwd_tile(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& st, u64_t col, u32_t c, u64_t* tile,
                    u64_t* data, u64_t stride, const N64_TwiddleState* state, void* sc) {
  n64_kernels().fwd_tile(e, cyclic, st, col, c, tile, data, stride, state, sc);
}
// The arguments false and 2 select the radix-4 leaf without the _n flag.
void NTT64_fwd_tile4(const N64_TableEntry* e, const N64_RowLoader& st, u64_t col, u64_t* tile, u64_t* data,
                     u64_t stride, const N64_TwiddleState* state, void* sc) {
  n64_kernels().fwd_tile_leaf(e, false, 2, st, col, tile, data, stride, state, sc);
}
void NTT64_fwd_tile4_n(const N64_TableEntry* e, const N64_RowLoader& st, u64_t col, u64_t* tile, u64_t* data,
                       u64_t stride, const N64_TwiddleState* state, void* sc) {
  n64_kernels().fwd_tile_leaf(e, true, 2, st, col, tile, data, stride, state, sc);
}
// An exponent of 3 selects the radix-8 leaf, which takes the same arguments as the radix-4 leaf.
void NTT64_fwd_tile8(const N64_TableEntry* e, const N64_RowLoader& st, u64_t col, u64_t* tile, u64_t* data,
                     u64_t stride, const N64_TwiddleState* state, void* sc) {
  n64_kernels().fwd_tile_leaf(e, false, 3, st, col, tile, data, stride, state, sc);
}
void NTT64_fwd_tile8_n(const N64_TableEntry* e, const N64_RowLoader& st, u64_t col, u64_t* tile, u64_t* data,
                       u64_t stride, const N64_TwiddleState* state, void* sc) {
  n64_kernels().fwd_tile_leaf(e, true, 3, st, col, tile, data, stride, state, sc);
}
// The data pointer is const here because the inverse tile only reads from data. What it returns is
// passed back as it is.
u64_t NTT64_inv_tile(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& st, u64_t col, u32_t c, u64_t* tile,
                     const u64_t* data, u64_t stride, const N64_TwiddleState* state, void* sc) {
  return n64_kernels().inv_tile(e, cyclic, st, col, c, tile, data, stride, state, sc);
}
u64_t NTT64_inv_tile4(const N64_TableEntry* e, const N64_RowStorer& st, u64_t col, u64_t* tile, const u64_t* data,
                      u64_t stride, const N64_TwiddleState* state, void* sc) {
  return n64_kernels().inv_tile_leaf(e, false, 2, st, col, tile, data, stride, state, sc);
}
// The leaf arguments true and 2 select the radix-4 _n inverse leaf.
u64_t NTT64_inv_tile4_n(const N64_TableEntry* e, const N64_RowStorer& st, u64_t col, u64_t* tile, const u64_t* data,
                        u64_t stride, const N64_TwiddleState* state, void* sc) {
  return n64_kernels().inv_tile_leaf(e, true, 2, st, col, tile, data, stride, state, sc);
}
u64_t NTT64_inv_tile8(const N64_TableEntry* e, const N64_RowStorer& st, u64_t col, u64_t* tile, const u64_t* data,
                      u64_t stride, const N64_TwiddleState* state, void* sc) {
  return n64_kernels().inv_tile_leaf(e, false, 3, st, col, tile, data, stride, state, sc);
}
// The leaf arguments true and 3 select the radix-8 _n inverse leaf, the last of the four inverse
// leaf forms.
u64_t NTT64_inv_tile8_n(const N64_TableEntry* e, const N64_RowStorer& st, u64_t col, u64_t* tile, const u64_t* data,
                        u64_t stride, const N64_TwiddleState* state, void* sc) {
  return n64_kernels().inv_tile_leaf(e, true, 3, st, col, tile, data, stride, state, sc);
}

}  // namespace kzp
