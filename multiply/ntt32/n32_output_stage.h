// Output stages of the 32-bit NTT: the rows of a finished inverse transform
// turned back into product words. Per block (one row): recombine every point's f
// residues into its signed value X by the CRT (the normalisation by the inverse
// transform length folded into the CRT basis), add the spill left by the
// previous block of the same group, keep the low w = 16*(f-1) bits of every
// point and pass the rest on, and store the block's words in the window.
//
// Blocks are grouped into 2^group_shift groups of consecutive blocks (block i
// in group i >> (levels - group_shift)); the blocks of one group must arrive in
// increasing order on one thread at a time, blocks of different groups may
// arrive on several threads at once. Each group leaves its spill in its own
// seam slot; after every block, one finish adds the seams at the group starts
// and, for the cyclic and negacyclic products, wraps what leaves the top round
// to the bottom.
//
// Seam buffer (seam_buffer_bytes): 2^group_shift slots of S = f/2 + 1 words (a
// signed two's complement number), slot g at word g*S; then one summary per
// group of the group's words below the window (its first S words and two flags),
// which a window above word 0 needs so that carries from below reach it exactly.
#pragma once
#include "multiply/ntt32/n32_crt_output.h"
#include "multiply/ntt32/n32_table.h"

namespace kzp {

// The product words lo to hi - 1 go to out[0] onward.
struct N32_OutputWindow {
  u32_t* out;
  u64_t lo, hi;
};

struct N32_SeamRecord {
  u32_t levels;       // the transform has 2^levels blocks
  u32_t group_shift;  // 2^group_shift groups
  u32_t* seam_buffer;
};

// Row kernels of one prime count, the portable and the AVX2 instances computing
// the same words:
//   carry: the c point values X (f rows of c words) plus the signed S-word seam
//     value into the points' w-bit fields (rows 0 .. ceil((f-1)/2) - 1), the
//     spill beyond the block left in the seam slot;
//   pack: the fields of the c points as one bit string of block_words words.
struct N32_OutputKernels {
  void (*carry)(const N32_TableEntry* e, u32_t* rows, u32_t* seam);
  void (*pack)(const N32_TableEntry* e, const u32_t* rows, u32_t* destination);
};

class N32_OutputStage {
 public:
  // Block i from its residue rows X (f padded point rows, any 32-bit values
  // congruent to the residues; overwritten) with the row buffer Y as scratch (f
  // rows of c words); returns the block top (0 for a block at or above the
  // window's end, which is skipped).
  virtual u32_t block(u32_t* X, u64_t i, u32_t* Y);
  // Adds the seams at the group starts; returns the carry out of the window's top
  // (0 when the window ends inside the last group it reaches).
  virtual s32_t finish_linear();
  // The same, then the last seam and the carry out of the top wrap to word 0
  // (2^(32n) = 1) until nothing is left. The window must be [0, n). Returns 0.
  virtual s32_t finish_cyclic();
  // The same modulo 2^(32n) + 1; returns and records in negacyclic_top 1 when
  // the value is 2^(32n) (all words zero), else 0.
  virtual s32_t finish_negacyclic();
  virtual u32_t crt(const u32_t* X, u32_t* Y) = 0;
  virtual void pack(const u32_t* Y, u32_t* destination) = 0;
  virtual void carry(u32_t* Y, u32_t* seam) = 0;

  const N32_TableEntry* entry = nullptr;
  u8_t negacyclic_top = 0;
  u64_t block_words = 0;  // (f - 1)*c/2
  u32_t k = 0;            // the transform has m*2^k points
  N32_SeamRecord* seams = nullptr;
  N32_OutputWindow window = {nullptr, 0, 0};
  N32_SeamRecord own_seams = {0, 0, nullptr};
  // The CRT constants with 1/(m*2^k) folded into the basis: row i is
  // E_i*(1/(m*2^k) mod p_i) mod P, so the raw residues recombine to the values of
  // the normalised ones.
  N32_CrtConstants scaled = {};
  u32_t scaled_basis[81] = {};

