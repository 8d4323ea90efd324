// CRT output kernels of the 32-bit NTT: the f residues of every point of one
// block (one row of c points) recombined into the point's value X, the
// representative of smallest magnitude, as f 32-bit words in two's complement.
//
// Per point: the column sums of S = sum y_i*E_i over 32-bit columns, the
// quotient q = round(K*(A_f + A_(f-1)*2^-32)) in double precision (K = 2^(32f)/P,
// two fused multiply-adds), X = S - q*P exactly in signed columns, and one carry
// normalisation. The estimate relies on rounding to nearest.
#pragma once
#include "multiply/ntt32/n32_table.h"

namespace kzp {

// residues: f rows of c values (prime i's row i*(V + 1) vectors from the start),
// each below 2^32 and congruent to the point's residue; the constants' basis may
// have the normalisation folded in. out: f rows of c words (row j at j*c words),
// word j of each point's X. Returns the block top: the OR over the points of
// t ^ (t >> 31), t the top word as a signed value.
using N32_CrtKernel = u32_t (*)(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f3(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f4(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f5(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f6(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f7(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f8(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
u32_t NTT32_crt_f9(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out);
// The named kernels run the program's table (n32_kernels.h), which holds them for
// f = 3 to 9.

}  // namespace kzp
