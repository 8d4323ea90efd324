// The kernel table of the 32-bit NTT: every kernel of the engine in one record of
// function pointers. Two tables exist: the portable one (corvo's kernels, and in
// vesk the reference of the vector ones) and the AVX2 one (vesk). n32_kernels()
// is the program's choice, made in one place (n32_kernels.cpp); the kernels' own
// names (NTT32_fwd_r4, NTT32_fwd_block, NTT32_crt_f5, ...) run through it.
//
//   n32_kernels_impl.h     the kernels written once over an operations type
//   n32_kernels.cpp        the portable table, and the choice
//   n32_kernels_avx2.cpp   the AVX2 table
//
// The stage kernels (input, output, CRT) and the root powers have vector forms
// that are other algorithms than their portable forms; they stay two bodies, in
// their own files, and the tables take them from there.
#pragma once
#include "multiply/ntt32/n32_crt_output.h"
#include "multiply/ntt32/n32_input_stage.h"
#include "multiply/ntt32/n32_output_stage.h"
#include "multiply/ntt32/n32_table.h"
#include "multiply/ntt32/n32_tiles_stage.h"
#include "multiply/ntt32/n32_twiddles.h"

namespace kzp {

// The three row kernels of one radix.
struct N32_RowKernels {
  N32_RowForward forward;
  N32_RowSquare square;
  N32_RowMultiply multiply;
};

struct N32_Kernels {
  const char* name;  // "portable" or "AVX2"

  // The leaves: radix 4 or 8, direction, kind (0 without twiddles, 1 scalar
  // rows at a column offset, 2 vector twiddle tables); rows s padded rows apart.
  void (*leaf)(u32_t radix, bool inverse, int kind, const N32_PrimeBlock* b, u32_t* data, u64_t s, u32_t L, u64_t c);
  // The radix splits over the leaves (a >= 2 levels of a sub-column).
  void (*fwd_radix_split)(const N32_PrimeBlock* b, u32_t a, u64_t s, u32_t* rows, u32_t L, u64_t c);
  void (*inv_radix_split)(const N32_PrimeBlock* b, u32_t a, u64_t s, u32_t* rows, u32_t L, u64_t c);
  // Row kernels of radix m = 1, 3, 5, 7 at index m/2.
  N32_RowKernels rows[4];
  // The same splits over the vector-twiddle leaves: levels of a group of padded
  // rows seen as rows c + t*2^(I-a) of a transform of R*2^I points.
  void (*fwd_points_split)(const N32_PrimeBlock* b, u32_t a, u64_t s, u32_t* rows, u32_t I, u64_t c);
  void (*inv_points_split)(const N32_PrimeBlock* b, u32_t a, u64_t s, u32_t* rows, u32_t I, u64_t c);
  // The bottom of the splits: a block of 2^a rows (a at most the block depth)
  // through its last levels and the row kernels (forward), or through the
  // pointwise step (U null: square), the row kernels and its first levels; and
  // the single-block paths of a whole transform of 2^L rows.
  void (*forward_leaf)(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* block);
  void (*inverse_leaf)(const N32_TableEntry* e, u32_t a, u32_t* scratch, u32_t* T, const u32_t* U);
  void (*forward_single)(const N32_TableEntry* e, const N32_RowLoader& stage, u32_t L, u32_t* scratch, u32_t* T,
                         void* stage_scratch);
  u32_t (*inverse_single)(const N32_TableEntry* e, const N32_RowStorer& stage, u32_t L, u32_t* scratch, const u32_t* T,
                          const u32_t* U, void* stage_scratch);

