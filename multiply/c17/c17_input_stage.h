// The input stage over the per-prime-row tables of the 48-bit NTT: row r of
// an operand (32-bit words, least significant first) to the row's residues
// of every prime of the table entry.
//
// Geometry (the entry's): R points a row, b = 24*(f-1) bits a point, so row
// r is the operand words r*W .. r*W + W - 1 with W = 3*(f-1)*R/4. A point is
// cut into 48-bit fields from the bottom, the last one 24 bits wide for even
// f, into f/2 planes of R fields in the work area (8*R*(f/2) bytes); the
// destination is a residue row: f unpacked prime rows of c + 1 vectors, prime
// i's run at i*(c+1)*32 bytes, point n in lane n%4 of vector n/4, canonical.
// A row wholly beyond the operand is zero throughout, pad vectors included;
// the pad vectors of a row read from the operand are not written.
//
// One class per prime count; load is the shared one of InputStage, unpack
// the 48-bit field split of the VST stages, the reduction the prime count's
// kernel (C17_reduce_row_f4 .. C17_reduce_row_f9, c17_input_kernels.h).
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "multiply/input_stage.h"
#include "platform/types.h"

namespace kzp {

// Operand words of one row of R points of 24*(f-1) bits: 3*(f-1)*R/4 for f
// = 4 .. 9, 0 for any other f.
constexpr u64_t C17_input_words_per_row(u32_t f, u64_t R) { return f >= 4 && f <= 9 ? 3 * (u64_t)(f - 1) * R / 4 : 0; }

class C17_InputStage : public InputStage {
 public:
  const C17_TableEntry* entry = nullptr;

  void unpack(void* work, const u32_t* source) const override;

 protected:
  C17_InputStage(const C17_TableEntry* e, const u32_t* words, u64_t n);
};

// Storage for an input stage of any f.
struct C17_InputStageStorage {
  alignas(16) unsigned char bytes[64];
};

// The stage of the entry's f over the n words at words, built in place; null
// for a null place or an f outside 4..9.
C17_InputStage* make_C17_InputStage(void* place, const C17_TableEntry* entry, const u32_t* words, u64_t n);

}  // namespace kzp
