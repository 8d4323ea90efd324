// Complex values of the x87 FFT's kernels. A transform buffer holds complex
// value c at doubles 2c (real part) and 2c + 1 (imaginary part); the kernels
// read and write it through doubles only.
//
// Every operation rounds to double: corvo runs the x87 unit at 53-bit precision
// (-mpc64) and vesk uses SSE2, both without contraction into FMAs, so the same
// source gives the same values in both programs.
#pragma once
#include "platform/types.h"

namespace kzp {
namespace x87 {
namespace cx {

struct C {
  double re, im;
};

inline C load(const double* a, upL_t i) { return C{a[2 * i], a[2 * i + 1]}; }
inline void store(double* a, upL_t i, C v) {
  a[2 * i] = v.re;
  a[2 * i + 1] = v.im;
}

inline C add(C a, C b) { return C{a.re + b.re, a.im + b.im}; }
inline C sub(C a, C b) { return C{a.re - b.re, a.im - b.im}; }
inline C scale(double s, C a) { return C{s * a.re, s * a.im}; }
// i*a and -i*a.
inline C mul_i(C a) { return C{-a.im, a.re}; }
inline C mul_mi(C a) { return C{a.im, -a.re}; }
inline C neg(C a) { return C{-a.re, -a.im}; }
inline C conj(C a) { return C{a.re, -a.im}; }

// (x + iy)(c + is) = (x*c - y*s) + i*(y*c + x*s).
inline C mul(C a, C w) { return C{a.re * w.re - a.im * w.im, a.im * w.re + a.re * w.im}; }
// a * conj(w).
inline C mulc(C a, C w) { return C{a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im}; }

// a * e^(i*pi/4) and a * e^(-i*pi/4), with c = cos(pi/4) for both members of
// the root.
inline C mul_r8(C a, double c) { return C{(a.re - a.im) * c, (a.im + a.re) * c}; }
inline C mul_r8c(C a, double c) { return C{(a.re + a.im) * c, (a.im - a.re) * c}; }

}  // namespace cx
}  // namespace x87
}  // namespace kzp
