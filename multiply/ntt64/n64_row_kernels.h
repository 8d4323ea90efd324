// Row kernels of the 64-bit NTT: everything of a transform that lies inside one
// row of R = m*2^A points of one prime (A radix-2 levels, the radix-m step for
// m > 1, a final radix-4 stage), forward into a transform row, and the pointwise
// square or product followed by the inverse back into the work row.
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

struct N64_RowKernels {
  N64_RowForward forward;
  N64_RowSquare square;
  N64_RowMultiply multiply;
};

// The twelve kernels by name, through the program's kernel table
// (n64_kernels.h); the table also lists them by m (n64_row_kernels_of).
void NTT64_row_fwd_m1(const N64_PrimeBlock* b, u64_t* work, u64_t* out);
void NTT64_row_fwd_m3(const N64_PrimeBlock* b, u64_t* work, u64_t* out);
void NTT64_row_fwd_m5(const N64_PrimeBlock* b, u64_t* work, u64_t* out);
void NTT64_row_fwd_m7(const N64_PrimeBlock* b, u64_t* work, u64_t* out);
void NTT64_row_sqr_m1(const N64_PrimeBlock* b, u64_t* work, const u64_t* t);
void NTT64_row_sqr_m3(const N64_PrimeBlock* b, u64_t* work, const u64_t* t);
void NTT64_row_sqr_m5(const N64_PrimeBlock* b, u64_t* work, const u64_t* t);
void NTT64_row_sqr_m7(const N64_PrimeBlock* b, u64_t* work, const u64_t* t);
void NTT64_row_mul_m1(const N64_PrimeBlock* b, u64_t* work, const u64_t* ta, const u64_t* tb);
void NTT64_row_mul_m3(const N64_PrimeBlock* b, u64_t* work, const u64_t* ta, const u64_t* tb);
void NTT64_row_mul_m5(const N64_PrimeBlock* b, u64_t* work, const u64_t* ta, const u64_t* tb);
void NTT64_row_mul_m7(const N64_PrimeBlock* b, u64_t* work, const u64_t* ta, const u64_t* tb);

}  // namespace kzp
