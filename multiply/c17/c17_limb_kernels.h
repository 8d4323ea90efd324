// One transform row of operand limbs to the residues of every prime of an
// entry, one kernel per prime count: the input stage's reduction on its own.
//
// Limb row: n = f/2 planes of R limbs below 2^48 (limb j of point q at
// limbs[j*R + q]), point q worth the sum of limb_j * 2^(48j). Output: one
// unpacked row of all primes (prime i's R lanes at i*(R/4 + 1) vectors),
// canonical. An entry of another prime count is a broken precondition.
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "platform/types.h"

namespace kzp {

void C17_reduce_limbs_f4(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);
void C17_reduce_limbs_f5(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);
void C17_reduce_limbs_f6(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);
void C17_reduce_limbs_f7(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);
void C17_reduce_limbs_f8(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);
void C17_reduce_limbs_f9(const C17_TableEntry* entry, u64_t* out, const u64_t* limbs);

}  // namespace kzp
