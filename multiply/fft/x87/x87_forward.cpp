#include "multiply/fft/x87/x87_forward.h"
#include "multiply/fft/x87/x87_complex.h"
#include "platform/errors.h"

namespace kzp {
namespace x87 {

using namespace cx;

const FFT_TwiddlePart& f64v0_check_size(u32_t t, const FFT_TwiddleSet& tw, u32_t& m, u32_t& k) {
  // Unsigned throughout: a size type below 8 decodes to a huge k, which the
  // depth tests refuse. Radix 7 decodes but no transform has it: refused too,
  // rather than leaving the buffers as they were.
  const u32_t q = t / 4;
  const u32_t d1 = tw.parts[0].depth;
  bool ok = false;
  int part = 0;
  switch (t % 4) {
    case 0:
      m = 1, k = q;
      ok = k >= 6 && k <= 31 && k + 1 <= d1;
      break;
    case 2:
      m = 3, k = q - 1, part = 1;
      ok = k >= 6 && k <= 31 && k - 1 <= d1 && k + 1 <= tw.parts[1].depth;
      break;
    case 1:
      m = 5, k = q - 2, part = 2;
      ok = k >= 6 && k <= 31 && k - 1 <= d1 && k + 1 <= tw.parts[2].depth;
      break;
    default: m = 7, k = q - 2; break;
  }
  if (!ok) assertion_failure("Invalid Function Parameters:   ", "", "");
  return tw.parts[part];
}

namespace {

// Radix-1 level L: entry j is e^(2*pi*i*j/2^L), j < 2^(L-2).
inline const double* level(const FFT_TwiddleSet& tw, u32_t L) { return tw.parts[0].levels[L]; }
// cos(pi/4), the one value every product by e^(+-i*pi/4) uses.
inline double cos45(const FFT_TwiddleSet& tw) { return tw.parts[0].levels[3][2]; }
// (cos 72 - cos 144)/2 = sqrt(5)/4 from the radix-5 part's constants.
inline double r5_half_difference(const FFT_TwiddlePart& part) { return 0.5 * (part.base[1] - part.base[3]); }

//  Power-of-two blocks

// Radix-4 cyclic step over M = 4Q values, w = L[j] = e^(2*pi*i*j/M):
//   slot j, Q + j:       y0 + y1, y0 - y1
//   slot 2Q + j, 3Q + j: (y2 + i*y3)*w, (y2 - i*y3)*conj(w)
// with y0, y2 = x0 +- x2 and y1, y3 = x1 +- x3.
inline void cyclic_step(double* a, upL_t Q, const double* L) {
  for (upL_t j = 0; j < Q; j++) {
    const C x0 = load(a, j), x1 = load(a, Q + j), x2 = load(a, 2 * Q + j), x3 = load(a, 3 * Q + j);
    const C y0 = add(x0, x2), y1 = add(x1, x3), y2 = sub(x0, x2), y3 = sub(x1, x3);
    const C w = load(L, j);
    store(a, j, add(y0, y1));
    store(a, Q + j, sub(y0, y1));
    store(a, 2 * Q + j, mul(add(y2, mul_i(y3)), w));
    store(a, 3 * Q + j, mulc(sub(y2, mul_i(y3)), w));
  }
}

// The same step for the 4 columns of a block of 16: column 0 (root 1) without
// its product, column 2 (root e^(i*pi/4)) by the cosine alone, c.
inline void cyclic_step4(double* a, const double* L, double c) {
  constexpr upL_t Q = 4;
  auto column = [&](upL_t j, auto root) {
    const C x0 = load(a, j), x1 = load(a, Q + j), x2 = load(a, 2 * Q + j), x3 = load(a, 3 * Q + j);
    const C y0 = add(x0, x2), y1 = add(x1, x3), y2 = sub(x0, x2), y3 = sub(x1, x3);
    store(a, j, add(y0, y1));
    store(a, Q + j, sub(y0, y1));
    const C u = add(y2, mul_i(y3)), v = sub(y2, mul_i(y3));
    if constexpr (decltype(root)::value == 0) {
      store(a, 2 * Q + j, u);
      store(a, 3 * Q + j, v);
    } else if constexpr (decltype(root)::value == 2) {
      store(a, 2 * Q + j, mul_r8(u, c));
      store(a, 3 * Q + j, mul_r8c(v, c));
    } else {
      const C w = load(L, j);
      store(a, 2 * Q + j, mul(u, w));
      store(a, 3 * Q + j, mulc(v, w));
    }
  };
  column(0, std::integral_constant<int, 0>{});
  column(1, std::integral_constant<int, 1>{});
  column(2, std::integral_constant<int, 2>{});
  column(3, std::integral_constant<int, 1>{});
}

// Radix-4 negacyclic step over M = 4Q values from level L = d + 1 (w1 = L[j] =
// e^(i*pi*j/M), w2 = L[Q + j]):
//   P1, P2 = (x0 + i*x2)*w1, (x1 + i*x3)*w2;  R1, R2 = (x0 - i*x2)*conj(w1), (x1 - i*x3)*conj(w2)
//   slots P1 + P2, P1 - P2, R1 + R2, R1 - R2.
inline void negacyclic_step(double* a, upL_t Q, const double* L) {
  for (upL_t j = 0; j < Q; j++) {
    const C x0 = load(a, j), x1 = load(a, Q + j), x2 = load(a, 2 * Q + j), x3 = load(a, 3 * Q + j);
    const C w1 = load(L, j), w2 = load(L, Q + j);
    const C P1 = mul(add(x0, mul_i(x2)), w1), P2 = mul(add(x1, mul_i(x3)), w2);
    const C R1 = mulc(sub(x0, mul_i(x2)), w1), R2 = mulc(sub(x1, mul_i(x3)), w2);
    store(a, j, add(P1, P2));
    store(a, Q + j, sub(P1, P2));
    store(a, 2 * Q + j, add(R1, R2));
    store(a, 3 * Q + j, sub(R1, R2));
  }
}

inline void cyclic2(double* a) {
  const C x0 = load(a, 0), x1 = load(a, 1);
  store(a, 0, add(x0, x1));
  store(a, 1, sub(x0, x1));
}

inline void negacyclic2(double* a) {
  const C x0 = load(a, 0), x1 = load(a, 1);
  store(a, 0, add(x0, mul_i(x1)));
  store(a, 1, sub(x0, mul_i(x1)));
}

inline void cyclic4(double* a) {
  const C x0 = load(a, 0), x1 = load(a, 1), x2 = load(a, 2), x3 = load(a, 3);
  const C y0 = add(x0, x2), y1 = add(x1, x3), y2 = sub(x0, x2), y3 = sub(x1, x3);
  store(a, 0, add(y0, y1));
  store(a, 1, sub(y0, y1));
  store(a, 2, add(y2, mul_i(y3)));
  store(a, 3, sub(y2, mul_i(y3)));
}

inline void negacyclic4(double* a, double c) {
  const C x0 = load(a, 0), x1 = load(a, 1), x2 = load(a, 2), x3 = load(a, 3);
  const C P1 = add(x0, mul_i(x2)), P2 = mul_r8(add(x1, mul_i(x3)), c);
  const C R1 = sub(x0, mul_i(x2)), R2 = mul_r8c(sub(x1, mul_i(x3)), c);
  store(a, 0, add(P1, P2));
  store(a, 1, sub(P1, P2));
  store(a, 2, add(R1, R2));
  store(a, 3, sub(R1, R2));
}

void cyclic8(double* a, double c) {
  {
    const C x0 = load(a, 0), x1 = load(a, 2), x2 = load(a, 4), x3 = load(a, 6);
    const C y0 = add(x0, x2), y1 = add(x1, x3), y2 = sub(x0, x2), y3 = sub(x1, x3);
    store(a, 0, add(y0, y1));
    store(a, 2, sub(y0, y1));
    store(a, 4, add(y2, mul_i(y3)));
    store(a, 6, sub(y2, mul_i(y3)));
  }
  {
    const C x0 = load(a, 1), x1 = load(a, 3), x2 = load(a, 5), x3 = load(a, 7);
    const C y0 = add(x0, x2), y1 = add(x1, x3), y2 = sub(x0, x2), y3 = sub(x1, x3);
    store(a, 1, add(y0, y1));
    store(a, 3, sub(y0, y1));
    store(a, 5, mul_r8(add(y2, mul_i(y3)), c));
    store(a, 7, mul_r8c(sub(y2, mul_i(y3)), c));
  }
  cyclic2(a);
  negacyclic2(a + 4);
  cyclic2(a + 8);
  cyclic2(a + 12);
}

void negacyclic8(double* a, const double* L4, double c) {
  {
    const C x0 = load(a, 0), x1 = load(a, 2), x2 = load(a, 4), x3 = load(a, 6);
    const C P1 = add(x0, mul_i(x2)), P2 = mul_r8(add(x1, mul_i(x3)), c);
    const C R1 = sub(x0, mul_i(x2)), R2 = mul_r8c(sub(x1, mul_i(x3)), c);
    store(a, 0, add(P1, P2));
    store(a, 2, sub(P1, P2));
    store(a, 4, add(R1, R2));
    store(a, 6, sub(R1, R2));
  }
  {
    const C x0 = load(a, 1), x1 = load(a, 3), x2 = load(a, 5), x3 = load(a, 7);
    const C w1 = load(L4, 1), w2 = load(L4, 3);
    const C P1 = mul(add(x0, mul_i(x2)), w1), P2 = mul(add(x1, mul_i(x3)), w2);
    const C R1 = mulc(sub(x0, mul_i(x2)), w1), R2 = mulc(sub(x1, mul_i(x3)), w2);
    store(a, 1, add(P1, P2));
    store(a, 3, sub(P1, P2));
    store(a, 5, add(R1, R2));
    store(a, 7, sub(R1, R2));
  }
  cyclic2(a);
  negacyclic2(a + 4);
  cyclic2(a + 8);
  negacyclic2(a + 12);
}

void negacyclic16(double* a, const FFT_TwiddleSet& tw) {
  const double c = cos45(tw);
  negacyclic_step(a, 4, level(tw, 5));
  cyclic4(a);
  negacyclic4(a + 8, c);
  cyclic4(a + 16);
  negacyclic4(a + 24, c);
}

void cyclic32(double* a, const FFT_TwiddleSet& tw) {
  for (upL_t j = 0; j < 16; j++) {
    const C x0 = load(a, j), x1 = load(a, 16 + j);
    store(a, j, add(x0, x1));
    store(a, 16 + j, sub(x0, x1));
  }
  f64v0_forward_leaf16(a, tw);
  negacyclic16(a + 32, tw);
}

void negacyclic32(double* a, const FFT_TwiddleSet& tw) {
  const double c = cos45(tw);
  const double* L4 = level(tw, 4);
  negacyclic_step(a, 8, level(tw, 6));
  cyclic8(a, c);
  negacyclic8(a + 16, L4, c);
  cyclic8(a + 32, c);
  negacyclic8(a + 48, L4, c);
}

void cyclic64(double* a, const FFT_TwiddleSet& tw) {
  cyclic_step(a, 16, level(tw, 6));
  f64v0_forward_leaf16(a, tw);
  negacyclic16(a + 32, tw);
  f64v0_forward_leaf16(a + 64, tw);
  f64v0_forward_leaf16(a + 96, tw);
}

void negacyclic64(double* a, const FFT_TwiddleSet& tw) {
  negacyclic_step(a, 16, level(tw, 7));
  f64v0_forward_leaf16(a, tw);
  negacyclic16(a + 32, tw);
  f64v0_forward_leaf16(a + 64, tw);
  negacyclic16(a + 96, tw);
}

//  The first level

// x_j = p_j + i*p_(j+N) weighted by w_j; slot j gets A + B and slot N/2 + j gets
// A - B, with A the weighted x_j and B the weighted x_(j+N/2). The half form
// reads no point from N on: x_j is real there, a real times a root.
template <bool Half>
void first_level(const u32_t* p, double* T, upL_t N, const double* w) {
  const upL_t H = N / 2;
  for (upL_t j = 0; j < H; j++) {
    C A, B;
    if (Half) {
      A = scale(double(p[j]), load(w, j));
      B = scale(double(p[j + H]), load(w, j + H));
    } else {
      A = mul(C{double(p[j]), double(p[j + N])}, load(w, j));
      B = mul(C{double(p[j + H]), double(p[j + N + H])}, load(w, j + H));
    }
    store(T, j, add(A, B));
    store(T, H + j, sub(A, B));
  }
}

template <bool Half>
void forward_m1(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw) {
  const upL_t N = upL_t(1) << (k - 1);
  first_level<Half>(p, T, N, tw.parts[0].levels[k + 1]);
  f64v0_forward_cyclic(T, k - 2, tw);
  f64v0_forward_negacyclic(T + N, k - 2, tw);
}

template <bool Half>
void forward_m3(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t N = upL_t(3) << (k - 1);
  first_level<Half>(p, T, N, part.levels[k + 1]);
  f64v0_forward_cyclic_r3(T, k - 2, tw, part);
  f64v0_forward_negacyclic_r3(T + N, k - 2, tw, part);
}

template <bool Half>
void forward_m5(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t N = upL_t(5) << (k - 1);
  first_level<Half>(p, T, N, part.levels[k + 1]);
  f64v0_forward_cyclic_r5(T, k - 2, tw, part);
  f64v0_forward_negacyclic_r5(T + N, k - 2, tw, part);
}

template <bool Half>
void forward(const u32_t* p, double* T, u32_t t, const FFT_TwiddleSet& tw) {
  u32_t m, k;
  const FFT_TwiddlePart& part = f64v0_check_size(t, tw, m, k);
  if (m == 1) {
    forward_m1<Half>(p, T, k, tw);
  } else if (m == 3) {
    forward_m3<Half>(p, T, k, tw, part);
  } else {
    forward_m5<Half>(p, T, k, tw, part);
  }
}

}  // namespace

void f64v0_forward_leaf16(double* a, const FFT_TwiddleSet& tw) {
  const double c = cos45(tw);
  cyclic_step4(a, level(tw, 4), c);
  cyclic4(a);
  negacyclic4(a + 8, c);
  cyclic4(a + 16);
  cyclic4(a + 24);
}

void f64v0_forward_cyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) {
  switch (d) {
    case 0: return;
    case 1: cyclic2(a); return;
    case 2: cyclic4(a); return;
    case 3: cyclic8(a, cos45(tw)); return;
    case 4: f64v0_forward_leaf16(a, tw); return;
    case 5: cyclic32(a, tw); return;
    case 6: cyclic64(a, tw); return;
    default: break;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  cyclic_step(a, Q, level(tw, d));
  f64v0_forward_cyclic(a, d - 2, tw);
  f64v0_forward_negacyclic(a + 2 * Q, d - 2, tw);
  f64v0_forward_cyclic(a + 4 * Q, d - 2, tw);
  f64v0_forward_cyclic(a + 6 * Q, d - 2, tw);
}

void f64v0_forward_negacyclic(double* a, u32_t d, const FFT_TwiddleSet& tw) {
  switch (d) {
    case 0: return;
    case 1: negacyclic2(a); return;
    case 2: negacyclic4(a, cos45(tw)); return;
    case 3: negacyclic8(a, level(tw, 4), cos45(tw)); return;
    case 4: negacyclic16(a, tw); return;
    case 5: negacyclic32(a, tw); return;
    case 6: negacyclic64(a, tw); return;
    default: break;
  }
  const upL_t Q = upL_t(1) << (d - 2);
  negacyclic_step(a, Q, level(tw, d + 1));
  f64v0_forward_cyclic(a, d - 2, tw);
  f64v0_forward_negacyclic(a + 2 * Q, d - 2, tw);
  f64v0_forward_cyclic(a + 4 * Q, d - 2, tw);
  f64v0_forward_negacyclic(a + 6 * Q, d - 2, tw);
}

//  Radix 3

// Cyclic, M = 3S: with s = x1 + x2, e = x0 - h*s and u = i*g*(x1 - x2), tau =
// e^(2*pi*i*j/M):  slots s + x0, (e + u)*tau, (e - u)*conj(tau).
void f64v0_forward_cyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  const double h = part.base[1], g = part.base[2];
  const double* L = part.levels[d];
  const upL_t quarter = 3 * S / 4;
  auto column = [&](upL_t j, auto one, auto up) {
    constexpr bool unit = decltype(one)::value;
    const C tau = root<decltype(up)::value>(L, j, quarter);
    const C x0 = load(a, j), x1 = load(a, S + j), x2 = load(a, 2 * S + j);
    const C s = add(x1, x2);
    const C e = sub(x0, scale(h, s));
    const C u = mul_i(scale(g, sub(x1, x2)));
    store(a, j, add(s, x0));
    store(a, S + j, twist<unit>(add(e, u), tau));
    store(a, 2 * S + j, twistc<unit>(sub(e, u), tau));
  };
  column(0, One{}, Below{});
  for (upL_t j = 1; j < quarter; j++) column(j, Any{}, Below{});
  for (upL_t j = quarter; j < S; j++) column(j, Any{}, Turned{});
  for (int u = 0; u < 3; u++) f64v0_forward_cyclic(a + 2 * u * S, d, tw);
}

// Negacyclic, M = 3S: with e = x0 + h*(x1 - x2), u = i*g*(x1 + x2), tau =
// e^(i*pi*j/M) and nu = e^(3*pi*i*j/M):  slots (e + u)*tau, (x0 - x1 + x2)*nu,
// (e - u)*conj(tau).
void f64v0_forward_negacyclic_r3(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  const double h = part.base[1], g = part.base[2];
  // Level d + 1 holds e^(i*pi*k/M) below a quarter turn (3S/2 entries); 3j
  // stays below half a turn.
  const double* Lup = part.levels[d + 1];
  const upL_t quarter = 3 * S / 2;
  auto column = [&](upL_t j, auto one, auto up3) {
    constexpr bool unit = decltype(one)::value;
    const C tau = load(Lup, j), nu = root<decltype(up3)::value>(Lup, 3 * j, quarter);
    const C x0 = load(a, j), x1 = load(a, S + j), x2 = load(a, 2 * S + j);
    const C e = add(x0, scale(h, sub(x1, x2)));
    const C u = mul_i(scale(g, add(x1, x2)));
    store(a, j, twist<unit>(add(e, u), tau));
    store(a, S + j, twist<unit>(add(sub(x0, x1), x2), nu));
    store(a, 2 * S + j, twistc<unit>(sub(e, u), tau));
  };
  const upL_t turn3 = turn_column(quarter, 3, S);
  column(0, One{}, Below{});
  for (upL_t j = 1; j < turn3; j++) column(j, Any{}, Below{});
  for (upL_t j = turn3; j < S; j++) column(j, Any{}, Turned{});
  for (int u = 0; u < 3; u++) f64v0_forward_cyclic(a + 2 * u * S, d, tw);
}

//  Radix 5

namespace {

// Cyclic radix-5 step, M = 5S, tau = e^(2*pi*i*j/M), mu = tau^2:
//   slot 0:  x0 + t1                                s1, d1 = x1 +- x4
//   slot 1, 4: A1 +- i*B1 by tau, conj(tau)         s2, d2 = x2 +- x3
//   slot 2, 3: A2 +- i*B2 by mu, conj(mu)           t1, t2 = s1 +- s2
// A1, A2 = (x0 - t1/4) +- h*t2, B1 = s1*d1 + s2*d2, B2 = s2*d1 - s1*d2
// (c1, s1 = cos, sin 72; c2, s2 = cos, sin 144; (c1 + c2)/2 = -1/4 and
// h = (c1 - c2)/2, so c1*s1 + c2*s2 takes two products instead of four).
void cyclic_r5_step(double* a, u32_t d, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  const double s1 = part.base[2], s2 = part.base[4], h = r5_half_difference(part);
  const double* L = part.levels[d];
  const double* Ldown = part.levels[d - 1];
  const upL_t eighth = 5 * S / 8;
  auto column = [&](upL_t j, auto one, auto up) {
    constexpr bool unit = decltype(one)::value;
    const C tau = load(L, j);
    const C mu = root<decltype(up)::value>(Ldown, j, eighth);
    const C x0 = load(a, j), x1 = load(a, S + j), x2 = load(a, 2 * S + j), x3 = load(a, 3 * S + j),
            x4 = load(a, 4 * S + j);
    const C sg1 = add(x1, x4), dl1 = sub(x1, x4), sg2 = add(x2, x3), dl2 = sub(x2, x3);
    const C t1 = add(sg1, sg2), ht2 = scale(h, sub(sg1, sg2));
    const C m = add(x0, scale(-0.25, t1));
    const C A1 = add(m, ht2), A2 = sub(m, ht2);
    const C B1 = mul_i(add(scale(s1, dl1), scale(s2, dl2)));
    const C B2 = mul_i(sub(scale(s2, dl1), scale(s1, dl2)));
    store(a, j, add(x0, t1));
    store(a, S + j, twist<unit>(add(A1, B1), tau));
    store(a, 2 * S + j, twist<unit>(add(A2, B2), mu));
    store(a, 3 * S + j, twistc<unit>(sub(A2, B2), mu));
    store(a, 4 * S + j, twistc<unit>(sub(A1, B1), tau));
  };
  column(0, One{}, Below{});
  for (upL_t j = 1; j < eighth; j++) column(j, Any{}, Below{});
  for (upL_t j = eighth; j < S; j++) column(j, Any{}, Turned{});
}

}  // namespace

void f64v0_forward_cyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  if (d == 4) {
    f64v0_forward_cyclic_r5_80(a, tw, part);
    return;
  }
  cyclic_r5_step(a, d, part);
  const upL_t S = upL_t(1) << d;
  for (int u = 0; u < 5; u++) f64v0_forward_cyclic(a + 2 * u * S, d, tw);
}

