// The kernels of the 48-bit NTT over packed transform rows: the in-table
// kernels, the row levels of a block of 2^a contiguous rows (2 <= a <= A, the
// entry's in-table depth) that the level tables serve, followed by the row
// kernels; and the block kernels of the levels above them, a column of rows
// at a time with the twiddles of a twiddle state. Prime by prime, between the
// packed transform buffer and unpacked rows in a scratch.
//
// Transform buffer. Row after row; a row holds the packed rows of all f
// primes, prime j at j*d vectors, so the row stride is f*d vectors (d = 3c/4,
// c = R/4 the row vectors). A packed row is R/16 groups of 96 bytes, group g
// the canonical residues v(0..15) of points 16g .. 16g+15:
//
//   word k of vector j (j = 0, 1, 2):  bits 0..47   v(4j + k)
//                                      bits 48..63  bits 16j..16j+15 of v(12 + k)
//
// (the unit of c17_packed.h), so that a group unpacks lane by lane into four
// row vectors. The buffer starts on a 32-byte boundary: the AVX2 kernels read
// it with streaming loads and write it with streaming stores, fenced before
// every entry of the table returns.
//
// Scratch. Unpacked rows of c row vectors and one pad vector, (c+1)*32 bytes
// apart; the kernels never touch the pad. A forward block needs 2^a rows, an
// inverse product block one more (the second operand's row).
//
// Levels. Forward: a decimation in frequency over rows; a level of a
// sub-transform of 2h rows pairs row r with row r + h, the sum replacing the
// first, the difference times entry r*c + v of level table s + log2(2h) the
// second. The inverse is its transpose (decimation in time, the inverse
// tables, the twiddle on the second row before the butterfly). A pass gets
// its rows as sub-transform rows o + k*2^(i-e): e levels, level index i (the
// sub-transform has 2^i rows), row offset o < 2^(i-e).
//
// Lanes: rows unpacked from the buffer are canonical; between levels lanes
// are lazy within [-2p, 2p) forward, within 4p (reducing leaves) or 8p
// (packing leaves) inverse; packed rows are canonical.
#pragma once
#include "multiply/c17/c17_table_entry.h"
#include "multiply/c17/c17_twiddles.h"
#include "platform/types.h"

namespace kzp {

struct C17_TableKernels {
  const char* name;
  // All a levels and the row kernels of the block's 2^a rows, every prime.
  void (*forward_in_table)(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block);
  // The pointwise square (product with block_b, which is only read), the
  // inverse row kernels and all a levels of the inverse; unscaled.
  void (*inverse_fsqr_in_table)(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block);
  void (*inverse_fmul_in_table)(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                                const u64_t* block_b);
  // e >= 2 levels in place on 2^e unpacked rows of one prime, b*(c+1) row
  // vectors apart (level index i, row offset o).
  void (*fwd_in_scratch)(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o);
  void (*inv_in_scratch)(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o);

