// The output stage over the per-prime-row tables of the 48-bit NTT: the rows
// the inverse leaves (residue rows, c17_input_stage.h, lanes lazy) back to
// product words in a window.
//
// store_row, per row r (W words, c17_row_words): nothing for a row at or
// above the window's end; else the lanes times 1/(m*2^k), the recombination
// of every point into f signed digits (c17_table_kernels().crt), the carry
// through the seam record of the row's block (S = f/2 + 1 limbs 48 bits
// apart), and the W words packed into the window. The carry and pack are the
// 48-bit limb kernels of the VST stages, and the seams, blocks, windows above
// word 0 and the three finishes follow the VST output stage (vst_stages.h):
// rows form 2^B blocks of 2^(L-B) rows, the rows of a block in increasing
// order, blocks in parallel; the seam area is vst_seam_area_bytes(f, B).
#pragma once
#include "multiply/c17/c17_input_stage.h"
#include "multiply/vst/vst_stages.h"
#include "platform/types.h"

namespace kzp {

class C17_OutputStage {
 public:
  const C17_TableEntry* entry = nullptr;
  u64_t W = 0;  // words per row
  u32_t scale_index = 0;
  VST_SeamDescriptor* seams = nullptr;
  VST_Window window = {nullptr, 0, 0};
  VST_SeamDescriptor own_seams = {0, 0, nullptr};

  // Row r from its residue row (overwritten) with the work area (8*f*R
  // bytes); answers the row's redundancy word (0 for a row at or above the
  // window's end).
  u64_t store_row(u64_t* residues, u64_t r, void* work);
  // Adds the block records at the block starts; the carry out of the
  // window's top (0 when the window ends below the product's top).
  s32_t finish_linear();
  // Modulo 2^(32*hi) - 1: the last record and every carry out of the top
  // folded in at word 0. Returns 0.
  s32_t finish_cyclic();
  // Modulo 2^(32*hi) + 1: the last record subtracted at word 0; the wrap flag.
  s32_t finish_negacyclic();

  virtual u64_t crt(const u64_t* residues, s64_t* digits) const = 0;
  virtual ~C17_OutputStage() = default;

 protected:
  virtual s32_t add_seam(u64_t s, u64_t e, const s64_t* record, s32_t carry, u64_t block) = 0;
  s64_t* summary(u64_t block) const;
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
