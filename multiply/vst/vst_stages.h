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
// (S signed limbs on the 48-bit grid) carries the running carry of block b.
//
// Seam area: the 2^B records (8*S bytes each), then one summary per block of
// 8*(S + 1) bytes for windows that start above word 0: the block's first 2S
// words and whether its words after them up to the window's start are all ones
// or all zero, so that the carries from below reach the window as in the whole
// product. vst_seam_area_bytes gives the size.
#pragma once
#include "multiply/input_stage.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace kzp {

// Words of one row: 24*(f-1)*R/32.
inline u64_t vst_row_words(const VST_TableEntry* e) { return e->row_capacity_bits / 32; }
inline u32_t vst_seam_limbs(u32_t f) { return f / 2 + 1; }
inline u64_t vst_seam_area_bytes(u32_t f, u32_t B) { return (u64_t)8 * (2 * vst_seam_limbs(f) + 1) << B; }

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

// The window of product words [lo, hi) that a stage writes (out holds word lo).
struct VST_Window {
  u32_t* out;
  u64_t lo, hi;
};
struct VST_SeamDescriptor {
  u32_t levels;      // L: 2^L rows
  u32_t seam_shift;  // B: 2^B output blocks
  s64_t* seam_buffer;
};

struct VST_Kernels;

// The window and the block seams of an output stage on the 48-bit limb grid
// (this engine's, and C17's over per-prime rows): where a row's limbs go once
// recombined, and the finishes that add the block records.
class VST_OutputSeams {
 public:
  u64_t W = 0;  // words per row
  u32_t S = 0;  // limbs of a seam record, f/2 + 1
  VST_SeamDescriptor* seams = nullptr;
  VST_Window window = {nullptr, 0, 0};
  VST_SeamDescriptor own_seams = {0, 0, nullptr};

  // Row r's limbs (f a point, R points; overwritten): the carry through the
  // record of the row's block, then the row's W words packed into the window,
  // or into spare (W words) when the window cuts the row. The rows of a block
  // that starts below the window record the words below its start.
  void store_limbs(const VST_Kernels& K, u32_t f, u64_t R, u64_t r, s64_t* limbs, u32_t* spare);
  // Adds the block records at the block starts; returns the carry out of the
  // window's top (0 when the window ends below the product's top).
  s32_t finish_linear();
  // Modulo 2^(32*hi) - 1: the last record and every carry out of the top folded
  // in at word 0. Returns 0.
  s32_t finish_cyclic();
  // Modulo 2^(32*hi) + 1: the last record subtracted at word 0; returns the
  // wrap flag (1 when the words are all zero and the value is 2^(32*hi)).
  s32_t finish_negacyclic();
  // The window copied, f's record size, L = levels, the seam area
  // (vst_seam_area_bytes(f, B) bytes, zeroed here; may be null) and B.
  void set_seams(const VST_Window& w, u32_t f, u32_t levels, s64_t* seam_buffer, u32_t seam_shift);

 protected:
  // Adds the record (S limbs) with the carry-in at word s, running the carry to
  // e - 1 within the window; the block's summary when s lies below the window.
  s32_t add_seam(u64_t s, u64_t e, const s64_t* record, s32_t carry, u64_t block);
  s64_t* summary(u64_t block) const;
};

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

// The signed record (S limbs at 48-bit steps) as 2S words of 32 bits, two's
// complement.
void vst_record_to_words(const s64_t* record, u32_t S, u32_t* words);

}  // namespace kzp
