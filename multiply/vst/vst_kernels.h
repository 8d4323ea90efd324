// The kernel set of the VST transform: every kernel the drivers, stages and table
// builders call, as one table of function pointers. The kernels are written once
// as templates over a lane-operations type (vst_kernels_impl.h); the AVX2+FMA
// instance is vesk's (vst_kernels_avx2.cpp), the portable instance on integers
// the reference of the AVX2 one (same bits), the instance on scaled doubles
// corvo's (both in vst_kernels.cpp).
//
// Shapes (R = m*2^s points a row, V = R/4 point vectors, w = V + 1 the padded
// row in vectors, f primes):
//   prime row     one prime's R points as V vectors of four consecutive points,
//                 then a spare vector that no kernel reads or writes
//   work row      f prime rows side by side (stride f*w vectors)
//   packed row    f runs of 6R bytes: prime q's R residues as R/16 packed blocks
//                 of 96 bytes at q*6R (VST_pack48 form); packed rows of a buffer
//                 follow one another, row stride f*6R bytes
// Positions and strides of work rows count rows of the kind the kernel takes;
// those of packed rows count packed rows of all f primes.
#pragma once
#include "multiply/limb48_kernels.h"
#include "multiply/vst/vst_table.h"
#include "platform/types.h"

namespace kzp {

class VST_InputStage;
class VST_OutputStage;

// The twiddle records of one block: prime j's 2^L records of 128 bytes from
// area + j*2^L*128. A record is four point vectors: V0 the step, V1 the re-basing
// factor (flag 1 only), V2 and V3 the running twiddles of eight consecutive
// points.
struct VST_TwiddleState {
  void* area;
  u32_t L;
  u32_t f;
  u8_t flag;
};
struct VST_TwiddleRecord {
  double v[4][4];
};

// The setups, by direction and form:
enum VST_TwiddleKind : int {
  VST_TW_PLAIN = 0,   // exponents l, no re-basing factor
  VST_TW_REBASE = 1,  // exponents l, re-basing factor for the cross-level exponent W
  VST_TW_HALF = 2,    // exponents 2l + 1 (weighted transform)
  VST_TW_HALF_REBASE = 3,
};

struct VST_RowKernelSet {
  VST_RowForward forward;
  VST_RowSquare square;
  VST_RowMultiply multiply;
};

struct VST_Kernels {
  const char* name;
  // Row kernels by m/2.
  VST_RowKernelSet rows[4];

