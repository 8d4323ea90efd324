// The stages of the out-of-core 48-bit NTT: the input stage the first forward
// pass converts its rows through, and the output stage the last inverse pass
// hands its rows to, with the carries between the rows and the finishes over
// the output swap file.
//
// A row is 16*m consecutive points of every group, group after group:
//
//   row:  | group 0: 16m vectors | group 1: 16m vectors | ... |   (32*groups*16m bytes)
//
// and carries 12*m*(f-1) 32-bit words of an operand or a product (24*(f-1)
// bits a point).
//
// Output geometry: the product's 2^L rows fall into 2^d regions of 2^(L-d)
// consecutive rows. A batch of the last pass holds, for every region, a run of
// `columns` consecutive rows of it (from row first_column of the region):
//
//   batch:  | region 0: run | region 1: run | ... |
//
// finish_chunk turns one region's run into words, carrying from row to row
// through the region's record, which it keeps for the region's next run. After
// the last batch the finishes add every region's record at the start of the
// next region in the file and, for the cyclic and negacyclic products, the top
// one at word 0. A window that starts above word 0 still gets exact words: the
// stage keeps a summary of the words below the window of every region that
// starts below it (its first words, and whether the rest are all ones or all
// zero), so a carry from below reaches the window as it would in memory.
#pragma once
#include "multiply/c17/c17_kernels.h"
#include "multiply/c17/c17_swap_plan.h"
#include "multiply/c17/c17_tables.h"
#include "storage/swap_file.h"

namespace kzp {

// The points of a row of m: 16*m.
constexpr u64_t c17_row_points(u32_t m) { return (u64_t)m << C17_ROW_SHIFT; }

class C17_SwapInputStage {
 public:
  const C17_Entry* entry = nullptr;
  const C17_Kernels* kernels = nullptr;
  u64_t words_per_row = 0;  // 12*m*(f-1)
  u64_t bytes_per_row = 0;
  const u32_t* words = nullptr;
  u64_t rows = 0;

  explicit C17_SwapInputStage(const C17_Entry* e);
  // Aims the stage at rows*words_per_row operand words: row 0 is the first.
  C17_SwapInputStage& bind_rows(const u32_t* source, u64_t count);
  // The canonical residues of row `row` of every group into dest (one row of
  // the layout above); area: area_bytes().
  void load_row(u64_t* dest, u64_t row, void* area) const;
  static u64_t area_bytes(u32_t f, u32_t m);
};

// Product words [lo, hi) stored from ref: word w at ref.offset + 4*(w - lo).
struct C17_StreamWindow {
  SwapRef ref;
  u64_t lo, hi;
};

class C17_SwapOutputStage {
 public:
  // The signed words a record spans, and the summary of a region: its first
  // SEAM_WORDS words, then the flags.
  static constexpr u32_t SEAM_WORDS = 10;
  static constexpr u32_t SUMMARY_U64 = SEAM_WORDS / 2 + 1;

  const C17_Entry* entry = nullptr;
  const C17_Kernels* kernels = nullptr;
  u32_t k = 0, kb = 0;         // the transform's k, and k + ceil(log2 m)
  u32_t region_levels = 0;     // d
  u64_t region_words = 0;      // words of one region
  u64_t words_per_row = 0;     // W
  u64_t window_lo = 0;         // where the stream window starts
  s64_t* records = nullptr;    // 2^d records of R slots
  u64_t* summaries = nullptr;  // 2^d summaries
  u32_t* target = nullptr;     // the batch's words
  u64_t columns = 0, first_column = 0;

  // Over the seam area of seam_bytes (zeroed here): L row levels, d region
  // levels and the first word of the output window.
  C17_SwapOutputStage(const C17_Entry* e, u32_t k, u32_t L, u32_t d, void* seams, u64_t window_lo);
  static u64_t seam_bytes(u32_t f, u32_t d);
  static u64_t area_bytes(u32_t f, u32_t m);

  // Aims the stage at a batch of runs of `count` rows from row `first` of each
  // region: region r's run has its words at words + r*count*W.
  void bind_rows(u32_t* words, u64_t count, u64_t first);
  // Region r's run (its rows at rows, one after another) to words, carried
  // through the region's record; answers the OR of the redundancy words.
  u64_t finish_chunk(u64_t r, const u64_t* rows, void* area);

  // After the last batch, with the window the words went to and n words of
  // scratch. Linear: adds the regions' records at the regions' starts.
  // Cyclic: also folds the top record and what leaves the top back in at word
  // 0 until nothing is left. Negacyclic: subtracts them there; answers the
  // wrap flag (1 when the residue is 2^(32*hi)).
  void finish_linear(const C17_StreamWindow& w, u32_t* scratch, upL_t n);
  void finish_cyclic(const C17_StreamWindow& w, u32_t* scratch, upL_t n);
  int finish_negacyclic(const C17_StreamWindow& w, u32_t* scratch, upL_t n);

 private:
  s32_t region_carries(const C17_StreamWindow& w, u32_t* scratch, upL_t n);
};

}  // namespace kzp
