// The output seams of the multi-prime transforms on the 48-bit limb grid (VST
// and C17): the window of product words a stage writes, and the block records
// that carry between the output blocks of a row transform.
//
// Rows form 2^B output blocks of 2^(L-B) rows; rows of one block arrive in
// increasing order, blocks in parallel. Record b (S = f/2 + 1 signed limbs on
// the 48-bit grid) carries the running carry of block b.
//
// Seam area: the 2^B records (8*S bytes each), then one summary per block of
// 8*(S + 1) bytes for windows that start above word 0: the block's first 2S
// words and whether its words after them up to the window's start are all ones
// or all zero, so that the carries from below reach the window as in the whole
// product. vst_seam_area_bytes gives the size.
#pragma once
#include "multiply/limb48_kernels.h"
#include "platform/types.h"

namespace kzp {

inline u32_t vst_seam_limbs(u32_t f) { return f / 2 + 1; }
inline u64_t vst_seam_area_bytes(u32_t f, u32_t B) { return (u64_t)8 * (2 * vst_seam_limbs(f) + 1) << B; }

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

// The window and the block seams of an output stage on the 48-bit limb grid
// (VST's, and C17's over per-prime rows): where a row's limbs go once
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
  void store_limbs(const Limb48_Kernels& K, u32_t f, u64_t R, u64_t r, s64_t* limbs, u32_t* spare);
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

// The signed record (S limbs at 48-bit steps) as 2S words of 32 bits, two's
// complement.
void vst_record_to_words(const s64_t* record, u32_t S, u32_t* words);

}  // namespace kzp
