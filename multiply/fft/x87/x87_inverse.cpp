// One inverse kernel family, written once over its pointwise step:
//   Square   a <- a^2:  (re*re - im*im, im*re + im*re)
//   Product  a <- a*b:  (re*b.re - b.im*im, im*b.re + re*b.im), b only read
//   None     a as stored
// Each kernel runs its step on every value of its block before any butterfly
// reads it (blocks of at most 64 values, where the recursion ends), then the
// levels, innermost first. With b = a the product gives the square's values bit
// for bit, and None on squared values gives the square's result bit for bit.
#include "multiply/fft/x87/x87_inverse.h"
#include <cstring>
#include "multiply/fft/x87/x87_complex.h"
#include "multiply/fft/x87/x87_forward.h"

namespace kzp {
namespace x87 {

using namespace cx;

namespace {

struct Square {
  static void apply(double* a, const double*, upL_t count) {
    for (upL_t i = 0; i < count; i++) {
      const double re = a[2 * i], im = a[2 * i + 1];
      a[2 * i] = re * re - im * im;
      a[2 * i + 1] = im * re + im * re;
    }
  }
};

struct Product {
  static void apply(double* a, const double* b, upL_t count) {
    for (upL_t i = 0; i < count; i++) {
      const double re = a[2 * i], im = a[2 * i + 1], bre = b[2 * i], bim = b[2 * i + 1];
      a[2 * i] = re * bre - bim * im;
      a[2 * i + 1] = im * bre + re * bim;
    }
  }
};

struct None {
  static void apply(double*, const double*, upL_t) {}
};

inline const double* level(const FFT_TwiddleSet& tw, u32_t L) { return tw.parts[0].levels[L]; }
inline double cos45(const FFT_TwiddleSet& tw) { return tw.parts[0].levels[3][2]; }

//  Levels, the conjugate transposes of the forward steps

// Cyclic level over the quarter results a, b, c, e (slot j of quarters 0..3),
// w = L[j] = e^(2*pi*i*j/M), c' = conj(w)*c, e' = w*e:
//   (a + b) + (c' + e'),  (a - b) - i(c' - e'),  (a + b) - (c' + e'),  (a - b) + i(c' - e').
inline void cyclic_level(double* x, upL_t Q, const double* L) {
  for (upL_t j = 0; j < Q; j++) {
    const C w = load(L, j);
    const C a = load(x, j), b = load(x, Q + j);
    const C c = mulc(load(x, 2 * Q + j), w), e = mul(load(x, 3 * Q + j), w);
    const C s1 = add(a, b), d1 = sub(a, b), s2 = add(c, e), d2 = mul_i(sub(c, e));
    store(x, j, add(s1, s2));
    store(x, Q + j, sub(d1, d2));
    store(x, 2 * Q + j, sub(s1, s2));
    store(x, 3 * Q + j, add(d1, d2));
  }
}

// Negacyclic level from level L = d + 1, w1 = L[j], w2 = L[Q + j]:
//   P1 = conj(w1)(a + b), R1 = w1(c + e), P2 = conj(w2)(a - b), R2 = w2(c - e);
//   slots P1 + R1, P2 + R2, -i(P1 - R1), -i(P2 - R2).
inline void negacyclic_level(double* x, upL_t Q, const double* L) {
  for (upL_t j = 0; j < Q; j++) {
    const C w1 = load(L, j), w2 = load(L, Q + j);
    const C a = load(x, j), b = load(x, Q + j), c = load(x, 2 * Q + j), e = load(x, 3 * Q + j);
    const C P1 = mulc(add(a, b), w1), R1 = mul(add(c, e), w1);
    const C P2 = mulc(sub(a, b), w2), R2 = mul(sub(c, e), w2);
    store(x, j, add(P1, R1));
    store(x, Q + j, add(P2, R2));
    store(x, 2 * Q + j, mul_mi(sub(P1, R1)));
    store(x, 3 * Q + j, mul_mi(sub(P2, R2)));
  }
}

inline void cyclic2(double* x) {
  const C a = load(x, 0), b = load(x, 1);
  store(x, 0, add(a, b));
  store(x, 1, sub(a, b));
}

inline void negacyclic2(double* x) {
  const C a = load(x, 0), b = load(x, 1);
  store(x, 0, add(a, b));
  store(x, 1, mul_mi(sub(a, b)));
}

inline void cyclic4(double* x) {
  const C a = load(x, 0), b = load(x, 1), c = load(x, 2), e = load(x, 3);
  const C s1 = add(a, b), d1 = sub(a, b), s2 = add(c, e), d2 = mul_i(sub(c, e));
  store(x, 0, add(s1, s2));
  store(x, 1, sub(d1, d2));
  store(x, 2, sub(s1, s2));
  store(x, 3, add(d1, d2));
}

inline void negacyclic4(double* x, double r) {
  const C a = load(x, 0), b = load(x, 1), c = load(x, 2), e = load(x, 3);
  const C P1 = add(a, b), R1 = add(c, e);
  const C P2 = mul_r8c(sub(a, b), r), R2 = mul_r8(sub(c, e), r);
  store(x, 0, add(P1, R1));
  store(x, 1, add(P2, R2));
  store(x, 2, mul_mi(sub(P1, R1)));
  store(x, 3, mul_mi(sub(P2, R2)));
}

void cyclic8(double* x, double r) {
  cyclic2(x);
  negacyclic2(x + 4);
  cyclic2(x + 8);
  cyclic2(x + 12);
  {
    const C a = load(x, 0), b = load(x, 2), c = load(x, 4), e = load(x, 6);
    const C s1 = add(a, b), d1 = sub(a, b), s2 = add(c, e), d2 = mul_i(sub(c, e));
    store(x, 0, add(s1, s2));
    store(x, 2, sub(d1, d2));
    store(x, 4, sub(s1, s2));
    store(x, 6, add(d1, d2));
  }
  {
    const C a = load(x, 1), b = load(x, 3), c = mul_r8c(load(x, 5), r), e = mul_r8(load(x, 7), r);
    const C s1 = add(a, b), d1 = sub(a, b), s2 = add(c, e), d2 = mul_i(sub(c, e));
    store(x, 1, add(s1, s2));
    store(x, 3, sub(d1, d2));
    store(x, 5, sub(s1, s2));
    store(x, 7, add(d1, d2));
  }
}

void negacyclic8(double* x, const double* L4, double r) {
  cyclic2(x);
  negacyclic2(x + 4);
  cyclic2(x + 8);
  negacyclic2(x + 12);
  {
    const C a = load(x, 0), b = load(x, 2), c = load(x, 4), e = load(x, 6);
    const C P1 = add(a, b), R1 = add(c, e);
    const C P2 = mul_r8c(sub(a, b), r), R2 = mul_r8(sub(c, e), r);
    store(x, 0, add(P1, R1));
    store(x, 2, add(P2, R2));
    store(x, 4, mul_mi(sub(P1, R1)));
    store(x, 6, mul_mi(sub(P2, R2)));
  }
  {
    const C w1 = load(L4, 1), w2 = load(L4, 3);
    const C a = load(x, 1), b = load(x, 3), c = load(x, 5), e = load(x, 7);
    const C P1 = mulc(add(a, b), w1), R1 = mul(add(c, e), w1);
    const C P2 = mulc(sub(a, b), w2), R2 = mul(sub(c, e), w2);
    store(x, 1, add(P1, R1));
    store(x, 3, add(P2, R2));
    store(x, 5, mul_mi(sub(P1, R1)));
    store(x, 7, mul_mi(sub(P2, R2)));
  }
}

// The cyclic level over the 4 columns of a block of 16: column 0 (root 1)
// without its products, column 2 (root e^(i*pi/4)) by the cosine alone, r.
inline void cyclic_level4(double* x, const double* L, double r) {
  constexpr upL_t Q = 4;
  auto column = [&](upL_t j, auto root) {
    const C a = load(x, j), b = load(x, Q + j);
    C c = load(x, 2 * Q + j), e = load(x, 3 * Q + j);
    if constexpr (decltype(root)::value == 2) {
      c = mul_r8c(c, r), e = mul_r8(e, r);
    } else if constexpr (decltype(root)::value == 1) {
      const C w = load(L, j);
      c = mulc(c, w), e = mul(e, w);
    }
    const C s1 = add(a, b), d1 = sub(a, b), s2 = add(c, e), d2 = mul_i(sub(c, e));
    store(x, j, add(s1, s2));
    store(x, Q + j, sub(d1, d2));
    store(x, 2 * Q + j, sub(s1, s2));
    store(x, 3 * Q + j, add(d1, d2));
  };
  column(0, std::integral_constant<int, 0>{});
  column(1, std::integral_constant<int, 1>{});
  column(2, std::integral_constant<int, 2>{});
  column(3, std::integral_constant<int, 1>{});
}

void leaf16(double* x, const FFT_TwiddleSet& tw) {
  const double r = cos45(tw);
  cyclic4(x);
  negacyclic4(x + 8, r);
  cyclic4(x + 16);
  cyclic4(x + 24);
  cyclic_level4(x, level(tw, 4), r);
}

void negacyclic_body(double* x, u32_t d, const FFT_TwiddleSet& tw);

// The transforms without a pointwise step.
void cyclic_body(double* x, u32_t d, const FFT_TwiddleSet& tw) {
  switch (d) {
    case 0: return;
    case 1: cyclic2(x); return;
    case 2: cyclic4(x); return;
    case 3: cyclic8(x, cos45(tw)); return;
    case 4: leaf16(x, tw); return;
    default: break;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  cyclic_body(x, d - 2, tw);
  negacyclic_body(x + 2 * Q, d - 2, tw);
  cyclic_body(x + 4 * Q, d - 2, tw);
  cyclic_body(x + 6 * Q, d - 2, tw);
  cyclic_level(x, Q, level(tw, d));
}

void negacyclic_body(double* x, u32_t d, const FFT_TwiddleSet& tw) {
  switch (d) {
    case 0: return;
    case 1: negacyclic2(x); return;
    case 2: negacyclic4(x, cos45(tw)); return;
    case 3: negacyclic8(x, level(tw, 4), cos45(tw)); return;
    default: break;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  cyclic_body(x, d - 2, tw);
  negacyclic_body(x + 2 * Q, d - 2, tw);
  cyclic_body(x + 4 * Q, d - 2, tw);
  negacyclic_body(x + 6 * Q, d - 2, tw);
  negacyclic_level(x, Q, level(tw, d + 1));
}

// Blocks of at most 64 values: the pointwise step over the whole block, then its
// transform; larger blocks recurse into quarters first.
constexpr u32_t BODY_DEPTH = 6;

template <class PW>
void negacyclic(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw);

template <class PW>
void cyclic(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw) {
  if (d <= BODY_DEPTH) {
    PW::apply(x, y, upL_t(1) << d);
    cyclic_body(x, d, tw);
    return;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  cyclic<PW>(x, y, d - 2, tw);
  negacyclic<PW>(x + 2 * Q, y + 2 * Q, d - 2, tw);
  cyclic<PW>(x + 4 * Q, y + 4 * Q, d - 2, tw);
  cyclic<PW>(x + 6 * Q, y + 6 * Q, d - 2, tw);
  cyclic_level(x, Q, level(tw, d));
}

template <class PW>
void negacyclic(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw) {
  if (d <= BODY_DEPTH) {
    PW::apply(x, y, upL_t(1) << d);
    negacyclic_body(x, d, tw);
    return;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  cyclic<PW>(x, y, d - 2, tw);
  negacyclic<PW>(x + 2 * Q, y + 2 * Q, d - 2, tw);
  cyclic<PW>(x + 4 * Q, y + 4 * Q, d - 2, tw);
  negacyclic<PW>(x + 6 * Q, y + 6 * Q, d - 2, tw);
  negacyclic_level(x, Q, level(tw, d + 1));
}

template <class PW>
void leaf(double* x, const double* y, const FFT_TwiddleSet& tw) {
  PW::apply(x, y, 16);
  leaf16(x, tw);
}

//  Radix 3: three cyclic sub-blocks of S = 2^d values, then the level.

// Cyclic, w = e^(2*pi*i*j/M), y1 = conj(w)*x1, y2 = w*x2, s, e = y1 +- y2:
//   slots x0 + s,  x0 - h*s - i*g*e,  x0 - h*s + i*g*e.
template <class PW>
void cyclic_r3(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  for (int u = 0; u < 3; u++) cyclic<PW>(x + 2 * u * S, y + 2 * u * S, d, tw);
  const double h = part.base[1], g = part.base[2];
  const double* L = part.levels[d];
  const upL_t quarter = 3 * S / 4;
  auto column = [&](upL_t j, auto one, auto up) {
    constexpr bool unit = decltype(one)::value;
    const C w = root<decltype(up)::value>(L, j, quarter);
    const C x0 = load(x, j);
    const C y1 = twistc<unit>(load(x, S + j), w), y2 = twist<unit>(load(x, 2 * S + j), w);
    const C s = add(y1, y2);
    const C t = sub(x0, scale(h, s));
    const C u = mul_i(scale(g, sub(y1, y2)));
    store(x, j, add(x0, s));
    store(x, S + j, sub(t, u));
    store(x, 2 * S + j, add(t, u));
  };
  column(0, One{}, Below{});
  for (upL_t j = 1; j < quarter; j++) column(j, Any{}, Below{});
  for (upL_t j = quarter; j < S; j++) column(j, Any{}, Turned{});
}

// Negacyclic, tau = e^(i*pi*j/M), nu = e^(3*pi*i*j/M); P0 = conj(tau)*x0,
// P1 = conj(nu)*x1, P2 = tau*x2:
//   slots P0 + P1 + P2,  h(P0 + P2) - P1 + i*g(P2 - P0),  -h(P0 + P2) + P1 + i*g(P2 - P0).
template <class PW>
void negacyclic_r3(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  for (int u = 0; u < 3; u++) cyclic<PW>(x + 2 * u * S, y + 2 * u * S, d, tw);
  const double h = part.base[1], g = part.base[2];
  // Level d + 1 holds e^(i*pi*k/M) below a quarter turn (3S/2 entries); 3j
  // stays below half a turn.
  const double* Lup = part.levels[d + 1];
  const upL_t quarter = 3 * S / 2;
  auto column = [&](upL_t j, auto one, auto up3) {
    constexpr bool unit = decltype(one)::value;
    const C tau = load(Lup, j), nu = root<decltype(up3)::value>(Lup, 3 * j, quarter);
    const C P0 = twistc<unit>(load(x, j), tau), P1 = twistc<unit>(load(x, S + j), nu),
            P2 = twist<unit>(load(x, 2 * S + j), tau);
    const C s = scale(h, add(P0, P2));
    const C u = mul_i(scale(g, sub(P2, P0)));
    store(x, j, add(add(P0, P1), P2));
    store(x, S + j, add(sub(s, P1), u));
    store(x, 2 * S + j, add(sub(P1, s), u));
  };
  const upL_t turn3 = turn_column(quarter, 3, S);
  column(0, One{}, Below{});
  for (upL_t j = 1; j < turn3; j++) column(j, Any{}, Below{});
  for (upL_t j = turn3; j < S; j++) column(j, Any{}, Turned{});
}

//  Radix 5: five cyclic sub-blocks, then the level.

template <class PW>
void cyclic_r5(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  for (int u = 0; u < 5; u++) cyclic<PW>(x + 2 * u * S, y + 2 * u * S, d, tw);
  // c1*u + c2*v = -(u + v)/4 + h*(u - v) and c2*u + c1*v = -(u + v)/4 - h*(u - v),
  // as (c1 + c2)/2 = -1/4 (c1, s1 = cos, sin 72; c2, s2 = cos, sin 144).
  const double s1 = part.base[2], s2 = part.base[4], h = 0.5 * (part.base[1] - part.base[3]);
  const double* L = part.levels[d];
  const double* Ldown = part.levels[d - 1];
  const upL_t eighth = 5 * S / 8;
  auto column = [&](upL_t j, auto one, auto up) {
    constexpr bool unit = decltype(one)::value;
    const C w1 = load(L, j);
    const C w2 = root<decltype(up)::value>(Ldown, j, eighth);
    const C x0 = load(x, j);
    const C p1 = twistc<unit>(load(x, S + j), w1), p4 = twist<unit>(load(x, 4 * S + j), w1);
    const C p2 = twistc<unit>(load(x, 2 * S + j), w2), p3 = twist<unit>(load(x, 3 * S + j), w2);
    const C sg1 = add(p1, p4), dl1 = sub(p1, p4), sg2 = add(p2, p3), dl2 = sub(p2, p3);
    const C t1 = add(sg1, sg2), ht2 = scale(h, sub(sg1, sg2));
    const C m = add(x0, scale(-0.25, t1));
    const C A1 = add(m, ht2);  // x0 + c1*sg1 + c2*sg2
    const C B1 = mul_i(add(scale(s1, dl1), scale(s2, dl2)));
    const C A2 = sub(m, ht2);  // x0 + c2*sg1 + c1*sg2
    const C B2 = mul_i(sub(scale(s2, dl1), scale(s1, dl2)));
    store(x, j, add(x0, t1));
    store(x, S + j, sub(A1, B1));
    store(x, 2 * S + j, sub(A2, B2));
    store(x, 3 * S + j, add(A2, B2));
    store(x, 4 * S + j, add(A1, B1));
  };
  column(0, One{}, Below{});
  for (upL_t j = 1; j < eighth; j++) column(j, Any{}, Below{});
  for (upL_t j = eighth; j < S; j++) column(j, Any{}, Turned{});
}

// Negacyclic, tau = e^(i*pi*j/M), nu = e^(3*pi*i*j/M), la = e^(5*pi*i*j/M);
// P0 = conj(tau)x0, P1 = conj(nu)x1, P2 = conj(la)x2, P3 = nu*x3, P4 = tau*x4;
// s04, d04 = P0 +- P4 and s13, d13 = P1 +- P3.
template <class PW>
void negacyclic_r5(double* x, const double* y, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  for (int u = 0; u < 5; u++) cyclic<PW>(x + 2 * u * S, y + 2 * u * S, d, tw);
  // c1*u + c2*v = -(u + v)/4 + h*(u - v) and c2*u + c1*v = -(u + v)/4 - h*(u - v),
  // as (c1 + c2)/2 = -1/4 (c1, s1 = cos, sin 72; c2, s2 = cos, sin 144).
  const double s1 = part.base[2], s2 = part.base[4], h = 0.5 * (part.base[1] - part.base[3]);
  // Level d + 1 holds e^(i*pi*k/M) for k below a quarter turn (5S/2 entries);
  // 3j and 5j stay below half a turn.
  const double* Lup = part.levels[d + 1];
  const upL_t quarter = 5 * S / 2;
  auto column = [&](upL_t j, auto one, auto up3, auto up5) {
    constexpr bool unit = decltype(one)::value;
    const C tau = load(Lup, j), nu = root<decltype(up3)::value>(Lup, 3 * j, quarter),
            la = root<decltype(up5)::value>(Lup, 5 * j, quarter);
    const C P0 = twistc<unit>(load(x, j), tau), P1 = twistc<unit>(load(x, S + j), nu),
            P2 = twistc<unit>(load(x, 2 * S + j), la);
    const C P3 = twist<unit>(load(x, 3 * S + j), nu), P4 = twist<unit>(load(x, 4 * S + j), tau);
    const C s04 = add(P0, P4), d04 = sub(P0, P4), s13 = add(P1, P3), d13 = sub(P1, P3);
    const C t = add(s04, s13), q = scale(-0.25, t), e = scale(h, sub(s04, s13));
    const C A1 = sub(q, e);  // c2*s04 + c1*s13: slot 1 is -A1 - P2, slot 4 is A1 + P2
    const C A2 = add(q, e);  // c1*s04 + c2*s13: slot 2 is A2 + P2, slot 3 is -A2 - P2
    const C B1 = mul_i(add(scale(s2, d04), scale(s1, d13)));
    const C B2 = mul_i(sub(scale(s1, d04), scale(s2, d13)));
    store(x, j, add(t, P2));
    store(x, S + j, sub(sub(neg(A1), P2), B1));
    store(x, 2 * S + j, sub(add(A2, P2), B2));
    store(x, 3 * S + j, sub(sub(neg(A2), P2), B2));
    store(x, 4 * S + j, sub(add(A1, P2), B1));
  };
  // 5j turns before 3j.
  const upL_t turn5 = turn_column(quarter, 5, S), turn3 = turn_column(quarter, 3, S);
  column(0, One{}, Below{}, Below{});
  for (upL_t j = 1; j < turn5; j++) column(j, Any{}, Below{}, Below{});
  for (upL_t j = turn5; j < turn3; j++) column(j, Any{}, Below{}, Turned{});
  for (upL_t j = turn3; j < S; j++) column(j, Any{}, Turned{}, Turned{});
}

//  The final levels

constexpr double TWO_52 = 4503599627370496.0;
constexpr double THREE_51 = 6755399441055744.0;  // 1.5 * 2^52
constexpr u64_t LOW_52 = (u64_t(1) << 52) - 1;

inline u64_t low52(double y) {
  u64_t bits;
  std::memcpy(&bits, &y, sizeof(bits));
  return bits & LOW_52;
}

// One pass over the two halves: value j of each half joins value j + P/4 of
// the other, the weights come off (conj(w_j), conj(w_(j+P/4))) and 2/P on.
// u = (a + e)conj(w)S and z = (a - e)conj(v)S go to points j (u.re), j + P/4
// (z.re), j + P/2 (u.im) and j + 3P/4 (z.im): four quarters, each with a carry
// chain of its own, fed in increasing point order. Signed answers the four
// chains' carries in out; unsigned drops nothing yet either.
template <bool Signed>
void final_pass(u32_t* p, const double* T, u32_t P, u32_t b, const double* w, s64_t out[4]) {
  const upL_t Q = P / 4;
  const double S = 2.0 / double(P);
  const double K = Signed ? THREE_51 : TWO_52;
  const u64_t mask = (u64_t(1) << b) - 1;
  s64_t acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
  for (upL_t j = 0; j < Q; j++) {
    const C a = load(T, j), e = load(T, j + Q);
    const C u = mulc(add(a, e), load(w, j));
    const C z = mulc(sub(a, e), load(w, j + Q));
    const double ur = u.re * S + K, ui = u.im * S + K, zr = z.re * S + K, zi = z.im * S + K;
    const s64_t bias = Signed ? (s64_t(1) << 51) : 0;
    acc0 = (acc0 >> b) + (s64_t(low52(ur)) - bias);
    acc1 = (acc1 >> b) + (s64_t(low52(zr)) - bias);
    acc2 = (acc2 >> b) + (s64_t(low52(ui)) - bias);
    acc3 = (acc3 >> b) + (s64_t(low52(zi)) - bias);
    p[j] = u32_t(u64_t(acc0) & mask);
    p[j + Q] = u32_t(u64_t(acc1) & mask);
    p[j + 2 * Q] = u32_t(u64_t(acc2) & mask);
    p[j + 3 * Q] = u32_t(u64_t(acc3) & mask);
  }
  out[0] = acc0 >> b;
  out[1] = acc1 >> b;
  out[2] = acc2 >> b;
  out[3] = acc3 >> b;
}

// Adds the carry c into the points [i, end) from i upward while it lasts;
// answers what leaves the top.
inline s64_t ripple(u32_t* p, upL_t i, upL_t end, s64_t c, u32_t b, u64_t mask) {
  for (; c != 0 && i < end; i++) {
    const s64_t x = c + s64_t(p[i]);
    p[i] = u32_t(u64_t(x) & mask);
    c = x >> b;
  }
  return c;
}

// Plain products: the coefficients are non-negative and the product fits the
// points, so the carry out of the top is 0 and is dropped.
void final_unsigned(u32_t* p, const double* T, u32_t P, u32_t b, const double* w) {
  s64_t out[4];
  final_pass<false>(p, T, P, b, w, out);
  const upL_t Q = P / 4;
  const u64_t mask = (u64_t(1) << b) - 1;
  s64_t c = out[0];
  c = ripple(p, Q, 2 * Q, c, b, mask) + out[1];
  c = ripple(p, 2 * Q, 3 * Q, c, b, mask) + out[2];
  ripple(p, 3 * Q, 4 * Q, c, b, mask);
}

// Products modulo 2^N + 1, N = P*b: the carry C out of the top counts -C at the
// bottom (2^N = -1); should that leave the top again, the second wrap.
u32_t final_signed(u32_t* p, const double* T, u32_t P, u32_t b, const double* w) {
  s64_t out[4];
  final_pass<true>(p, T, P, b, w, out);
  const upL_t Q = P / 4;
  const u64_t mask = (u64_t(1) << b) - 1;
  s64_t c = out[0];
  c = ripple(p, Q, 2 * Q, c, b, mask) + out[1];
  c = ripple(p, 2 * Q, 3 * Q, c, b, mask) + out[2];
  c = ripple(p, 3 * Q, 4 * Q, c, b, mask) + out[3];
  const s64_t v = ripple(p, 0, P, -c, b, mask);
  if (v == 0) return 0;
  return f64v0_add_wrap_carry(p, p + P, v, b, u32_t(mask));
}

// The per-m routine of every instance: the half kernels with d = k - 2 on both
// halves (the product reading the same halves of B), then the final level.
template <class PW, bool Fused>
u32_t run(u32_t* points, double* A, const double* B, u32_t m, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
          const FFT_TwiddlePart& part) {
  const upL_t N = upL_t(m) << (k - 1);  // the second half starts at double N
  const u32_t d = k - 2;
  if (m == 1) {
    cyclic<PW>(A, B, d, tw);
    negacyclic<PW>(A + N, B + N, d, tw);
  } else if (m == 3) {
    cyclic_r3<PW>(A, B, d, tw, part);
    negacyclic_r3<PW>(A + N, B + N, d, tw, part);
  } else {
    cyclic_r5<PW>(A, B, d, tw, part);
    negacyclic_r5<PW>(A + N, B + N, d, tw, part);
  }
  const u32_t P = m << k;
  const double* w = part.levels[k + 1];
  if (Fused) return final_signed(points, A, P, b, w);
  final_unsigned(points, A, P, b, w);
  return 0;
}

template <class PW, bool Fused>
u32_t drive(u32_t* points, double* A, const double* B, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  u32_t m, k;
  const FFT_TwiddlePart& part = f64v0_check_size(t, tw, m, k);
  return run<PW, Fused>(points, A, B, m, k, b, tw, part);
}

}  // namespace

u32_t f64v0_add_wrap_carry(u32_t* first, u32_t* end, s64_t c, u32_t b, u32_t mask) {
  s64_t w = -c;
  const upL_t count = upL_t(end - first);
  if (w > 0) {
    for (upL_t i = 0; i < count; i++) {
      const s64_t x = w + s64_t(first[i]);
      first[i] = u32_t(u64_t(x) & mask);
      w = x >> b;
      if (w == 0) return 0;
    }
    return 1;
  }
  // A borrow: it can only pass points that the first wrap's carry left at 0.
  const upL_t limit = count < 32 ? count : 32;
  for (upL_t i = 0; i < limit; i++) {
    const s64_t x = w + s64_t(first[i]);
    first[i] = u32_t(u64_t(x) & mask);
    w = x >> b;
    if (w == 0) return 0;
  }
  for (upL_t i = 0; i < limit; i++) first[i] = 0;
  return 1;
}

//  Drivers

void f64v0_inverse_fsqr(u32_t* points, double* T, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  drive<Square, false>(points, T, T, t, b, tw);
}
void f64v0_inverse_fmul(u32_t* points, double* A, const double* B, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  drive<Product, false>(points, A, B, t, b, tw);
}
u32_t f64v0_inverse_fsqr_n(u32_t* points, double* A, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  return drive<Square, true>(points, A, A, t, b, tw);
}
u32_t f64v0_inverse_fmul_n(u32_t* points, double* A, const double* B, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  return drive<Product, true>(points, A, B, t, b, tw);
}
void FFTv3_inverse(u32_t* points, double* T, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  drive<None, false>(points, T, T, t, b, tw);
}
u32_t FFTv3_inverse_n(u32_t* points, double* A, u32_t t, u32_t b, const FFT_TwiddleSet& tw) {
  return drive<None, true>(points, A, A, t, b, tw);
}

//  Per-m routines

void f64v0_inverse_fsqr_m1(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw) {
  run<Square, false>(points, T, T, 1, k, b, tw, tw.parts[0]);
}
void f64v0_inverse_fsqr_m3(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part) {
  run<Square, false>(points, T, T, 3, k, b, tw, part);
}
void f64v0_inverse_fsqr_m5(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part) {
  run<Square, false>(points, T, T, 5, k, b, tw, part);
}
void f64v0_inverse_fmul_m1(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw) {
  run<Product, false>(points, A, B, 1, k, b, tw, tw.parts[0]);
}
void f64v0_inverse_fmul_m3(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part) {
  run<Product, false>(points, A, B, 3, k, b, tw, part);
}
void f64v0_inverse_fmul_m5(u32_t* points, double* A, const double* B, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                           const FFT_TwiddlePart& part) {
  run<Product, false>(points, A, B, 5, k, b, tw, part);
}
void FFTv3_inverse_m1(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw) {
  run<None, false>(points, T, T, 1, k, b, tw, tw.parts[0]);
}
void FFTv3_inverse_m3(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                      const FFT_TwiddlePart& part) {
  run<None, false>(points, T, T, 3, k, b, tw, part);
}
void FFTv3_inverse_m5(u32_t* points, double* T, u32_t k, u32_t b, const FFT_TwiddleSet& tw,
                      const FFT_TwiddlePart& part) {
  run<None, false>(points, T, T, 5, k, b, tw, part);
}

//  Kernels

void f64v0_fsqr_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) { cyclic<Square>(a, a, d, tw); }
void f64v0_fsqr_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) { negacyclic<Square>(a, a, d, tw); }
void f64v0_fsqr_leaf16(double* a, const FFT_TwiddleSet& tw) { leaf<Square>(a, a, tw); }
void f64v0_fsqr_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r3<Square>(a, a, d, tw, part);
}
void f64v0_fsqr_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  negacyclic_r3<Square>(a, a, d, tw, part);
}
void f64v0_fsqr_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<Square>(a, a, d, tw, part);
}
void f64v0_fsqr_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<Square>(a, a, 4, tw, part);
}
void f64v0_fsqr_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  negacyclic_r5<Square>(a, a, d, tw, part);
}

