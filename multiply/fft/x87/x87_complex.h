// Complex values of the x87 FFT's kernels. A transform buffer holds complex
// value c at doubles 2c (real part) and 2c + 1 (imaginary part); the kernels
// read and write it through doubles only.
//
// Every operation rounds to double: corvo runs the x87 unit at 53-bit precision
// (-mpc64) and vesk uses SSE2, both without contraction into FMAs, so the same
// source gives the same values in both programs.
#pragma once
#include <type_traits>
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

// Roots past a quarter turn. A level holds the roots of its circle below a
// quarter turn (q entries); entry k of the second quarter is i times entry
// k - q. The radix-3 and radix-5 kernels read the roots of their column j at
// multiples k*j of the level's step, and the column at which k*j passes q is
// known before the loop: each kernel runs its columns in ranges, each range
// with the quarter of every root fixed, so that no column tests it.
template <bool Turned>
inline C root(const double* L, upL_t k, upL_t q) {
  if constexpr (Turned) {
    return mul_i(load(L, k - q));
  } else {
    return load(L, k);
  }
}
// The first column j < S with k*j >= q.
inline upL_t turn_column(upL_t q, upL_t k, upL_t S) {
  const upL_t j = (q + k - 1) / k;
  return j < S ? j : S;
}
using Below = std::false_type;
using Turned = std::true_type;
// Column 0 of those kernels has every root 1: its products are left out.
using One = std::true_type;
using Any = std::false_type;
template <bool Unit>
inline C twist(C a, C w) {
  if constexpr (Unit) {
    return a;
  } else {
    return mul(a, w);
  }
}
template <bool Unit>
inline C twistc(C a, C w) {
  if constexpr (Unit) {
    return a;
  } else {
    return mulc(a, w);
  }
}

}  // namespace cx
}  // namespace x87
}  // namespace kzp
