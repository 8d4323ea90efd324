// The output stage over the per-prime-row tables of the 48-bit NTT: the rows
// the inverse leaves (residue rows, c17_input_stage.h, lanes lazy) back to
// product words in a window.
//
// store_row, per row r (W words, C17_input_words_per_row): nothing for a row at or
// above the window's end; else the lanes times 1/(m*2^k), the recombination
// of every point into f signed digits (c17_table_kernels().crt), the carry
// through the seam record of the row's block (S = f/2 + 1 limbs 48 bits
// apart), and the W words packed into the window. The carry and pack are the
// 48-bit limb kernels (limb48_kernels.h), and the seams, blocks, windows above
// word 0 and the three finishes are the shared output seams (VST_OutputSeams,
// output_seams.h): rows form 2^B blocks of 2^(L-B) rows, the rows of a block in
// increasing order, blocks in parallel; the seam area is
// vst_seam_area_bytes(f, B).
#pragma once
#include "multiply/c17/c17_input_stage.h"
#include "multiply/output_seams.h"
#include "platform/types.h"

namespace kzp {

class C17_OutputStage : public VST_OutputSeams {
 public:
  const C17_TableEntry* entry = nullptr;
  u32_t scale_index = 0;

  // Row r from its residue row (overwritten) with the work area (8*f*R
  // bytes); answers the row's redundancy word (0 for a row at or above the
  // window's end).
  u64_t store_row(u64_t* residues, u64_t r, void* work);
  virtual u64_t crt(const u64_t* residues, s64_t* digits) const = 0;

  virtual ~C17_OutputStage() = default;
};

struct C17_OutputStageStorage {
  alignas(16) unsigned char bytes[128];
};

// The stage of the entry's f: window copied, scale index k, L = levels, seam
// area (vst_seam_area_bytes(f, B) bytes, zeroed here; may be null) and seam
// shift B. L = 0 with B > 0 is the "Invalid Function Parameters:   " report;
// null for a null place or an f outside 4..9.
C17_OutputStage* make_C17_OutputStage(void* place, const C17_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift);

// The recombination kernels by prime count (c17_table_kernels().crt).
u64_t C17_crt_f4(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);
u64_t C17_crt_f5(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);
u64_t C17_crt_f6(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);
u64_t C17_crt_f7(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);
u64_t C17_crt_f8(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);
u64_t C17_crt_f9(const C17_TableEntry* entry, const u64_t* residues, s64_t* digits);

}  // namespace kzp
