// Output stages of the 64-bit NTT: the rows of a finished inverse transform turned
// back into product words. Per row: normalise the residues of all f primes,
// recombine every point by the CRT into a signed value, add the carry left by the
// previous row of the same chunk, keep the low w = 32*(f-1) bits of every point as
// f-1 words and pass the rest on, and store the row's words in the window.
//
// Rows are grouped into 2^c chunks of 2^(L-c) consecutive rows (row i in chunk
// i >> (L-c)); rows of one chunk must arrive in increasing order on one thread at
// a time, rows of different chunks may arrive on several threads at once. Each
// chunk leaves its carry in its own seam slot; after every row, one finish adds
// the seams at the chunk starts and, for the cyclic and negacyclic products,
// wraps the carry out of the top round to the bottom.
//
// Seam buffer: 2^c slots of S = 8*K bytes (K = f/2 + 1 64-bit words, a signed
// two's complement number), slot j at byte j*S. A window that starts above word 0
// also needs one summary of S + 8 bytes per chunk behind the slots, recording the
// chunk's words below the window, so that carries from below reach the window
// exactly: give seam_buffer_bytes(entry, c) bytes in every case.
#pragma once
#include "multiply/ntt64/n64_crt_output.h"
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// The product words lo to hi - 1 go to out[0] onward.
struct N64_Window {
  u32_t* out;
  u64_t lo, hi;
};

// Depth L (2^L rows), chunk shift c, seam buffer (not owned).
struct N64_SeamRecord {
  u32_t depth;
  u32_t chunk_shift;
  u64_t* seam_buffer;
};

// Seam adders of 4, 6, 8 and 10 words of 32 bits. They add the signed seam slot
// and the signed carry-in at product word s, restricted to the window, run the
// carry through the words up to e - 1 inside the window and return the carry
// that leaves word e - 1 when e <= hi, else 0. A slot with lo > s cannot reach
// the words of the window exactly without the words below lo: the finishes of
// the output stage use the chunk summaries for those.
s32_t NTT_add_seam4(const N64_SeamRecord* record, const N64_Window& window, u64_t s, u64_t e, const u32_t* slot,
                    s32_t carry);
s32_t NTT_add_seam6(const N64_SeamRecord* record, const N64_Window& window, u64_t s, u64_t e, const u32_t* slot,
                    s32_t carry);
s32_t NTT_add_seam8(const N64_SeamRecord* record, const N64_Window& window, u64_t s, u64_t e, const u32_t* slot,
                    s32_t carry);
s32_t NTT_add_seam10(const N64_SeamRecord* record, const N64_Window& window, u64_t s, u64_t e, const u32_t* slot,
                     s32_t carry);

// Row kernels of one prime count, the portable and the AVX2 instances computing
// the same words:
//   normalise: every residue of the f padded prime rows times (m*2^k)^-1 mod p,
//     fully reduced, in place (inputs any 64-bit value);
//   pack: the row's points (f limb arrays of R words) into R*(f-1) words.
struct N64_OutputKernels {
  void (*normalise)(const N64_TableEntry* e, u64_t* rows, u32_t k);
  void (*pack)(const N64_TableEntry* e, const u64_t* limbs, u32_t* destination);
};
// The kernel tables (n64_kernels.h) hold them for f = 3 to 9.
// The carry chain of one row (f limb arrays of R words at limbs): adds the
// K-word signed carry at slot to the first point, keeps the low w bits of every
// point in its limbs and leaves the carry out of the row in slot.
void n64_carry_row(u32_t f, u64_t R, u64_t* limbs, u64_t* slot);

class N64_OutputStage {
 public:
  // Converts row i from its residue rows X (f padded prime rows, any 64-bit
  // values, overwritten) with the output row Y as scratch (at least 8*f*R bytes)
  // and returns the row top, the OR of the points' tops (0 for a row at or above
  // the window's end, which is skipped).
  virtual u64_t convert_row(u64_t* X, u64_t i, u64_t* Y);
  // Adds the seams at the chunk starts; returns the carry out of the window's top
  // (0 when the window ends below the product's top).
  virtual s32_t finish_linear();
  // The same for the whole product modulo 2^(32*hi) - 1: the carry out of the top
  // is folded back in at word 0 until none is left. Returns 0.
  virtual s32_t finish_cyclic();
  // The same modulo 2^(32*hi) + 1: returns the wrap flag, 1 when the value is
  // 2^(32*hi) (all words zero), else 0.
  virtual s32_t finish_negacyclic();
  // For the swap stages, after the rows of a batch: joins every group of 2^b
  // chunks so that its first slot holds the carry out of the group.
  virtual void merge_seams(u32_t b);

