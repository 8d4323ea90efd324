// CRT output kernels of the 64-bit NTT: the f residues of every point of one row
// recombined into the point's value V, the integer of smallest magnitude with
// V = x_r (mod p_r) for every prime, as f 64-bit limbs in two's complement.
//
// Per point: X = sum of x_r*e_r over 32-bit digit columns, a first quotient digit
// from the top columns times 2^(64f)/P in double precision (a multiple of 2^32),
// its multiple of P subtracted, a second digit from the remainder, its multiple
// subtracted with the signed digits of P, and one carry normalisation. The
// arithmetic relies on round-to-nearest.
#pragma once
#include "multiply/ntt64/n64_table.h"

namespace kzp {

// The CRT constants of a table entry, in its own layout (from its scale field on).
struct N64_CrtConstants {
  double scale;                // 2^(64f)/P
  Ptr64<const u64_t> product;  // P, f limbs
  Ptr64<const u64_t> basis;    // f x f, row r the limbs of e_r
  u64_t digits[18];            // P as 2f signed 32-bit digits, each in a low half
};
inline const N64_CrtConstants* n64_crt_constants(const N64_TableEntry* e) { return (const N64_CrtConstants*)&e->scale; }

// residues: f padded prime rows of C + 1 vectors (prime r at vector r*(C + 1)),
// fully reduced. out: f limb arrays of R words (limb l of point k at l*R + k).
// Returns the row top: the OR over the points of V >> 64(f - 1) (V >= 0) or
// (-V - 1) >> 64(f - 1) (V < 0).
using N64_CrtKernel = u64_t (*)(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f3(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f4(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f5(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f6(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f7(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f8(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
u64_t NTT64_crt_f9(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out);
// The named kernels run the program's table (n64_kernels.h), which holds them
// for f = 3 to 9.

}  // namespace kzp