  // Block transforms (Z in data rows); L above the twiddle depth is the fatal
  // report. They fence their streaming stores before they return.
  void (*fwd_block)(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                    const NTT32_TwiddleState* st);
  void (*inv_block)(const N32_TableEntry* e, u32_t L, u32_t* scratch, u32_t* data, u64_t Z,
                    const NTT32_TwiddleState* st);
  // The pieces of the blocks: data strides in data rows, scratch strides in
  // padded rows.
  void (*fwd_head)(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss, const u32_t* src,
                   u64_t ds, u32_t L, u64_t col);
  void (*fwd_tail)(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst,
                   u64_t ds, N32_TwiddleRecord* rec);
  void (*inv_head)(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* dst, u64_t ss, const u32_t* src,
                   u64_t ds, N32_TwiddleRecord* rec);
  void (*inv_tail)(const N32_TableEntry* e, const N32_PrimeBlock* b, u32_t a, u32_t* src, u64_t ss, u32_t* dst,
                   u64_t ds, u32_t L, u64_t col);

  // Tiles (cyclic flag, stage, first stage row, levels c, tile buffer, first
  // data row, Z, state, stage scratch); the inverse returns the OR of the block
  // tops.
  void (*fwd_tile)(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t r0, u32_t c, u32_t* tile,
                   u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch);
  u32_t (*inv_tile)(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t r0, u32_t c, u32_t* tile,
                    const u32_t* data, u64_t Z, const NTT32_TwiddleState* st, void* scratch);
  // The unrolled dispatchers and the sixteen kernels [d - 2][negacyclic][column
  // not 0].
  void (*fwd_unrolled)(const N32_TableEntry* e, bool cyclic, const N32_RowLoader& stage, u64_t in_row, u64_t in_stride,
                       u32_t d, u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch);
  u32_t (*inv_unrolled)(const N32_TableEntry* e, bool cyclic, const N32_RowStorer& stage, u64_t out_row,
                        u64_t out_stride, u32_t d, u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch);
  void (*fwd_in[2][2][2])(const N32_TableEntry* e, const N32_RowLoader& stage, u64_t in_row, u64_t in_stride,
                          u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch);
  u32_t (*inv_out[2][2][2])(const N32_TableEntry* e, const N32_RowStorer& stage, u64_t out_row, u64_t out_stride,
                            u32_t* rows, u64_t S, u32_t g, u64_t j, void* scratch);

  // Root powers (table t of the group blocks) and the cross-level step.
  void (*root_pow)(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
  void (*twiddles_jump)(const NTT32_TwiddleState* st, const N32_TableEntry* e);

  // Stage kernels of prime count f = 3 to 9 at index f - 3.
  const N32_InputKernels* input;
  const N32_OutputKernels* output;
  const N32_CrtKernel* crt;

  // The fence that orders streaming stores before a task reports completion.
  void (*fence)();
};

// The program's table: AVX2 in vesk, portable in corvo.
const N32_Kernels& n32_kernels();
// The two tables; the AVX2 one exists in vesk only.
const N32_Kernels& n32_kernels_portable();
const N32_Kernels& n32_kernels_avx2();

// The separately written kernels the tables take (the _avx2 ones in vesk only).
extern const N32_InputKernels n32_input_kernels_portable[7];
extern const N32_InputKernels n32_input_kernels_avx2[7];
extern const N32_OutputKernels n32_output_kernels_portable[7];
extern const N32_OutputKernels n32_output_kernels_avx2[7];
extern const N32_CrtKernel n32_crt_kernels_portable[7];
extern const N32_CrtKernel n32_crt_kernels_avx2[7];
void n32_root_pow_portable(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
void n32_root_pow_avx2(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out);
void n32_twiddles_jump_portable(const NTT32_TwiddleState* st, const N32_TableEntry* e);
void n32_twiddles_jump_avx2(const NTT32_TwiddleState* st, const N32_TableEntry* e);

// A table's row kernels of radix m; null for m other than 1, 3, 5, 7.
const N32_RowKernels* n32_row_kernels_of(const N32_Kernels& k, u32_t m);

// The kernel label of the build information.
void NTT32_print_kernel_label();

}  // namespace kzp
