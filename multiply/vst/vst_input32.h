// The scaled input conversion of VST residues, in plain double arithmetic that
// the x87 unit at 53-bit precision computes exactly as SSE2 does (no fused
// multiply-add, no division): corvo's form of the input fold.
//
// A residue is an integer rho congruent to the point modulo the prime, held as
// the double rho*2^-25. Every prime is p = PH*2^25 + 1 with 2^45.3 < p < 2^48,
// on which the fold step relies.
//
// Block layout (n = R points a row):
//
//   in:   plane 0 | plane 1 | .. | plane P-1     n 64-bit words each, fields < 2^48
//   out:  prime 0: n doubles | pad | prime 1: n doubles | pad | ..   (stride R + 1)
//
// The planes are rewritten in place as the doubles word*2^-25 during the pass
// of prime 0 and read as such by the other primes: a block must be laid out
// afresh for every call.
#pragma once
#include "multiply/vst/vst_prime_sets.h"
#include "platform/types.h"

namespace kzp {

// One prime's record (doubles, then the set's shape); the fold reads PH and N73.
struct VST_PrimeRecord32 {
  double p_scaled;    // p*2^-25
  double PH;          // the integer nearest to p*2^-25
  double neg_2_25_p;  // -2^25/p
  double neg_2_50_p;  // -2^50/p
  double N73;         // 2^73 times the double nearest to -1/p
  double p;           //
  double neg_inv_p;   // the double nearest to -1/p
  double p_again;     // p
  u32_t m, kmax;      //
  u64_t longest;      // m*2^kmax
};
static_assert(sizeof(VST_PrimeRecord32) == 80);

// Record i of a prime set.
void VST_PrimeRecord32_init(VST_PrimeRecord32* record, const VST_PrimeSet* set, u32_t i);

// What the conversion reads of a table entry: the prime count, the row length
// and the records of its primes, one after another.
struct VST_InputEntry32 {
  u32_t f = 0;
  u32_t row_points = 0;  // R = n; the prime stride is R + 1
  const VST_PrimeRecord32* records = nullptr;

  // 32-bit words of operand one block holds: (R*24*(f-1)) >> 5, the product
  // modulo 2^32; 0 for f outside 4..9.
  u32_t input_words() const;

  // One block of P planes (P = 2, 2, 3, 3, 4, 4 for f = 4..9) into f residue
  // arrays; each member handles the prime count in its name.
  void convert_input_f4(double* out, u64_t* in) const;
  void convert_input_f5(double* out, u64_t* in) const;
  void convert_input_f6(double* out, u64_t* in) const;
  void convert_input_f7(double* out, u64_t* in) const;
  void convert_input_f8(double* out, u64_t* in) const;
  void convert_input_f9(double* out, u64_t* in) const;
};

// The smallest s with 2^s >= a (0 for 0 and 1).
u32_t ceil_log2(u32_t a);

}  // namespace kzp
