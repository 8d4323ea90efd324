// The x87 FFT's forward transform: P points (unsigned 32-bit integers) become
// the N = P/2 complex values of a transform buffer.
//
// It is a right-angle transform: x_n = p_n + i*p_(n+N) is weighted by
// w_n = e^(i*pi*n/P) and
//
//   Z_f = sum over n < N of x_n * w_n * e^(2*pi*i*n*f/N),
//
// the point polynomial at a root of X^P = -1, so products come out modulo
// X^P + 1. The values land in the slot order the inverse kernels read:
//
//   first half,  slot s:        Z_(2*c(s))      c: cyclic order of N/2 slots
//   second half, slot N/2 + s:  Z_(2*n(s)+1)    n: negacyclic order
//
// with c_1 = n_1 = (0), c_M = (2c_(M/2), 2n_(M/2) + 1), n_M = (2c_(M/2), 2c_(M/2) - 1
// mod M); blocks of 3 or 5 sub-blocks of S slots map slot u*S + r to
// m*c_S(r) + o_u, o = (0, 1, -1) or (0, 1, 2, -2, -1).
//
// The drivers refuse, through the assertion report "Invalid Function
// Parameters:   ", a size type without a transform (k below 6, radix 7) or a
// twiddle set too shallow for it, before they write anything.
#pragma once
#include "multiply/fft/x87/x87_twiddles.h"
#include "platform/types.h"

namespace kzp {
namespace x87 {

// T (P doubles) from the P points; the points and T must not overlap.
void f64v0_forward(const u32_t* points, double* T, u32_t size_type, const FFT_TwiddleSet& tw);
// The same for points P/2 .. P - 1 zero, reading only the first P/2 points;
// leaves T bit for bit as f64v0_forward would.
void f64v0_forward_half(const u32_t* points, double* T, u32_t size_type, const FFT_TwiddleSet& tw);

// The first level (weights and the radix-2 split into halves), then the half
// kernels, for P = m*2^k; part is the radix-m part.
void f64v0_forward_m1(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw);
void f64v0_forward_m3(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_m5(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_half_m1(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw);
void f64v0_forward_half_m3(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);
void f64v0_forward_half_m5(const u32_t* points, double* T, u32_t k, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part);

// Kernels, in place on a block of M values a_j, d >= 4; slot s receives
//   cyclic:      sum a_j e^(2*pi*i*j*c_M(s)/M)                  M = 2^d
//   negacyclic:  sum a_j e^(i*pi*j/M) e^(2*pi*i*j*n_M(s)/M)      M = 2^d
// and the radix-3 and radix-5 forms (M = m*2^d) the same with the order
// m*c_S(r) + o_u of their sub-blocks.
void f64v0_forward_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_forward_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw);
void f64v0_forward_leaf16(double* a, const FFT_TwiddleSet& tw);
void f64v0_forward_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);
void f64v0_forward_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part);

// The checks every driver makes first: decodes the size type into m and k and
// answers the radix-m part; ends the program with the assertion report when
// there is no such transform or the set is too shallow for it.
const FFT_TwiddlePart& f64v0_check_size(u32_t size_type, const FFT_TwiddleSet& tw, u32_t& m, u32_t& k);

}  // namespace x87
}  // namespace kzp
