// The kernel table of the 64-bit NTT: every kernel of the engine, in one record
// of function pointers. Two tables exist: the portable one (corvo's kernels, and
// in vesk the reference of the vector ones) and the AVX2 one (vesk). n64_kernels()
// is the program's choice, made in one place (n64_kernels.cpp); the kernels' own
// names (NTT64_fwd_r4, NTT64_fwd_block, NTT64_crt_f5, ...) run through it.
//
//   n64_kernels_impl.h     the kernels written once over an operations type
//   n64_kernels.cpp        the portable table, and the choice
//   n64_kernels_avx2.cpp   the AVX2 table
//
// The stage kernels (input, output, CRT) and the root powers have vector forms
// that are other algorithms than their portable forms; they stay two bodies, in
// their own files, and the tables take them from there.
#pragma once
#include "multiply/ntt64/n64_crt_output.h"
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_row_kernels.h"
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_tiles_stage.h"
#include "multiply/ntt64/n64_twiddles.h"

namespace kzp {

struct N64_Kernels {
  const char* name;  // "portable" or "AVX2"

  // Column leaves (n64_leaves.h): radix 4 or 8, direction, kind (0 level tables
  // without a product at index 0, 1 level tables with a column offset, 2 point
  // tables).
  void (*leaf)(u32_t radix, bool inverse, int kind, const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c);
  // Row kernels of row radix m = 1, 3, 5, 7 at index m / 2 (n64_row_kernels.h).
  N64_RowKernels rows[4];

  // Block kernels (n64_block_kernels.h), data strides in row groups. The kernels
  // that store with streaming stores fence them before they return.
  void (*fwd_block)(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g, const N64_TwiddleState* st);
  void (*inv_block)(const N64_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t g, const N64_TwiddleState* st);
  void (*fwd_gather)(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                     const u64_t* data, u64_t ds, u32_t L, u64_t idx);
  void (*fwd_scatter)(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss, u64_t* data,
                      u64_t ds, N64_TwiddleRecord* rec);
  void (*fwd_twiddle_level)(const N64_PrimeBlock* b, const u64_t* inA, const u64_t* inB, u64_t* outA, u64_t* outB,
                            N64_TwiddleRecord* rec);
  void (*inv_gather)(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss,
                     const u64_t* data, u64_t ds, N64_TwiddleRecord* rec);
  void (*inv_scatter)(const N64_TableEntry* e, const N64_PrimeBlock* b, u32_t a, u64_t* scratch, u64_t ss, u64_t* data,
                      u64_t ds, u32_t L, u64_t idx);
  void (*inv_twiddle_level)(const N64_PrimeBlock* b, u64_t* outA, u64_t* outB, const u64_t* inA, const u64_t* inB,
                            N64_TwiddleRecord* rec);

  // Tiles and length-specific kernels (n64_tiles.h, n64_length_kernels.h).
  void (*fwd_tile)(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t col, u32_t c, u64_t* tile,
                   u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
  u64_t (*inv_tile)(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t col, u32_t c, u64_t* tile,
                    const u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
  // The tiles of 2^c rows, c = 2 or 3; negacyclic or cyclic.
  void (*fwd_tile_leaf)(const N64_TableEntry* e, bool negacyclic, u32_t c, const N64_RowLoader& stage, u64_t col,
                        u64_t* tile, u64_t* data, u64_t stride, const N64_TwiddleState* state, void* stage_scratch);
  u64_t (*inv_tile_leaf)(const N64_TableEntry* e, bool negacyclic, u32_t c, const N64_RowStorer& stage, u64_t col,
                         u64_t* tile, const u64_t* data, u64_t stride, const N64_TwiddleState* state,
                         void* stage_scratch);
  void (*fwd_unrolled)(const N64_TableEntry* e, bool cyclic, const N64_RowLoader& stage, u64_t src_row, u64_t src_step,
                       u32_t d, u64_t* dest, u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
  u64_t (*inv_unrolled)(const N64_TableEntry* e, bool cyclic, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step,
                        u32_t d, u64_t* src, u64_t src_step, u32_t g, u64_t index, void* stage_scratch);
  // The unrolled kernels of 2^d rows, [d - 2][negacyclic][twiddle index given].
  void (*fwd_in[2][2][2])(const N64_TableEntry* e, const N64_RowLoader& stage, u64_t src_row, u64_t src_step,
                          u64_t* dest, u64_t dest_step, u32_t g, u64_t index, void* stage_scratch);
  u64_t (*inv_out[2][2][2])(const N64_TableEntry* e, const N64_RowStorer& stage, u64_t dst_row, u64_t dst_step,
                            u64_t* src, u64_t src_step, u32_t g, u64_t index, void* stage_scratch);

  // Root powers and the advance of a twiddle state (n64_twiddles.h).
  void (*root_pow)(u32_t table, const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
  void (*twiddles_advance)(const N64_TwiddleState* state, const N64_TableEntry* entry);

  // Stage kernels of prime count f = 3 to 9 at index f - 3 (n64_input_stage.h,
  // n64_output_stage.h, n64_crt_output.h).
  const N64_InputKernels* input;
  const N64_OutputKernels* output;
  const N64_CrtKernel* crt;

  // A finished row of `vectors` vectors into the transform buffer (32-byte
  // aligned), with streaming stores where the table has them; and the fence that
  // orders such stores before a task ends.
  void (*store_row)(u64_t* to, const u64_t* from, u64_t vectors);
  void (*fence)();
};

// The program's table: AVX2 in vesk, portable in corvo.
const N64_Kernels& n64_kernels();
// The two tables; the AVX2 one exists in vesk only.
const N64_Kernels& n64_kernels_portable();
const N64_Kernels& n64_kernels_avx2();

// The separately written kernels the tables take (defined in the files of their
// stages; the _avx2 ones in vesk only).
extern const N64_InputKernels n64_input_kernels_portable[7];
extern const N64_InputKernels n64_input_kernels_avx2[7];
extern const N64_OutputKernels n64_output_kernels_portable[7];
extern const N64_OutputKernels n64_output_kernels_avx2[7];
extern const N64_CrtKernel n64_crt_kernels_portable[7];
extern const N64_CrtKernel n64_crt_kernels_avx2[7];
void n64_root_pow_portable(u32_t table, const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
void n64_root_pow_avx2(u32_t table, const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out);
void n64_twiddles_advance_portable(const N64_TwiddleState* state, const N64_TableEntry* entry);
void n64_twiddles_advance_avx2(const N64_TwiddleState* state, const N64_TableEntry* entry);

// A table's stage kernels by prime count: null members (a null kernel) for f
// outside 3 to 9.
N64_InputKernels n64_input_kernels_of(const N64_Kernels& k, u32_t f);
N64_OutputKernels n64_output_kernels_of(const N64_Kernels& k, u32_t f);
N64_CrtKernel n64_crt_kernel_of(const N64_Kernels& k, u32_t f);
// A table's row kernels of row radix m; null for m other than 1, 3, 5, 7.
const N64_RowKernels* n64_row_kernels_of(const N64_Kernels& k, u32_t m);

}  // namespace kzp
