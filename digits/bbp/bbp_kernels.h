// The modular-power kernels of the BBP extractor: Frac(2^e / m) and sums of
//
//   Frac(2^(step*k + base) / (mul*k + add))     over k = first .. end - 1
//
// as fixed-point fractions of W 32-bit words. The residues 2^e mod m come from
// a square-and-reduce walk over the bits of e in doubles, four terms to a
// vector, where fused multiply-adds give the exact low part of every product;
// the fraction r/m then comes from a long division into 48-bit limbs held in
// 64-bit integer lanes:
//
//   limb buffer: L limbs of 4 signed 64-bit lanes, limb i at byte 32*i
//   lane j = sum over i of limb[i][j] * 2^(-48(i+1))        (48*L >= 32*W)
//
// Exactness needs every modulus below 2^49. Each program has one kernel table
// (chosen in bbp_kernels.cpp): vesk's on AVX2/FMA/LZCNT ("f64v2_AVX2"),
// corvo's on plain doubles with the fused products formed exactly by Dekker's
// splitting ("f64v0_Default"); both compute the same fractions up to the last
// bits that the word limit cuts off. The portable table is also vesk's
// reference in the tests.
#pragma once
#include "digits/bbp/fixed_point_words.h"
#include "platform/types.h"

namespace kzp {

// The limb kernels of one program. Both add into a zeroed or normalised limb
// buffer of L limbs and leave it normalised (every limb in [0, 2^48)); the
// fixed-point words are made from it by the caller.
struct BBP_Kernels {
  const char* name;
  // The digits of Frac(2^e / m) for e >= 1, or of 1/m for e <= 0 (the caller
  // shifts the result right by -e bits); m >= 1, in lane 0.
  void (*term)(s64_t* limbs, u64_t L, u64_t m, s64_t e);
  // The sum above over k = first .. end - 1, every exponent of the range at
  // least 1, spread over the four lanes.
  void (*sum)(s64_t* limbs, u64_t L, u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end);
};

// The table of this program, and both tables by name.
const BBP_Kernels& bbp_kernels();
const BBP_Kernels& bbp_kernels_portable();
#if defined(TARNEX_X64)
const BBP_Kernels& bbp_kernels_avx2();
#endif

// The kernel object of one term of a formula: the result length and the
// kernels. Read-only once made, so any number of threads may call it at once:
// every call allocates its own buffers.
class BBPKernel {
 public:
  const u64_t W;  // words of every result (at least 2)
  const u64_t L;  // limbs: max(2, ceil(32W / 48))
  const BBP_Kernels& kernels;

  explicit BBPKernel(u64_t words, const BBP_Kernels& table = bbp_kernels());

  // Frac(2^e / m), m >= 1.
  FixedPointWords term(u64_t m, s64_t e) const;
  // The sum of Frac(2^(step*k + base) / (mul*k + add)) over k = first .. end-1,
  // modulo 1; step is negative. The terms whose exponent is 0 or less (the
  // last ones) are taken one at a time through term.
  FixedPointWords sum(u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) const;
};

// The largest modulus the kernels reduce exactly, plus one.
constexpr u64_t BBP_MODULUS_LIMIT = (u64_t)1 << 49;

namespace bbp_impl {

// Prints "Maximum coefficient size of 2^49 has been exceeded." in red.
void warn_modulus_limit();
// 64-byte aligned zeroed buffer of bytes bytes (freed with free_buffer); the
// program ends when the heap refuses.
void* zeroed_buffer(upL_t bytes);
void free_buffer(void* p);

}  // namespace bbp_impl
}  // namespace kzp
