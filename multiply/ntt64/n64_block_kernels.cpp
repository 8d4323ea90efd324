// The block kernels by name, through the program's kernel table, and the check
// of their block depth.
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_kernels.h"
#include "platform/errors.h"

namespace kzp {

namespace n64_block {
// Sends the fatal report when c is below 2 or above the entry's dmax, with c cast to s32_t for the
// comparison. Example: dmax = 5 accepts c = 2..5 and rejects 1 and 6.
void check_levels(const N64_TableEntry* e, u32_t c) {
  if (c < 2 || (s32_t)c > e->dmax) assertion_failure("Invalid Function Parameters:   ", "", "");
}
}  // namespace n64_block

// Looks up the program's kernel table on every call and passes each argument through unchanged.
void NTT64_fwd_block(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_kernels().fwd_block(e, c, s, d, g, st);
}
// The r8 form is the same table call with c fixed at 3.
void NTT64_fwd_block_r8(const N64_TableEntry* e, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_kernels().fwd_block(e, 3, s, d, g, st);
}
// The inverse twin of NTT64_fwd_block, through the table's inv_block.
void NTT64_inv_block(const N64_TableEntry* e, u32_t c, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_kernels().inv_block(e, c, s, d, g, st);
}
void NTT64_inv_block_r8(const N64_TableEntry* e, u64_t* s, u64_t* d, u64_t g, const N64_TwiddleState* st) {
  n64_kernels().inv_block(e, 3, s, d, g, st);
}
void NTT64_fwd_gather_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss,
                             const u64_t* d, u64_t ds, u32_t L, u64_t idx) {
  n64_kernels().fwd_gather(e, b, a, s, ss, d, ds, L, idx);
}
// A fixed depth of 3 with idx 0; the _tw form below passes its caller's idx instead.
void NTT64_fwd_gather_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, const u64_t* d, u64_t ds,
                         u32_t L) {
  n64_kernels().fwd_gather(e, b, 3, s, ss, d, ds, L, 0);
}
void NTT64_fwd_gather_r8_tw(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, const u64_t* d,
                            u64_t ds, u32_t L, u64_t idx) {
  n64_kernels().fwd_gather(e, b, 3, s, ss, d, ds, L, idx);
}
// Unlike the gather, the scatter takes twiddle records instead of (L, idx), and the table kernel
// takes the column twiddles from them.
void NTT64_fwd_scatter_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, u64_t* d,
                              u64_t ds, N64_TwiddleRecord* rec) {
  n64_kernels().fwd_scatter(e, b, a, s, ss, d, ds, rec);
}
void NTT64_fwd_scatter_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, u64_t* d, u64_t ds,
                          N64_TwiddleRecord* rec) {
  n64_kernels().fwd_scatter(e, b, 3, s, ss, d, ds, rec);
}
// The inputs come first and the outputs after, in the order the table entry takes them.
void NTT64_fwd_twiddle_level(const N64_PrimeBlock* b, const u64_t* inA, const u64_t* inB, u64_t* outA, u64_t* outB,
                             N64_TwiddleRecord* rec) {
  n64_kernels().fwd_twiddle_level(b, inA, inB, outA, outB, rec);
}
// The inverse gather takes records, where the forward gather takes (L, idx).
void NTT64_inv_gather_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss,
                             const u64_t* d, u64_t ds, N64_TwiddleRecord* rec) {
  n64_kernels().inv_gather(e, b, a, s, ss, d, ds, rec);
}
void NTT64_inv_gather_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, const u64_t* d, u64_t ds,
                         N64_TwiddleRecord* rec) {
  n64_kernels().inv_gather(e, b, 3, s, ss, d, ds, rec);
}
// The inverse scatter takes (L, idx), the mirror of the forward gather.
void NTT64_inv_scatter_levels(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* s, u64_t ss, u64_t* d,
                              u64_t ds, u32_t L, u64_t idx) {
  n64_kernels().inv_scatter(e, b, a, s, ss, d, ds, L, idx);
}
// L is kept and idx fixed at 0, the same as the forward r8 gather.
void NTT64_inv_scatter_r8(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, u64_t* d, u64_t ds,
                          u32_t L) {
  n64_kernels().inv_scatter(e, b, 3, s, ss, d, ds, L, 0);
}
void NTT64_inv_scatter_r8_tw(const N64_TableEntry* e, const N64_PrimeBlock* b, u64_t* s, u64_t ss, u64_t* d, u64_t ds,
                             u32_t L, u64_t idx) {
  n64_kernels().inv_scatter(e, b, 3, s, ss, d, ds, L, idx);
}
// The outputs are passed before the inputs, the reverse of the forward twiddle level.
void NTT64_inv_twiddle_level(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                             N64_TwiddleRecord* rec) {
  n64_kernels().inv_twiddle_level(b, outA, outB, inA, inB, rec);
}
// Makes the same table call, with the same six leading arguments, as NTT64_inv_twiddle_level.
void NTT64_inv_twiddle_level_pf(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                                N64_TwiddleRecord* rec, const u64_t*, const u64_t*) {
  n64_kernels().inv_twiddle_level(b, outA, outB, inA, inB, rec);
}

}  // namespace kzp