  virtual u64_t crt_row(u64_t* X, u64_t* Y, u64_t i) = 0;
  virtual void pack_row(const u64_t* Y, u32_t* destination) = 0;
  virtual void carry_row(u64_t* Y, u64_t* carry_in, u64_t* carry_out) = 0;

  const N64_TableEntry* entry = nullptr;
  u8_t wrap_flag = 0;
  u64_t row_words = 0;              // R*(f-1)
  u32_t scale_index = 0;            // k: the transform has m*2^k points
  N64_SeamRecord* seams = nullptr;  // this stage's own record, or a swap stage's
  N64_Window window = {nullptr, 0, 0};
  N64_SeamRecord own_seams = {0, 0, nullptr};
  // The CRT constants with the normalisation folded into the basis: row r is
  // e_r*((m*2^k)^-1 mod p_r) mod P, so the recombination of the raw residues gives
  // the same values as that of the normalised ones. Built for scale index
  // scaled_for (none when it differs from scale_index: then the residues are
  // normalised first and the entry's own constants used).
  N64_CrtConstants scaled_crt = {};
  u64_t scaled_basis[9 * 9] = {};
  u32_t scaled_for = ~0u;
  // Folds the normalisation of scale index scale_index into scaled_crt.
  void build_scaled_crt();

  // Seam words K (64-bit) and slot bytes S = 8*K of a prime count.
  static u32_t seam_words(u32_t f) { return f / 2 + 1; }
  // Bytes of seam buffer that chunk shift c needs: the slots and the summaries.
  static u64_t seam_buffer_bytes(const N64_TableEntry* e, u32_t c) {
    return ((u64_t)(8 * seam_words(e->f)) * 2 + 8) << c;
  }
  // Bytes of the output row Y: 8*f*R.
  static u64_t output_row_bytes(const N64_TableEntry* e) { return 8 * (u64_t)e->f * e->row_points; }

 protected:
  N64_OutputStage() = default;
  ~N64_OutputStage() = default;
  // The seam adder of the class's width.
  virtual s32_t add_seam(u64_t s, u64_t e, const u32_t* slot, s32_t carry) = 0;
};

// The bases by seam width (32-bit words): the seam adder.
template <u32_t W>
class N64_OutputStageBase : public N64_OutputStage {
 protected:
  s32_t add_seam(u64_t s, u64_t e, const u32_t* slot, s32_t carry) override;
};
using N64_OutputStageBase4 = N64_OutputStageBase<4>;
using N64_OutputStageBase6 = N64_OutputStageBase<6>;
using N64_OutputStageBase8 = N64_OutputStageBase<8>;
using N64_OutputStageBase10 = N64_OutputStageBase<10>;

template <u32_t F>
class N64_OutputStageF final : public N64_OutputStageBase<2 * (F / 2 + 1)> {
 public:
  u64_t crt_row(u64_t* X, u64_t* Y, u64_t i) override;
  void pack_row(const u64_t* Y, u32_t* destination) override;
  void carry_row(u64_t* Y, u64_t* carry_in, u64_t* carry_out) override;
};
using N64_OutputStage_f3 = N64_OutputStageF<3>;
using N64_OutputStage_f4 = N64_OutputStageF<4>;
using N64_OutputStage_f5 = N64_OutputStageF<5>;
using N64_OutputStage_f6 = N64_OutputStageF<6>;
using N64_OutputStage_f7 = N64_OutputStageF<7>;
using N64_OutputStage_f8 = N64_OutputStageF<8>;
using N64_OutputStage_f9 = N64_OutputStageF<9>;

// Storage that holds an output stage of any prime count.
struct N64_OutputStageStorage {
  alignas(alignof(N64_OutputStage_f3)) unsigned char bytes[sizeof(N64_OutputStage_f3)];
};

// Builds the stage of the entry's prime count in storage (never null): window
// copied, k the transform's length exponent, L its row-level count, the seam
// buffer (may be null; seam_buffer_bytes(entry, c) bytes, zeroed here) and the
// chunk shift c <= L. L = 0 with c != 0 is the fatal "Invalid Function
// Parameters:   " report. Returns null for a prime count outside 3 to 9.
N64_OutputStage* make_N64_OutputStage(void* storage, const N64_TableEntry* entry, const N64_Window& window, u32_t k,
                                      u32_t L, u64_t* seam_buffer, u32_t c);
// The same with the window {null, 0, 0}, k = 0, L = 0, no seam buffer, c = 0.
N64_OutputStage* make_N64_OutputStage(void* storage, const N64_TableEntry* entry);

}  // namespace kzp