  // The passes the in-table kernels are made of, one prime at a time.
  // Forward first pass: the 2^e packed rows src + k*ss transform rows
  // unpacked into dst + k*ds scratch rows and e levels done (level index i,
  // row offset o); _r8 the pass of e = 3, on canonical rows.
  void (*fwd_first_pass)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* dst, u64_t ds,
                         const u64_t* src, u64_t ss, u32_t i, u64_t o);
  void (*fwd_first_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* dst, u64_t ds, const u64_t* src,
                       u64_t ss, u32_t i, u64_t o);
  // Forward last pass: e levels on 2^e contiguous scratch rows (level index
  // e, offset 0), then the row output of each into the contiguous transform
  // rows; _r8 the pass of e = 3.
  void (*fwd_last_pass)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t* out);
  void (*fwd_last_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, u64_t* out);
  // The whole forward of a block of 4 (r4) or 8 (r8) rows, every prime.
  void (*fwd_whole_r4)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
  void (*fwd_whole_r8)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
  // Inverse first pass: 2^e contiguous packed rows through the square (the
  // product with B's rows at the same offsets) row kernel and the first e
  // levels (level index e, offset 0) into contiguous scratch rows, with one
  // spare scratch row after them for the product; the leaves of e = 3 (sqr,
  // mul) and e = 2 (mul).
  void (*inv_first_pass_sqr)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                             const u64_t* a);
  void (*inv_first_pass_mul)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                             const u64_t* a, const u64_t* b);
  void (*inv_first_sqr_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a);
  void (*inv_first_mul_r4)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                           const u64_t* b);
  void (*inv_first_mul_r8)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                           const u64_t* b);
  // Inverse last pass: e levels on the 2^e scratch rows sb rows apart (level
  // index i, row offset o), packed into the transform rows tb rows apart.
  void (*inv_last_pass)(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t sb,
                        u64_t* out, u64_t tb, u32_t i, u64_t o);
  // The whole inverse of a block of 4 (r4) or 8 (r8) rows, every prime.
  void (*inv_whole_sqr_r4)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
  void (*inv_whole_sqr_r8)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
  void (*inv_whole_mul_r4)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b);
  void (*inv_whole_mul_r8)(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b);

  // One prime's packed row to an unpacked row, and an unpacked row of lanes
  // within 8p to the canonical packed row.
  void (*unpack_row)(const C17_PrimeBlock* prime, const u64_t* packed, u64_t* row);
  void (*pack_row)(const C17_PrimeBlock* prime, const u64_t* row, u64_t* packed);
  // The forward row output: the prime's forward row kernel on the row, then
  // the row packed.
  void (*fwd_row_output)(const C17_PrimeBlock* prime, u64_t* row, u64_t* packed);
  // The outer levels: L levels (2 <= L <= B, the state's level count) down
  // the column of 2^L transform rows data + k*stride rows, every prime, with
  // the twiddles of the state (its running twiddles advanced to the next
  // column); packed in, packed out (forward: c17_block_kernels_impl.h, the
  // scratch 2^L rows of one prime; inverse: c17_inv_block_kernels_impl.h).
  void (*fwd_block)(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                    const C17_TwiddleState* state);
  void (*inv_block)(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                    const C17_TwiddleState* state);
  // The input stage's reduction: the f/2 field planes of a row's R points
  // (field u of point n at planes[u*R + n]) to the row's f unpacked prime
  // rows, canonical (c17_input_kernels_impl.h).
  void (*reduce_row)(const C17_TableEntry* entry, const u64_t* planes, u64_t* row);
  // The output stage's row: its f runs' lanes (lazy) times 1/(m*2^k),
  // canonical; then, by f - 4, the recombination of every point into f digit
  // planes of R signed words (digit j of point n at planes[j*R + n]),
  // answering the redundancy word (c17_crt_impl.h).
  void (*scale_row)(const C17_TableEntry* entry, u32_t k, u64_t* row);
  u64_t (*crt[6])(const C17_TableEntry* entry, const u64_t* row, s64_t* planes);
};

const C17_TableKernels& c17_table_kernels();
const C17_TableKernels& c17_table_kernels_portable();
const C17_TableKernels& c17_table_kernels_avx2();

void C17_forward_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block);
void C17_inverse_fsqr_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block);
void C17_inverse_fmul_in_table(const C17_TableEntry* entry, u32_t a, u64_t* scratch, u64_t* block,
                               const u64_t* block_b);
void C17_fwd_in_scratch(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o);
void C17_inv_in_scratch(const C17_PrimeBlock* prime, u32_t e, u64_t b, u64_t* rows, u32_t i, u64_t o);
void C17_fwd_first_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* dst, u64_t ds,
                        const u64_t* src, u64_t ss, u32_t i, u64_t o);
void C17_fwd_first_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* dst, u64_t ds, const u64_t* src,
                      u64_t ss, u32_t i, u64_t o);
void C17_fwd_last_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t* out);
void C17_fwd_last_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, u64_t* out);
void C17_fwd_whole_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
void C17_fwd_whole_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
void C17_inv_first_pass_sqr(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                            const u64_t* a);
void C17_inv_first_pass_mul(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows,
                            const u64_t* a, const u64_t* b);
void C17_inv_first_sqr_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a);
void C17_inv_first_mul_r4(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                          const u64_t* b);
void C17_inv_first_mul_r8(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u64_t* rows, const u64_t* a,
                          const u64_t* b);
void C17_inv_last_pass(const C17_TableEntry* entry, const C17_PrimeBlock* prime, u32_t e, u64_t* rows, u64_t sb,
                       u64_t* out, u64_t tb, u32_t i, u64_t o);
void C17_inv_whole_sqr_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
void C17_inv_whole_sqr_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block);
void C17_inv_whole_mul_r4(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b);
void C17_inv_whole_mul_r8(const C17_TableEntry* entry, u64_t* scratch, u64_t* block, const u64_t* block_b);
void C17_fwd_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state);
void C17_inv_block(const C17_TableEntry* entry, u32_t L, u64_t* scratch, u64_t* data, u64_t stride,
                   const C17_TwiddleState& state);

}  // namespace kzp