  // Seam words S of a prime count.
  static u32_t seam_words(u32_t f) { return f / 2 + 1; }
  // Bytes of seam buffer for group shift g: the slots and the summaries.
  static u64_t seam_buffer_bytes(const N32_TableEntry* e, u32_t g) {
    const u64_t slot = 4 * seam_words(e->prime_count);
    return (((slot << g) + 7) & ~(u64_t)7) + ((((slot + 7) & ~(u64_t)7) + 8) << g);
  }
  // Bytes of the row buffer: f rows of c words.
  static u64_t row_buffer_bytes(const N32_TableEntry* e) { return 4 * (u64_t)e->prime_count * e->row_points; }

 protected:
  N32_OutputStage() = default;
  ~N32_OutputStage() = default;
  virtual s32_t add_seam(u64_t a, u64_t b, const u32_t* seam, s32_t carry) = 0;
  virtual s32_t add_seam_below(u64_t a, u64_t b, const u32_t* seam, s32_t carry, u64_t group) = 0;
  u32_t* seam_slot(u64_t g) const { return seams->seam_buffer + g * seam_words(entry->prime_count); }
};

// The bases by seam width S (32-bit words): the seam additions.
template <u32_t S>
class N32_OutputStageS : public N32_OutputStage {
 protected:
  s32_t add_seam(u64_t a, u64_t b, const u32_t* seam, s32_t carry) override;
  s32_t add_seam_below(u64_t a, u64_t b, const u32_t* seam, s32_t carry, u64_t group) override;
};
using N32_OutputStageS2 = N32_OutputStageS<2>;
using N32_OutputStageS3 = N32_OutputStageS<3>;
using N32_OutputStageS4 = N32_OutputStageS<4>;
using N32_OutputStageS5 = N32_OutputStageS<5>;

template <u32_t F>
class N32_OutputStageF final : public N32_OutputStageS<F / 2 + 1> {
 public:
  u32_t crt(const u32_t* X, u32_t* Y) override;
  void pack(const u32_t* Y, u32_t* destination) override;
  void carry(u32_t* Y, u32_t* seam) override;
};
using N32_OutputStageF3 = N32_OutputStageF<3>;
using N32_OutputStageF4 = N32_OutputStageF<4>;
using N32_OutputStageF5 = N32_OutputStageF<5>;
using N32_OutputStageF6 = N32_OutputStageF<6>;
using N32_OutputStageF7 = N32_OutputStageF<7>;
using N32_OutputStageF8 = N32_OutputStageF<8>;
using N32_OutputStageF9 = N32_OutputStageF<9>;

// The seam additions of S = 2, 3, 5 words (4 words: NTT_add_seam4, shared with
// the 64-bit NTT): the S-word seam and the signed carry added at word a of the
// window, the carry run up to word b - 1; returns the carry that leaves word
// b - 1 when b <= hi, else 0. Seam words below the window are dropped.
s32_t NTT_add_seam2(const N32_OutputWindow& window, u64_t a, u64_t b, const u32_t* seam, s32_t carry);
s32_t NTT_add_seam3(const N32_OutputWindow& window, u64_t a, u64_t b, const u32_t* seam, s32_t carry);
s32_t NTT_add_seam5(const N32_OutputWindow& window, u64_t a, u64_t b, const u32_t* seam, s32_t carry);

// Storage that holds an output stage of any prime count.
struct N32_OutputStageStorage {
  alignas(alignof(N32_OutputStageF<3>)) unsigned char bytes[sizeof(N32_OutputStageF<3>)];
};

// Builds the stage of the entry's prime count in storage: window copied, k the
// transform's length exponent, levels its block levels, the seam buffer
// (seam_buffer_bytes(entry, group_shift) bytes, cleared here; may be null) and the
// group shift. levels 0 with group_shift not 0 is the fatal "Invalid Function
// Parameters:   " report. Null for null storage or a prime count outside 3 to 9.
N32_OutputStage* make_N32_OutputStage(void* storage, const N32_TableEntry* entry, const N32_OutputWindow& window,
                                      u32_t k, u32_t levels, u32_t* seam_buffer, u32_t group_shift);
// The same over the window {null, 0, 0}, k 0, levels 0, no seam buffer, shift 0.
N32_OutputStage* make_N32_OutputStage_default(void* storage, const N32_TableEntry* entry);

}  // namespace kzp
