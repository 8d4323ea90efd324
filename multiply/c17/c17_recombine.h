// The recombination of the 48-bit NTT's points and its redundancy check,
// shared by the in-memory transform and the one over swap files.
#pragma once
#include "multiply/c17/c17_tables.h"
#include "platform/types.h"

namespace kzp {

// P points' residues (point i's residue of prime j at res[4*groups*i + j],
// canonical) to the signed point values in f digit planes of 48 bits
// (digit d of point i at coefs[d*P + i], the top digit signed). Answers the OR
// of the top digits' excess over 2^kb: nonzero when a value left its bound.
// The kernel tables hold it (portable) or its vector form C17_recombine_avx2
// (vesk's choice: P a multiple of 4, digits in [-2^47, 2^47] below a signed
// top digit, and a bound one bit wider); call it through c17_kernels().
u64_t C17_recombine(const C17_Entry* e, u32_t kb, u64_t P, const u64_t* res, s64_t* coefs);
u64_t C17_recombine_avx2(const C17_Entry* e, u32_t kb, u64_t P, const u64_t* res, s64_t* coefs);

// Prints "Redundancy Check Failed:  Coefficient is too large." and raises
// code 1 when top != 0.
void C17_check_redundancy(u64_t top);

}  // namespace kzp
