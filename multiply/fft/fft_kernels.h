// The passes of the floating-point FFT.
//
// A transform buffer is N doubles: N/8 complex vectors of 64 bytes, each four
// complex values (lanes 0-3), the four real parts then the four imaginary parts.
// Every pass treats the four lanes alike; only the first forward pass and the
// last inverse pass move values between lanes.
#pragma once
#include "multiply/fft/fft_twiddles.h"
#include "platform/types.h"

namespace kzp {

// What the inverse leaves do with their values before transforming them.
enum class FFT_Pointwise { none, square, multiply };

// The kernel table of the floating-point FFT: its passes as function pointers.
// The AVX2 table is vesk's; a table of passes for the 32-bit program (on x87
// doubles) does not exist yet, so corvo's table holds none and corvo has no FFT
// multiplier. fft_kernels() is the program's choice (fft_kernels.cpp).
struct FFT_Kernels {
  const char* name;  // "AVX2", or "none"

  // Points (group layout) to doubles, the first radix-4 step, the weights and the
  // transpose of the four quarters into the four lanes. desc: quartet of radix m.
  void (*forward_first_pass)(const FFT_QuartetDescriptor* desc, double* T, const u32_t* P, int m, int k);

  // Per-lane power-of-two transforms of 2^t complex vectors (t >= 1): the segment
  // at table position u holds a(x) mod x^(2^t) - r_u^4 and ends with a(rho) at
  // offset p, rho = r_(u*2^t+p)^4. Position 0 is the cyclic transform, 1 the
  // negacyclic one.
  void (*forward_segment)(const double* bit_reversed, double* segment, u32_t t, u64_t u);
  void (*forward_cyclic)(const double* bit_reversed, double* segment, u32_t t);
  void (*forward_negacyclic)(const double* bit_reversed, double* segment, u32_t t);

  // The radix-3 and radix-5 split of m*2^t0 complex vectors into m cyclic blocks,
  // then the cyclic transform of every block.
  void (*forward_radix3)(const double* bit_reversed, const double* quarter3, double* T, u32_t t0);
  void (*forward_radix5)(const double* bit_reversed, const double* quarter5, double* T, u32_t t0);

  // Inverse of 2^t complex vectors (t >= 3) from bit-reversed spectrum order to
  // plain order, unscaled, with the pointwise step fused into the leaves. B is
  // read only when op is multiply and may equal A. roots: the radix-1 quarter part.
  void (*inverse_cyclic)(const double* roots, double* A, const double* B, u32_t t, FFT_Pointwise op);
  // The same on each of the 3 or 5 blocks of 2^t0 vectors, then the join.
  void (*inverse_radix3)(const double* roots, const double* quarter3, double* A, const double* B, u32_t t0,
                         FFT_Pointwise op);
  void (*inverse_radix5)(const double* roots, const double* quarter5, double* A, const double* B, u32_t t0,
                         FFT_Pointwise op);

  // The last inverse pass: last radix-4 step, weights removed, scaled by 2/N,
  // rounded, carried in base 2^b with the top carry folded back negated; writes
  // the N points and answers the top word (0, or 1 for the residue 2^(N*b)).
  u32_t (*finish_inverse)(const FFT_QuartetDescriptor* desc, const double* T, u32_t* points, int m, int k, int b);
};

// The program's table, and the AVX2 table (vesk only).
const FFT_Kernels& fft_kernels();
const FFT_Kernels& fft_kernels_avx2();

}  // namespace kzp