void f64v0_fmul_cyclic(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw) { cyclic<Product>(a, b, d, tw); }
void f64v0_fmul_negacyclic(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw) {
  negacyclic<Product>(a, b, d, tw);
}
void f64v0_fmul_leaf16(double* a, const double* b, const FFT_TwiddleSet& tw) { leaf<Product>(a, b, tw); }
void f64v0_fmul_cyclic_r3(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r3<Product>(a, b, d, tw, part);
}
void f64v0_fmul_negacyclic_r3(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw,
                              const FFT_TwiddlePart& part) {
  negacyclic_r3<Product>(a, b, d, tw, part);
}
void f64v0_fmul_cyclic_r5(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<Product>(a, b, d, tw, part);
}
void f64v0_fmul_cyclic_r5_80(double* a, const double* b, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<Product>(a, b, 4, tw, part);
}
void f64v0_fmul_negacyclic_r5(double* a, const double* b, u32_t d, const FFT_TwiddleSet& tw,
                              const FFT_TwiddlePart& part) {
  negacyclic_r5<Product>(a, b, d, tw, part);
}

void FFTv3_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) { cyclic<None>(a, a, d, tw); }
void FFTv3_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) { negacyclic<None>(a, a, d, tw); }
void FFTv3_leaf16(double* a, const FFT_TwiddleSet& tw) { leaf<None>(a, a, tw); }
void FFTv3_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r3<None>(a, a, d, tw, part);
}
void FFTv3_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  negacyclic_r3<None>(a, a, d, tw, part);
}
void FFTv3_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<None>(a, a, d, tw, part);
}
void FFTv3_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5<None>(a, a, 4, tw, part);
}
void FFTv3_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  negacyclic_r5<None>(a, a, d, tw, part);
}

}  // namespace x87
}  // namespace kzp
