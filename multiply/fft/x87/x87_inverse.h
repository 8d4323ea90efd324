// The x87 FFT's pointwise step and inverse transform: transform buffers filled
// by the forward transform (x87_forward.h) become the P points of a result,
// b bits each with every carry done, in the integer point area.
//
// One kernel family serves four instances that differ only in the pointwise
// step at the bottom of the recursion: square (fsqr), product with a second
// buffer that is only read (fmul), and none (FFTv3). Each kernel undoes its
// forward twin without the division: for a block whose slots hold Y_s in the
// block's order idx, slot j (natural order) receives
//   cyclic:      sum Y_s e^(-2*pi*i*idx(s)*j/M)
//   negacyclic:  e^(-i*pi*j/M) sum Y_s e^(-2*pi*i*idx(s)*j/M).
//
// The final level joins the two halves, removes the weights, scales by 2/P,
// rounds without a conversion instruction (adding 2^52, or 1.5*2^52 for the
// signed coefficients of the products modulo 2^N + 1) and carries:
//   plain products    the coefficients are non-negative and nothing wraps;
//   whole-operand     N = P*b: the points hold the residue modulo 2^N + 1 below
//   products (_n)     2^N and the drivers answer the top word (1 only for the
//                     residue 2^N, every point 0).
//
// The drivers make the forward transform's checks first ("Invalid Function
// Parameters:   ").
#pragma once
#include "multiply/fft/x87/x87_twiddles.h"
#include "platform/types.h"

namespace kzp {
namespace x87 {

// Square of the operand transformed into T; T is spent afterwards.
void f64v0_inverse_fsqr(u32_t* points, double* T, u32_t size_type, u32_t b, const FFT_TwiddleSet& tw);
// Product of the operands transformed into A and B; A is spent, B unchanged.
void f64v0_inverse_fmul(u32_t* points, double* A, const double* B, u32_t size_type, u32_t b, const FFT_TwiddleSet& tw);
// The same modulo 2^(P*b) + 1 for operands filling all P points; answer the top
// word.
u32_t f64v0_inverse_fsqr_n(u32_t* points, double* A, u32_t size_type, u32_t b, const FFT_TwiddleSet& tw);
u32_t f64v0_inverse_fmul_n(u32_t* points, double* A, const double* B, u32_t size_type, u32_t b,
                           const FFT_TwiddleSet& tw);
// The inverse of whatever T holds, without a pointwise step: the forward
// transform of points gives the points back.
void FFTv3_inverse(u32_t* points, double* T, u32_t size_type, u32_t b, const FFT_TwiddleSet& tw);
u32_t FFTv3_inverse_n(u32_t* points, double* A, u32_t size_type, u32_t b, const FFT_TwiddleSet& tw);

// The second wrap of a carry c out of the top of the points [first, end): adds
// -c at the bottom. Answers 1 (with every point 0: the residue 2^N) when it
// leaves the top again, else 0. A borrow runs through at most 32 points.
u32_t f64v0_add_wrap_carry(u32_t* first, u32_t* end, s64_t c, u32_t b, u32_t mask);

// The per-m routines (half kernels on both halves with d = k - 2, then the
// final level); part is the radix-m part.
void f64v0_inverse_fsqr_m1(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw);
void f64v0_inverse_fsqr_m3(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);
void f64v0_inverse_fsqr_m5(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);
void f64v0_inverse_fmul_m1(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw);
void f64v0_inverse_fmul_m3(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);
void f64v0_inverse_fmul_m5(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);
void FFTv3_inverse_m1(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw);
void FFTv3_inverse_m3(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                      const FFT_TwiddlePart& part);
void FFTv3_inverse_m5(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                      const FFT_TwiddlePart& part);

// The kernels of the three instances, in place on a block (d >= 4; the product
// kernels read the block of B at the same position).
void f64v0_fsqr_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_fsqr_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_fsqr_leaf16(double* a, const FFT_TwiddleSet& tw);
void f64v0_fsqr_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fsqr_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fsqr_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fsqr_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fsqr_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);

void f64v0_fmul_cyclic(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_fmul_negacyclic(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_fmul_leaf16(double* a, const double* b, const FFT_TwiddleSet& tw);
void f64v0_fmul_cyclic_r3(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fmul_negacyclic_r3(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw,
                              const FFT_TwiddlePart& part);
void f64v0_fmul_cyclic_r5(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fmul_cyclic_r5_80(double* a, const double* b, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_fmul_negacyclic_r5(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw,
                              const FFT_TwiddlePart& part);

void FFTv3_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void FFTv3_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void FFTv3_leaf16(double* a, const FFT_TwiddleSet& tw);
void FFTv3_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void FFTv3_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void FFTv3_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void FFTv3_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void FFTv3_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);

}  // namespace x87
}  // namespace kzp
