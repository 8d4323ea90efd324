// Column leaves of the 64-bit NTT: two (radix 4) or three (radix 8) levels of
// butterflies between whole rows of one prime, point by point. Rows are work rows
// (C vectors and a pad vector), s rows apart; L is the table level and c the
// column offset. Forward leaves take and leave residues fully reduced; inverse
// leaves lazily reduced (below 2p). They run the kernels of the program's table
// (n64_kernels.h).
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

void NTT64_fwd_r4(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L);
void NTT64_fwd_r4_tw(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_fwd_r8(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L);
void NTT64_fwd_r8_tw(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_inv_r4(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L);
void NTT64_inv_r4_tw(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_inv_r8(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L);
void NTT64_inv_r8_tw(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_fwd_r4_pt(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_fwd_r8_pt(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_inv_r4_pt(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
void NTT64_inv_r8_pt(const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);

// Splits a column transform of 2^a rows (a >= 2) into radix-4 and radix-8 leaves.
void NTT64_fwd_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx);
void NTT64_inv_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx);

}  // namespace kzp