void f64v0_forward_cyclic_r5_80(double* a, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  cyclic_r5_step(a, 4, part);
  for (int u = 0; u < 5; u++) f64v0_forward_leaf16(a + 32 * u, tw);
}

// Negacyclic, M = 5S, nu = e^(i*pi*j/M), nu3 = e^(3*pi*i*j/M), nu5 = e^(5*pi*i*j/M);
// a, b = x4 -+ x1 and c, e = x3 -+ x2:
//   slot 0, 4: (x0 + c2*a - c1*c) +- i*(s2*b + s1*e) by nu, conj(nu)
//   slot 1, 3: (x0 + c1*a - c2*c) +- i*(s1*b - s2*e) by nu3, conj(nu3)
//   slot 2:    (x0 + (a - c))*nu5
// where x0 + c2*a - c1*c, x0 + c1*a - c2*c = (x0 - (a - c)/4) -+ h*(a + c).
void f64v0_forward_negacyclic_r5(double* a, u32_t d, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  const upL_t S = upL_t(1) << d;
  const double s1 = part.base[2], s2 = part.base[4], h = r5_half_difference(part);
  // Level d + 1 holds e^(i*pi*k/M) for k below a quarter turn (5S/2 entries);
  // 3j and 5j stay below half a turn.
  const double* Lup = part.levels[d + 1];
  const upL_t quarter = 5 * S / 2;
  auto column = [&](upL_t j, auto one, auto up3, auto up5) {
    constexpr bool unit = decltype(one)::value;
    const C nu = load(Lup, j), nu3 = root<decltype(up3)::value>(Lup, 3 * j, quarter),
            nu5 = root<decltype(up5)::value>(Lup, 5 * j, quarter);
    const C x0 = load(a, j), x1 = load(a, S + j), x2 = load(a, 2 * S + j), x3 = load(a, 3 * S + j),
            x4 = load(a, 4 * S + j);
    const C al = sub(x4, x1), be = add(x4, x1), ga = sub(x3, x2), de = add(x3, x2);
    const C t = sub(al, ga), hu = scale(h, add(al, ga));
    const C m = add(x0, scale(-0.25, t));
    const C A0 = sub(m, hu), A1 = add(m, hu);
    const C B0 = mul_i(add(scale(s2, be), scale(s1, de)));
    const C B1 = mul_i(sub(scale(s1, be), scale(s2, de)));
    store(a, j, twist<unit>(add(A0, B0), nu));
    store(a, S + j, twist<unit>(add(A1, B1), nu3));
    store(a, 2 * S + j, twist<unit>(add(x0, t), nu5));
    store(a, 3 * S + j, twistc<unit>(sub(A1, B1), nu3));
    store(a, 4 * S + j, twistc<unit>(sub(A0, B0), nu));
  };
  // 5j turns before 3j.
  const upL_t turn5 = turn_column(quarter, 5, S), turn3 = turn_column(quarter, 3, S);
  column(0, One{}, Below{}, Below{});
  for (upL_t j = 1; j < turn5; j++) column(j, Any{}, Below{}, Below{});
  for (upL_t j = turn5; j < turn3; j++) column(j, Any{}, Below{}, Turned{});
  for (upL_t j = turn3; j < S; j++) column(j, Any{}, Turned{}, Turned{});
  for (int u = 0; u < 5; u++) f64v0_forward_cyclic(a + 2 * u * S, d, tw);
}

//  Drivers

void f64v0_forward_m1(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw) { forward_m1<false>(p, T, k, tw); }
void f64v0_forward_m3(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  forward_m3<false>(p, T, k, tw, part);
}
void f64v0_forward_m5(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  forward_m5<false>(p, T, k, tw, part);
}
void f64v0_forward_half_m1(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw) {
  forward_m1<true>(p, T, k, tw);
}
void f64v0_forward_half_m3(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  forward_m3<true>(p, T, k, tw, part);
}
void f64v0_forward_half_m5(const u32_t* p, double* T, u32_t k, const FFT_TwiddleSet& tw, const FFT_TwiddlePart& part) {
  forward_m5<true>(p, T, k, tw, part);
}

void f64v0_forward(const u32_t* points, double* T, u32_t t, const FFT_TwiddleSet& tw) {
  forward<false>(points, T, t, tw);
}

void f64v0_forward_half(const u32_t* points, double* T, u32_t t, const FFT_TwiddleSet& tw) {
  forward<true>(points, T, t, tw);
}

}  // namespace x87
}  // namespace kzp
