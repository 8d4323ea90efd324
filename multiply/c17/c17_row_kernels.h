// The row kernels of the 48-bit NTT: one row of R = m*2^s points of one prime
// (c17_table_entry.h), transformed in place.
//
//   forward(block, row)          the row's DFT by the row root w (order R),
//                                unscaled, in the kernel order below;
//   square(block, row)           the pointwise squares, then the inverse DFT
//                                (roots w^-1) into natural order, unscaled;
//   multiply(block, row, other)  the same with the products row*other; other
//                                is only read.
// So forward, then square or multiply, gives R times the cyclic convolution.
//
// Lanes (signed values of the lane arithmetic, c17_residue.h): forward takes
// [-2p, 2p) and leaves lanes 0, 2 of every vector in [-4p, 4p), lanes 1, 3 in
// [-2p, 2p); square takes canonical lanes; multiply takes a row in [-8p, 8p)
// and a canonical other; both leave (-3p, 3p). The AVX2 kernels compute in
// doubles and take lanes sign-extended above bit 51 (c17_residue.h), as every
// kernel of this engine leaves them; the portable twins ignore those bits.
//
// Kernel order. The in-place decimation-in-frequency order of a row is the
// digit reversal of the frequencies; the kernel order differs inside every run
// of eight positions: kernel position 8i + 4h + l holds what that order puts
// at 8i + 2l + h (the last two levels leave their results interleaved). For
// m = 1, 3 the in-place order at t is X[rev7(t)] and, with t = 12b + 4c + d,
// X[rev4(b) + 16(c + 3 rev2(d))]; for m = 5, 7 position 4v + 2(b mod 2) +
// (b div 2) holds X[4(2(j + m b) + h) + r(t)] with t = v div 2m, h = (v mod
// 2m) div m, j = v mod m, r = (0, 2, 1, 3).
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "platform/types.h"

namespace kzp {

// By radix index 0..3 (m = 1, 3, 5, 7).
struct C17_RowKernels {
  const char* name;
  C17_RowForward fwd[4];
  C17_RowSquare sqr[4];
  C17_RowMultiply mul[4];
};

const C17_RowKernels& c17_row_kernels();
const C17_RowKernels& c17_row_kernels_portable();
const C17_RowKernels& c17_row_kernels_avx2();

void C17_row_fwd_m1(const C17_PrimeBlock* block, u64_t* row);
void C17_row_sqr_m1(const C17_PrimeBlock* block, u64_t* row);
void C17_row_mul_m1(const C17_PrimeBlock* block, u64_t* row, const u64_t* other);
void C17_row_fwd_m3(const C17_PrimeBlock* block, u64_t* row);
void C17_row_sqr_m3(const C17_PrimeBlock* block, u64_t* row);
void C17_row_mul_m3(const C17_PrimeBlock* block, u64_t* row, const u64_t* other);
void C17_row_fwd_m5(const C17_PrimeBlock* block, u64_t* row);
void C17_row_sqr_m5(const C17_PrimeBlock* block, u64_t* row);
void C17_row_mul_m5(const C17_PrimeBlock* block, u64_t* row, const u64_t* other);
void C17_row_fwd_m7(const C17_PrimeBlock* block, u64_t* row);
void C17_row_sqr_m7(const C17_PrimeBlock* block, u64_t* row);
void C17_row_mul_m7(const C17_PrimeBlock* block, u64_t* row, const u64_t* other);

}  // namespace kzp
