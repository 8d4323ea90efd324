// The input and output stages of the VST transform: operand words to the
// residues of a work row, and the residues of a finished row back to product
// words.
//
// Input stage (one class per prime count f): row r of the operand is its words
// r*W .. r*W + W - 1, W = 3*(f-1)*R/4; every point takes 24*(f-1) bits, cut into
// 48-bit fields (the 48-bit limb unpack) and folded into one residue per prime
// from the top field down: x = next + (x*2^48 + q*p), q nearest to x*(-2^48/p).
// Each residue lies between -p/2 and 2^48 + p/2.
//
// Output stage (bases by seam limbs S = f/2 + 1, a class per f): per row, the
// residues times 1/(m*2^k) reduced, the CRT of every point into f limbs 48 bits
// apart, the carry through the row's block record, and the digits packed into
// the row's W words of the window. Rows form 2^B output blocks of 2^(L-B) rows;
// rows of one block arrive in increasing order, blocks in parallel. Record b
// (S signed limbs on the 48-bit grid) carries the running carry of block b; the
// window and the seams are the shared output seams (output_seams.h).
#pragma once
#include "multiply/input_stage.h"
#include "multiply/output_seams.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace kzp {

// Words of one row: 24*(f-1)*R/32.
inline u64_t vst_row_words(const VST_TableEntry* e) { return e->row_capacity_bits / 32; }

class VST_InputStage : public InputStage {
 public:
  const VST_TableEntry* entry = nullptr;

  // load(row, r, row area): the f prime rows of work row `row` from operand row r,
  // the row area holding the field planes.
  void reduce(void* destination, const void* work) const override;
  void unpack(void* work, const u32_t* source) const override;

 protected:
  VST_InputStage(const VST_TableEntry* e, const u32_t* words, u64_t n);
};

// Storage for an input stage of any f.
struct VST_InputStageStorage {
  alignas(16) unsigned char bytes[96];
};
// The stage of the entry's f over n words, or null for a null place or an f
// outside 4..9.
VST_InputStage* make_VST_InputStage(void* place, const VST_TableEntry* entry, const u32_t* words, u64_t n);

class VST_OutputStage : public VST_OutputSeams {
 public:
  const VST_TableEntry* entry = nullptr;
  u8_t state = 0;
  u32_t scale_index = 0;
  // Prime j's factor of the scaling: 1/(m*2^k) times ((M/p_j) mod p_j)^-1.
  double crt_factors[9] = {};

  // Converts row r from its residues (a work row, overwritten) with the limb
  // scratch (8*f*R bytes); returns the row's overflow word (0 for a row at or
  // above the window's end).
  virtual u64_t block_crt(double* residues, u64_t r, void* scratch);
  virtual u64_t crt(const double* residues, s64_t* limbs) = 0;

  virtual ~VST_OutputStage() = default;
};

template <u32_t F>
class VST_OutputStageF final : public VST_OutputStage {
 public:
  u64_t crt(const double* residues, s64_t* limbs) override;
};

struct VST_OutputStageStorage {
  alignas(16) unsigned char bytes[192];
};

// Builds the stage of the entry's f: window copied, scale index k, L = levels,
// seam area (vst_seam_area_bytes(f, B) bytes, zeroed here; may be null) and
// seam shift B. L = 0 with B > 0 is the "Invalid Function Parameters:   "
// report; null for a null place or an f outside 4..9.
VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry, const VST_Window& window, u32_t k,
                                      u32_t levels, s64_t* seam_buffer, u32_t seam_shift);
// The default stage: empty window, scale index 0, L = B = 0, no seam area.
VST_OutputStage* make_VST_OutputStage(void* place, const VST_TableEntry* entry);

}  // namespace kzp