  // Table-resident passes (one prime unless noted; twiddles from the vector
  // level tables; d the index, e or c the column of the leaf's rows).
  void (*fwd_rows[2])(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e);
  void (*fwd_cols[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t row_stride,
                      const u8_t* packed, u64_t packed_stride, u32_t d, u64_t e);
  void (*fwd_pack[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u8_t* packed);
  // fwd_pack with ordinary stores: for rows that the same core reads back right
  // away (a product's first operand beside the fused pass), which streaming
  // stores would send to memory and back.
  void (*fwd_pack_cached[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u8_t* packed);
  void (*fwd_table[2])(const VST_TableEntry* t, double* scratch, u8_t* packed);  // all primes
  void (*sqr_table[2])(const VST_TableEntry* t, double* scratch, u8_t* data);    // all primes
  void (*sqr_rows[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* data);
  void (*inv_cols[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, u64_t stride, u8_t* packed,
                      u64_t packed_stride, u32_t d, u64_t c);
  void (*inv_rows[2])(const VST_PrimeBlock* b, double* rows, u64_t stride, u32_t d, u64_t e);
  void (*mul_rows[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* scratch, const u8_t* first,
                      const u8_t* second);
  void (*mul_table[2])(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second);  // all primes
  // A product's last forward levels of its second operand, the pointwise step
  // and the first inverse levels in one pass (other null: a square): rows from
  // scratch rows to scratch rows (spare: a row no other reads), and table-wide
  // from source's packed rows into out's (all primes).
  void (*fmul_rows[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, double* spare,
                       const u8_t* other);
  void (*fmul_table[2])(const VST_TableEntry* t, double* scratch, u8_t* out, const u8_t* source, const u8_t* other);
  // A product's whole table-resident part of a block of 4 or 8 rows (all
  // primes): fwd_table of first, then fmul_table of second with first as the
  // other operand, into first, the first operand's rows kept in scratch rows
  // instead of its packed rows (2R + 1 scratch rows).
  void (*pair_table[2])(const VST_TableEntry* t, double* scratch, u8_t* first, const u8_t* second);
  // The same for the passes of a larger block, one prime: fwd_pack without the
  // packing (the finished rows stay in the scratch rows, reduced as packing
  // and unpacking would leave them), and fmul_rows whose first operand's rows
  // are such scratch rows (other, consecutive).
  void (*fwd_keep[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows);
  void (*fmul_kept[2])(const VST_TableEntry* t, const VST_PrimeBlock* b, double* rows, const double* other);

  // Radix leaves and splits over one prime's rows (scalar level tables).
  void (*fwd_radix_split)(const VST_PrimeBlock* b, u32_t a, u64_t stride, double* rows, u32_t L, u64_t c);
  void (*inv_radix_split)(const VST_PrimeBlock* b, u32_t a, u64_t stride, double* rows, u32_t L, u64_t c);
  // Block transforms of 2^row packed rows (stride c) for all primes.
  void (*fwd_block)(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c,
                    const VST_TwiddleState* state);
  void (*inv_block)(const VST_TableEntry* t, u32_t row, double* work, u8_t* packed, u64_t c,
                    const VST_TwiddleState* state);
  // Tiles: 2^c rows between the stages and the packed buffer.
  void (*fwd_tile)(const VST_TableEntry* t, u8_t flag, const VST_InputStage* stage, u64_t r, u32_t c, double* work,
                   u8_t* data, u64_t stride, const VST_TwiddleState* state, void* row_area);
  u64_t (*inv_tile)(const VST_TableEntry* t, u8_t flag, VST_OutputStage* stage, u64_t r, u32_t c, double* work,
                    u8_t* data, u64_t stride, const VST_TwiddleState* state, void* row_area);

  // Twiddle setups (direction 0 forward, 1 inverse) and the re-basing step.
  void (*twiddles)(VST_TwiddleState* state, void* area, const VST_TableEntry* t, u32_t a, u32_t L, u64_t c, s32_t W,
                   int kind, int inverse);
  void (*rebase)(const VST_TwiddleState* state, const VST_TableEntry* t);

  // Stages: the residues of a work row from the field planes of its points
  // (by f - 4); the scaling of a work row, prime j by factors[j]; the CRT of a
  // work row of residues y_i = x_i*((M/p_i) mod p_i)^-1 into f limb arrays
  // (returns the overflow word).
  void (*reduce[6])(const VST_TableEntry* t, double* work_row, const s64_t* planes);
  void (*scale)(const VST_TableEntry* t, double* work_row, const double* factors);
  u64_t (*crt[6])(const VST_TableEntry* t, const double* work_row, s64_t* limbs);

  // The 48-bit limb kernels of the stages (operand words to field planes, limb
  // arrays normalised into digits with the seam record, digits to product words).
  Limb48_Kernels limb48;

  // One prime row reduced and packed (streaming stores), and unpacked.
  void (*pack_row)(const VST_PrimeBlock* b, const double* row, u8_t* packed);
  void (*unpack_row)(const VST_PrimeBlock* b, const u8_t* packed, double* row);
  // Orders the streaming stores of the calling thread before it signals others.
  void (*fence)();
};

// The set of this program (AVX2 in vesk, scaled doubles in corvo), and each by
// name: the portable set on integers computes the AVX2 set's bits, the scaled
// set congruent residues on the x87 unit (or SSE2) without fused multiply-add.
const VST_Kernels& vst_kernels();
const VST_Kernels& vst_kernels_portable();
const VST_Kernels& vst_kernels_scaled();
#if defined(TARNEX_X64)
const VST_Kernels& vst_kernels_avx2();
#endif

// The stages the tiles call (defined with the stages).
class VST_InputStage;
class VST_OutputStage;

}  // namespace kzp
