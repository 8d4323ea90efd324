// Standalone VST tables and row helpers: the tables of one prime or one entry in
// memory an object owns (outside any lookup table), radix-4 passes across rows
// with scalar twiddles, a row scaling, row magnitudes and debug printers. No part
// of the program calls them; they serve work on the tables of one prime.
#pragma once
#include "multiply/vst/vst_table.h"
#include "platform/memory/guarded_block.h"
#include "platform/types.h"

namespace kzp {

// One prime's block up to and including its root tables, followed by its level
// area for the pair {D, max depth}.
class VST_PrimeTable {
 public:
  VST_PrimeTable(const VST_PrimeSet* set, u32_t index, u32_t D, u32_t max_depth);
  VST_PrimeBlock* block() const { return (VST_PrimeBlock*)buffer_.get(); }

 private:
  OwnedBuffer buffer_;
};

// A complete prime block (row fields and row kernels included) followed by its
// level area; D = row shift + min depth.
class VST_PrimeTableFull {
 public:
  VST_PrimeTableFull(const VST_PrimeSet* set, u32_t index, u32_t min_depth, u32_t max_depth);
  VST_PrimeBlock* block() const { return (VST_PrimeBlock*)buffer_.get(); }

 private:
  OwnedBuffer buffer_;
};

// The tables of a described entry in a block of their own; the entry's block
// pointers point into it, so it must outlive every use of the entry.
OwnedBuffer VST_TableEntry_build_owned(VST_TableEntry* entry);

// Two levels across four rows x_t = X + t*a padded rows (level L >= 2, column
// col), with the scalar level tables: forward (decimation in frequency, every
// output reduced) and inverse (decimation in time, outputs left as sums of up to
// three residues). Forward then inverse gives 4*x_t.
void VST_rowpass_fwd_r4(const VST_PrimeBlock* b, double* X, u64_t a, u32_t L, u64_t col);
void VST_rowpass_inv_r4(const VST_PrimeBlock* b, double* X, u64_t a, u32_t L, u64_t col);
// Every point of a row times 1/(m*2^k) (modular product).
void VST_scale_row(const VST_PrimeBlock* b, double* row, u32_t k);
// The largest |x|/p and |x|*2^25 over a row's points (0 for an empty row).
double VST_row_max_ratio(const VST_PrimeBlock* b, const double* row);
double VST_row_max_scaled(const VST_PrimeBlock* b, const double* row);
// The row's values as integers in braces, then a line break.
void VST_print_block_row(const VST_PrimeBlock* b, const double* row);
void VST_print_entry_row(const VST_TableEntry* e, const double* row);

// The head of a prime block: p, the truncated -1/p, then its next two vectors.
void print_prime_block(const VST_PrimeBlock* b);

}  // namespace kzp
