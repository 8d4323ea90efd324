// AVX2/FMA passes of the floating-point FFT: vesk's kernel table.
//
// Exactness: the results are rounded to integers at the very end, so every pass
// keeps its rounding errors small: complex products are fused into the sums they
// feed, and a difference whose sum is already formed is 2*a - (a + w*b) by one
// fused multiply-subtract. Constants are the exact double bit patterns.
#include <immintrin.h>
#include <bit>
#include "multiply/fft/fft_kernels.h"

namespace kzp {
namespace fft_avx2 {

namespace {

using V = __m256d;

struct CV {
  V r, i;
};

constexpr double from_bits(u64_t bits) { return std::bit_cast<double>(bits); }

constexpr double K_SQRT_HALF = from_bits(0x3fe6a09e667f3bcd);
constexpr double K_COS_PI8 = from_bits(0x3fed906bcf328d46);
constexpr double K_SIN_PI8 = from_bits(0x3fd87de2a6aea963);
constexpr double K_SQRT3_HALF = from_bits(0x3febb67ae8584caa);
constexpr double K_COS_2PI5 = from_bits(0x3fd3c6ef372fe950);
constexpr double K_COS_4PI5 = from_bits(0xbfe9e3779b97f4a8);
constexpr double K_SIN_2PI5 = from_bits(0x3fee6f0e134454ff);
constexpr double K_SIN_4PI5 = from_bits(0x3fe2cf2304755a5e);

inline V bc(double x) { return _mm256_set1_pd(x); }
// A constant the compiler must treat as a value known only at run time: loaded
// once into a register before a loop rather than folded into every use, which
// keeps the loops of the passes as fast as with constants set at start-up.
inline V opaque(V v) {
  __asm__("" : "+x"(v));
  return v;
}
inline CV load(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
inline void store(double* p, const CV& v) {
  _mm256_storeu_pd(p, v.r);
  _mm256_storeu_pd(p + 4, v.i);
}
inline CV add(const CV& a, const CV& b) { return {_mm256_add_pd(a.r, b.r), _mm256_add_pd(a.i, b.i)}; }
inline CV sub(const CV& a, const CV& b) { return {_mm256_sub_pd(a.r, b.r), _mm256_sub_pd(a.i, b.i)}; }
// 2*a - s: the difference a - x when s = a + x is already formed.
inline CV twice_minus(const CV& a, const CV& s) {
  const V two = bc(2.0);
  return {_mm256_fmsub_pd(two, a.r, s.r), _mm256_fmsub_pd(two, a.i, s.i)};
}
// a + w*b and a + conj(w)*b, w = c + i*s, with the product fused into the sum.
inline CV add_mul(const CV& a, const CV& b, V c, V s) {
  return {_mm256_fmadd_pd(b.r, c, _mm256_fnmadd_pd(b.i, s, a.r)),
          _mm256_fmadd_pd(b.r, s, _mm256_fmadd_pd(b.i, c, a.i))};
}
inline CV add_mulc(const CV& a, const CV& b, V c, V s) {
  return {_mm256_fmadd_pd(b.r, c, _mm256_fmadd_pd(b.i, s, a.r)),
          _mm256_fmadd_pd(b.i, c, _mm256_fnmadd_pd(b.r, s, a.i))};
}
inline CV mul(const CV& a, V c, V s) {
  return {_mm256_fmsub_pd(a.r, c, _mm256_mul_pd(a.i, s)), _mm256_fmadd_pd(a.r, s, _mm256_mul_pd(a.i, c))};
}
inline CV mulc(const CV& a, V c, V s) {
  return {_mm256_fmadd_pd(a.r, c, _mm256_mul_pd(a.i, s)), _mm256_fmsub_pd(a.i, c, _mm256_mul_pd(a.r, s))};
}
inline CV scale(const CV& a, V f) { return {_mm256_mul_pd(a.r, f), _mm256_mul_pd(a.i, f)}; }
// a + f*b for a real factor f.
inline CV add_scaled(const CV& a, const CV& b, V f) {
  return {_mm256_fmadd_pd(b.r, f, a.r), _mm256_fmadd_pd(b.i, f, a.i)};
}
// i*a
inline CV times_i(const CV& a) { return {_mm256_sub_pd(_mm256_setzero_pd(), a.i), a.r}; }

inline CV square(const CV& x) {
  const V re = _mm256_fmsub_pd(x.r, x.r, _mm256_mul_pd(x.i, x.i));
  const V ri = _mm256_mul_pd(x.r, x.i);
  return {re, _mm256_add_pd(ri, ri)};
}
inline CV product(const CV& a, const CV& b) {
  return {_mm256_fmsub_pd(a.r, b.r, _mm256_mul_pd(a.i, b.i)), _mm256_fmadd_pd(a.r, b.i, _mm256_mul_pd(a.i, b.r))};
}

inline void transpose4(V& a, V& b, V& c, V& d) {
  const V t0 = _mm256_unpacklo_pd(a, b), t1 = _mm256_unpackhi_pd(a, b);
  const V t2 = _mm256_unpacklo_pd(c, d), t3 = _mm256_unpackhi_pd(c, d);
  a = _mm256_permute2f128_pd(t0, t2, 0x20);
  b = _mm256_permute2f128_pd(t1, t3, 0x20);
  c = _mm256_permute2f128_pd(t0, t2, 0x31);
  d = _mm256_permute2f128_pd(t1, t3, 0x31);
}

constexpr u64_t VEC = 8;  // doubles per complex vector

// Root entry (cos, sin) of a table, and the same turned a quarter: i*(c + i*s).
struct Root {
  double c, s;
};
inline Root entry(const double* table, u64_t j) { return {table[2 * j], table[2 * j + 1]}; }
inline Root turned(Root r) { return {-r.s, r.c}; }

// ---------------------------------------------------------------------------
// Forward

// Radix-4 step over the quarters of a segment: x0 = Q0 + T1*Q2, x1 = Q1 + T1*Q3,
// y = Q - T1*Q; then Q0 = x0 + T2*x1, Q1 = x0 - T2*x1, Q2 = y0 + i*T2*y1,
// Q3 = y0 - i*T2*y1. The butterfly on one vector of each quarter:
inline void forward_butterfly(CV& a, CV& b, CV& c, CV& d, V c1, V s1, V c2, V s2, V c3, V s3) {
  const CV x0 = add_mul(a, c, c1, s1);
  const CV y0 = twice_minus(a, x0);
  const CV x1 = add_mul(b, d, c1, s1);
  const CV y1 = twice_minus(b, x1);
  const CV r0 = add_mul(x0, x1, c2, s2);
  const CV r2 = add_mul(y0, y1, c3, s3);
  a = r0;
  b = twice_minus(x0, r0);
  c = r2;
  d = twice_minus(y0, r2);
}
inline void forward_butterfly(CV& a, CV& b, CV& c, CV& d, Root T1, Root T2) {
  const Root iT2 = turned(T2);
  forward_butterfly(a, b, c, d, bc(T1.c), bc(T1.s), bc(T2.c), bc(T2.s), bc(iT2.c), bc(iT2.s));
}

void forward_step(double* seg, u64_t Q, Root T1, Root T2) {
  const V c1 = bc(T1.c), s1 = bc(T1.s), c2 = bc(T2.c), s2 = bc(T2.s);
  const Root iT2 = turned(T2);
  const V c3 = bc(iT2.c), s3 = bc(iT2.s);
  double* q0 = seg;
  double* q1 = seg + Q * VEC;
  double* q2 = seg + 2 * Q * VEC;
  double* q3 = seg + 3 * Q * VEC;
  for (u64_t j = 0; j < Q; j++) {
    const u64_t o = j * VEC;
    CV a = load(q0 + o), b = load(q1 + o), c = load(q2 + o), d = load(q3 + o);
    forward_butterfly(a, b, c, d, c1, s1, c2, s2, c3, s3);
    store(q0 + o, a);
    store(q1 + o, b);
    store(q2 + o, c);
    store(q3 + o, d);
  }
}

// T2 = r_u; T1 = r_u^2 = r_(u/2) for even u, i*r_((u-1)/2) for odd u.
inline Root twiddle_T1(const double* br, u64_t u) {
  const Root r = entry(br, u >> 1);
  return (u & 1) ? turned(r) : r;
}

// The last two levels of a segment of 2^t vectors (t = 3 or 4) in registers: the
// same steps as the recursion, without a call per segment of four.
template <u32_t t>
void forward_leaf(const double* br, double* seg, u64_t u) {
  constexpr u32_t n = 1u << t;
  constexpr u32_t Q = n / 4;
  CV x[n];
#pragma GCC unroll 16
  for (u32_t p = 0; p < n; p++) x[p] = load(seg + p * VEC);
  const Root T1 = twiddle_T1(br, u), T2 = entry(br, u);
#pragma GCC unroll 4
  for (u32_t j = 0; j < Q; j++) forward_butterfly(x[j], x[Q + j], x[2 * Q + j], x[3 * Q + j], T1, T2);
#pragma GCC unroll 4
  for (u32_t q = 0; q < 4; q++) {
    const u64_t v = 4 * u + q;
    if constexpr (t == 4) {
      forward_butterfly(x[4 * q], x[4 * q + 1], x[4 * q + 2], x[4 * q + 3], twiddle_T1(br, v), entry(br, v));
    } else {
      const Root S = twiddle_T1(br, v);
      const CV s = add_mul(x[2 * q], x[2 * q + 1], bc(S.c), bc(S.s));
      x[2 * q + 1] = twice_minus(x[2 * q], s);
      x[2 * q] = s;
    }
  }
#pragma GCC unroll 16
  for (u32_t p = 0; p < n; p++) store(seg + p * VEC, x[p]);
}

}  // namespace

void FFT_forward_segment(const double* br, double* seg, u32_t t, u64_t u) {
  if (t == 4) return forward_leaf<4>(br, seg, u);
  if (t == 3) return forward_leaf<3>(br, seg, u);
  if (t >= 2) {
    const u64_t Q = u64_t(1) << (t - 2);
    forward_step(seg, Q, twiddle_T1(br, u), entry(br, u));
    if (t == 2) return;
    for (u64_t q = 0; q < 4; q++) FFT_forward_segment(br, seg + q * Q * VEC, t - 2, 4 * u + q);
    return;
  }
  if (t == 1) {
    const Root S = twiddle_T1(br, u);
    const CV x = load(seg), y = load(seg + VEC);
    const CV s = add_mul(x, y, bc(S.c), bc(S.s));
    store(seg, s);
    store(seg + VEC, twice_minus(x, s));
  }
}

void FFT_forward_cyclic(const double* br, double* seg, u32_t t) { FFT_forward_segment(br, seg, t, 0); }
void FFT_forward_negacyclic(const double* br, double* seg, u32_t t) { FFT_forward_segment(br, seg, t, 1); }

void FFT_forward_first_pass(const FFT_QuartetDescriptor* desc, double* T, const u32_t* P, int m, int k) {
  const u64_t N = u64_t(m) << k;
  const u64_t G = N / 32;  // groups of eight slots per quarter
  const double* level = desc->levels[k + 1];
  const V h = opaque(bc(K_SQRT_HALF)), dc = opaque(bc(K_COS_PI8)), ds = opaque(bc(K_SIN_PI8));
  const Root id = turned({K_COS_PI8, K_SIN_PI8});
  const V idc = bc(id.c), ids = bc(id.s);
  for (u64_t g = 0; g < G; g++) {
    CV Qv[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; q++) {
      const __m256i slots = _mm256_loadu_si256((const __m256i*)(P + (q * G + g) * 8));
      Qv[q].r = _mm256_cvtepi32_pd(_mm256_castsi256_si128(slots));
      Qv[q].i = _mm256_cvtepi32_pd(_mm256_extracti128_si256(slots, 1));
    }
    // c*Q with c = sqrt(1/2)*(1 + i)
    const CV cQ2 = {_mm256_mul_pd(_mm256_sub_pd(Qv[2].r, Qv[2].i), h),
                    _mm256_mul_pd(_mm256_add_pd(Qv[2].r, Qv[2].i), h)};
    const CV cQ3 = {_mm256_mul_pd(_mm256_sub_pd(Qv[3].r, Qv[3].i), h),
                    _mm256_mul_pd(_mm256_add_pd(Qv[3].r, Qv[3].i), h)};
    const CV x0 = add(Qv[0], cQ2), y0 = sub(Qv[0], cQ2);
    const CV x1 = add(Qv[1], cQ3), y1 = sub(Qv[1], cQ3);
    CV o[4];
    o[0] = add_mul(x0, x1, dc, ds);
    o[1] = twice_minus(x0, o[0]);
    o[2] = add_mul(y0, y1, idc, ids);
    o[3] = twice_minus(y0, o[2]);
    const double* w = level + g * 32;
#pragma GCC unroll 4
    for (int q = 0; q < 4; q++) o[q] = mul(o[q], _mm256_loadu_pd(w + 8 * q), _mm256_loadu_pd(w + 8 * q + 4));
    transpose4(o[0].r, o[1].r, o[2].r, o[3].r);
    transpose4(o[0].i, o[1].i, o[2].i, o[3].i);
    double* out = T + g * 4 * VEC;
#pragma GCC unroll 4
    for (int t = 0; t < 4; t++) store(out + t * VEC, o[t]);
  }
}

void FFT_forward_radix3(const double* br, const double* quarter3, double* T, u32_t t0) {
  const u64_t M = u64_t(1) << t0;
  const double* level = fft_quarter_level(quarter3, 3, int(t0));
  const V half = bc(-0.5), h3 = opaque(bc(K_SQRT3_HALF));
  for (u64_t j = 0; j < M; j++) {
    const Root w = j < 3 * M / 4 ? entry(level, j) : turned(entry(level, j - 3 * M / 4));
    const V wc = bc(w.c), ws = bc(w.s);
    double* p0 = T + j * VEC;
    double* p1 = p0 + M * VEC;
    double* p2 = p1 + M * VEC;
    const CV x0 = load(p0), x1 = load(p1), x2 = load(p2);
    const CV S = add(x1, x2), D = sub(x1, x2);
    const CV A = add_scaled(x0, S, half);
    const CV B = times_i(scale(D, h3));
    store(p0, add(x0, S));
    store(p1, mul(add(A, B), wc, ws));
    store(p2, mulc(sub(A, B), wc, ws));
  }
  for (u64_t s = 0; s < 3; s++) FFT_forward_cyclic(br, T + s * M * VEC, t0);
}

void FFT_forward_radix5(const double* br, const double* quarter5, double* T, u32_t t0) {
  const u64_t M = u64_t(1) << t0;
  const double* level1 = fft_quarter_level(quarter5, 5, int(t0));
  const double* level2 = fft_quarter_level(quarter5, 5, int(t0) - 1);
  const V c1 = opaque(bc(K_COS_2PI5)), c2 = opaque(bc(K_COS_4PI5)), s1 = opaque(bc(K_SIN_2PI5)),
          s2 = opaque(bc(K_SIN_4PI5));
  const V ns1 = opaque(bc(-K_SIN_2PI5));
  for (u64_t j = 0; j < M; j++) {
    const Root w1 = entry(level1, j);
    const Root w2 = j < 5 * M / 8 ? entry(level2, j) : turned(entry(level2, j - 5 * M / 8));
    double* p[5];
    CV x[5];
#pragma GCC unroll 5
    for (int s = 0; s < 5; s++) {
      p[s] = T + (s * M + j) * VEC;
      x[s] = load(p[s]);
    }
    const CV S1 = add(x[1], x[4]), D1 = sub(x[1], x[4]);
    const CV S2 = add(x[2], x[3]), D2 = sub(x[2], x[3]);
    const CV A1 = add_scaled(add_scaled(x[0], S1, c1), S2, c2);
    const CV A2 = add_scaled(add_scaled(x[0], S1, c2), S2, c1);
    const CV B1 = times_i(add_scaled(scale(D1, s1), D2, s2));
    const CV B2 = times_i(add_scaled(scale(D1, s2), D2, ns1));
    store(p[0], add(x[0], add(S1, S2)));
    store(p[1], mul(add(A1, B1), bc(w1.c), bc(w1.s)));
    store(p[4], mulc(sub(A1, B1), bc(w1.c), bc(w1.s)));
    store(p[2], mul(add(A2, B2), bc(w2.c), bc(w2.s)));
    store(p[3], mulc(sub(A2, B2), bc(w2.c), bc(w2.s)));
  }
  for (u64_t s = 0; s < 5; s++) FFT_forward_cyclic(br, T + s * M * VEC, t0);
}

// ---------------------------------------------------------------------------
// Inverse

namespace {

// e^(-2*pi*i*j/16), j = 0..7: the roots of the leaves' decimation-in-time network.
// Constant data: a kernel file runs no code before main.
struct LeafRoots {
  Root r[8];
};
constexpr LeafRoots LEAF_ROOTS = {{{1.0, 0.0},
                                   {K_COS_PI8, -K_SIN_PI8},
                                   {K_SQRT_HALF, -K_SQRT_HALF},
                                   {K_SIN_PI8, -K_COS_PI8},
                                   {0.0, -1.0},
                                   {-K_SIN_PI8, -K_COS_PI8},
                                   {-K_SQRT_HALF, -K_SQRT_HALF},
                                   {-K_COS_PI8, -K_SIN_PI8}}};

// A leaf of 2^t complex vectors (t = 3 or 4): pointwise step, then the plain
// decimation-in-time transform from bit-reversed to plain order.
template <u32_t t>
void inverse_leaf_of(double* A, const double* B, FFT_Pointwise op) {
  // The roots read from memory, as values the compiler does not fold.
  const Root* roots = LEAF_ROOTS.r;
  __asm__("" : "+r"(roots));
  constexpr u32_t n = 1u << t;
  CV x[n];
#pragma GCC unroll 16
  for (u32_t p = 0; p < n; p++) x[p] = load(A + p * VEC);
  if (op == FFT_Pointwise::square) {
#pragma GCC unroll 16
    for (u32_t p = 0; p < n; p++) x[p] = square(x[p]);
  } else if (op == FFT_Pointwise::multiply) {
#pragma GCC unroll 16
    for (u32_t p = 0; p < n; p++) x[p] = product(x[p], load(B + p * VEC));
  }
#pragma GCC unroll 4
  for (u32_t len = 2; len <= n; len <<= 1) {
    const u32_t half = len / 2;
    const u32_t stride = 16 / len;
#pragma GCC unroll 8
    for (u32_t s = 0; s < n; s += len) {
#pragma GCC unroll 8
      for (u32_t j = 0; j < half; j++) {
        const Root w = roots[j * stride];
        const CV a = x[s + j];
        const CV sum = add_mul(a, x[s + j + half], bc(w.c), bc(w.s));
        x[s + j + half] = twice_minus(a, sum);
        x[s + j] = sum;
      }
    }
  }
#pragma GCC unroll 16
  for (u32_t p = 0; p < n; p++) store(A + p * VEC, x[p]);
}

// Each leaf size unrolled on its own, so its vectors live in registers.
void inverse_leaf(double* A, const double* B, u32_t t, FFT_Pointwise op) {
  switch (t) {
    case 0: return inverse_leaf_of<0>(A, B, op);
    case 1: return inverse_leaf_of<1>(A, B, op);
    case 2: return inverse_leaf_of<2>(A, B, op);
    case 3: return inverse_leaf_of<3>(A, B, op);
    default: return inverse_leaf_of<4>(A, B, op);
  }
}

// Radix-4 decimation-in-time step over the four quarters of a segment of 2^t
// vectors, w1 = e^(2*pi*i*j/2^(t-1)), w2 = e^(2*pi*i*j/2^t), by their conjugates.
void inverse_step(const double* roots, double* seg, u32_t t) {
  const u64_t Q = u64_t(1) << (t - 2);
  const double* level1 = fft_quarter_level(roots, 1, int(t) - 1);
  const double* level2 = fft_quarter_level(roots, 1, int(t));
  double* q0 = seg;
  double* q1 = seg + Q * VEC;
  double* q2 = seg + 2 * Q * VEC;
  double* q3 = seg + 3 * Q * VEC;
  for (u64_t j = 0; j < Q; j++) {
    const Root w1 = j < Q / 2 ? entry(level1, j) : turned(entry(level1, j - Q / 2));
    const Root w2 = entry(level2, j);
    const Root iw2 = turned(w2);
    const V c1 = bc(w1.c), s1 = bc(w1.s);
    const u64_t o = j * VEC;
    const CV a = load(q0 + o), b = load(q1 + o), c = load(q2 + o), d = load(q3 + o);
    const CV u = add_mulc(a, b, c1, s1);
    const CV v = twice_minus(a, u);
    const CV x = add_mulc(c, d, c1, s1);
    const CV z = twice_minus(c, x);
    const CV r0 = add_mulc(u, x, bc(w2.c), bc(w2.s));
    // b = v - i*conj(w2)*z = v + conj(i*w2)*z
    const CV r1 = add_mulc(v, z, bc(iw2.c), bc(iw2.s));
    store(q0 + o, r0);
    store(q2 + o, twice_minus(u, r0));
    store(q1 + o, r1);
    store(q3 + o, twice_minus(v, r1));
  }
}

}  // namespace

void FFT_inverse_cyclic(const double* roots, double* A, const double* B, u32_t t, FFT_Pointwise op) {
  if (t <= 4) {
    inverse_leaf(A, B, t, op);
    return;
  }
  const u64_t Q = u64_t(1) << (t - 2);
  for (u64_t q = 0; q < 4; q++) FFT_inverse_cyclic(roots, A + q * Q * VEC, B ? B + q * Q * VEC : nullptr, t - 2, op);
  inverse_step(roots, A, t);
}

void FFT_inverse_radix3(const double* roots, const double* quarter3, double* A, const double* B, u32_t t0,
                        FFT_Pointwise op) {
  const u64_t M = u64_t(1) << t0;
  for (u64_t s = 0; s < 3; s++) FFT_inverse_cyclic(roots, A + s * M * VEC, B ? B + s * M * VEC : nullptr, t0, op);
  const double* level = fft_quarter_level(quarter3, 3, int(t0));
  const V half = bc(-0.5), nh3 = opaque(bc(-K_SQRT3_HALF));
  for (u64_t j = 0; j < M; j++) {
    const Root w = j < 3 * M / 4 ? entry(level, j) : turned(entry(level, j - 3 * M / 4));
    const V wc = bc(w.c), ws = bc(w.s);
    double* p0 = A + j * VEC;
    double* p1 = p0 + M * VEC;
    double* p2 = p1 + M * VEC;
    const CV z = load(p0);
    const CV Y1 = mulc(load(p1), wc, ws), Y2 = mul(load(p2), wc, ws);
    const CV S = add(Y1, Y2), D = sub(Y1, Y2);
    const CV Az = add_scaled(z, S, half);
    const CV Bz = times_i(scale(D, nh3));  // -i*(sqrt(3)/2)*D
    store(p0, add(z, S));
    store(p1, add(Az, Bz));
    store(p2, sub(Az, Bz));
  }
}

void FFT_inverse_radix5(const double* roots, const double* quarter5, double* A, const double* B, u32_t t0,
                        FFT_Pointwise op) {
  const u64_t M = u64_t(1) << t0;
  for (u64_t s = 0; s < 5; s++) FFT_inverse_cyclic(roots, A + s * M * VEC, B ? B + s * M * VEC : nullptr, t0, op);
  const double* level1 = fft_quarter_level(quarter5, 5, int(t0));
  const double* level2 = fft_quarter_level(quarter5, 5, int(t0) - 1);
  const V c1 = opaque(bc(K_COS_2PI5)), c2 = opaque(bc(K_COS_4PI5)), s1 = opaque(bc(K_SIN_2PI5)),
          s2 = opaque(bc(K_SIN_4PI5));
  const V ns1 = opaque(bc(-K_SIN_2PI5));
  for (u64_t j = 0; j < M; j++) {
    const Root w1 = entry(level1, j);
    const Root w2 = j < 5 * M / 8 ? entry(level2, j) : turned(entry(level2, j - 5 * M / 8));
    double* p[5];
    for (int s = 0; s < 5; s++) p[s] = A + (s * M + j) * VEC;
    const CV z = load(p[0]);
    const CV Y1 = mulc(load(p[1]), bc(w1.c), bc(w1.s));
    const CV Y2 = mulc(load(p[2]), bc(w2.c), bc(w2.s));
    const CV Y3 = mul(load(p[3]), bc(w2.c), bc(w2.s));
    const CV Y4 = mul(load(p[4]), bc(w1.c), bc(w1.s));
    const CV S1 = add(Y1, Y4), D1 = sub(Y1, Y4);
    const CV S2 = add(Y2, Y3), D2 = sub(Y2, Y3);
    const CV A1 = add_scaled(add_scaled(z, S1, c1), S2, c2);
    const CV A2 = add_scaled(add_scaled(z, S1, c2), S2, c1);
    const CV B1 = times_i(add_scaled(scale(D1, s1), D2, s2));
    const CV B2 = times_i(add_scaled(scale(D1, s2), D2, ns1));
    store(p[0], add(z, add(S1, S2)));
    store(p[1], sub(A1, B1));
    store(p[4], add(A1, B1));
    store(p[2], sub(A2, B2));
    store(p[3], add(A2, B2));
  }
}

// ---------------------------------------------------------------------------
// Last inverse pass

namespace {

inline u64_t slot_of(u64_t p, u64_t half) {
  return p < half ? (p >> 2) * 8 + (p & 3) : ((p - half) >> 2) * 8 + 4 + ((p - half) & 3);
}

// Adds carry into the points of [first, last) from first upwards, stopping when
// it is absorbed; answers what is left.
s64_t walk_carry(u32_t* points, u64_t first, u64_t last, u64_t half, s64_t carry, int b) {
  const s64_t mask = (s64_t(1) << b) - 1;
  for (u64_t p = first; p < last && carry != 0; p++) {
    u32_t& slot = points[slot_of(p, half)];
    const s64_t v = s64_t(s32_t(slot)) + carry;
    slot = u32_t(v & mask);
    carry = v >> b;
  }
  return carry;
}

}  // namespace

u32_t FFT_finish_inverse(const FFT_QuartetDescriptor* desc, const double* T, u32_t* points, int m, int k, int b) {
  const u64_t N = u64_t(m) << k;
  const u64_t L = N / 8;
  const u64_t half = N / 2;
  const double* level = desc->levels[k + 1];
  const V s = bc(desc->scale[k]);
  const V bias = bc(from_bits(0x4338000000000000));  // 1.5 * 2^52
  const __m256i low52 = _mm256_set1_epi64x((s64_t(1) << 52) - 1);
  const __m256i mask = _mm256_set1_epi64x((s64_t(1) << b) - 1);
  const __m256i offset = _mm256_set1_epi64x(s64_t(1) << (51 - b));
  const __m128i shift = _mm_cvtsi32_si128(b);
  // Pairs each word of chain j with the word of chain j + 4 at the same lane,
  // into the eight points of one group: j's four lanes, then j + 4's.
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const CV z1 = {opaque(bc(K_COS_PI8)), opaque(bc(-K_SIN_PI8))};
  const CV z2 = {opaque(bc(K_SQRT_HALF)), opaque(bc(-K_SQRT_HALF))};
  const CV z3 = {opaque(bc(K_SIN_PI8)), opaque(bc(-K_COS_PI8))};
  // Eight carry chains: chain c covers the points [c*L, (c+1)*L), the real parts
  // of y0..y3 (chains 0-3, carried in cr) and their imaginary parts (chains 4-7,
  // in ci). The four lanes of a vector are four points in a row of one chain;
  // transposed, a vector holds one lane of four chains, so the carries of four
  // chains move together lane by lane.
  __m256i cr = _mm256_setzero_si256(), ci = _mm256_setzero_si256();
  // One point of four chains: x + 2^51 (x the rounded value) plus the carry in,
  // split into the word (low b bits) and the carry out, floor((x + carry) / 2^b).
  auto carry_step = [&](V rounded, __m256i& carry) {
    const __m256i v = _mm256_add_epi64(_mm256_and_si256(_mm256_castpd_si256(rounded), low52), carry);
    carry = _mm256_sub_epi64(_mm256_srl_epi64(v, shift), offset);
    return _mm256_castsi256_pd(_mm256_and_si256(v, mask));
  };
  for (u64_t g = 0; g < L / 4; g++) {
    CV u[4];
#pragma GCC unroll 4
    for (int e = 0; e < 4; e++) u[e] = load(T + (4 * g + e) * VEC);
    // Rows were positions e with lanes q; now lanes are positions.
    transpose4(u[0].r, u[1].r, u[2].r, u[3].r);
    transpose4(u[0].i, u[1].i, u[2].i, u[3].i);
    const double* w = level + g * 32;
    CV t[4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; q++) t[q] = mulc(u[q], _mm256_loadu_pd(w + 8 * q), _mm256_loadu_pd(w + 8 * q + 4));
    const CV A = add(t[0], t[1]), B = add(t[2], t[3]);
    const CV C = sub(t[0], t[1]), D = sub(t[2], t[3]);
    CV y[4];
    y[0] = add(A, B);
    y[2] = product(sub(A, B), z2);
    y[1] = product(sub(C, times_i(D)), z1);
    y[3] = product(add(C, times_i(D)), z3);
    V r[4], i[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
      r[j] = _mm256_fmadd_pd(y[j].r, s, bias);
      i[j] = _mm256_fmadd_pd(y[j].i, s, bias);
    }
    transpose4(r[0], r[1], r[2], r[3]);
    transpose4(i[0], i[1], i[2], i[3]);
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; lane++) {
      r[lane] = carry_step(r[lane], cr);
      i[lane] = carry_step(i[lane], ci);
    }
    transpose4(r[0], r[1], r[2], r[3]);
    transpose4(i[0], i[1], i[2], i[3]);
#pragma GCC unroll 4
    for (int j = 0; j < 4; j++) {
      const __m256i pair = _mm256_or_si256(_mm256_castpd_si256(r[j]), _mm256_slli_epi64(_mm256_castpd_si256(i[j]), 32));
      _mm256_storeu_si256((__m256i*)(points + (j * (L / 4) + g) * 8), _mm256_permutevar8x32_epi32(pair, pack));
    }
  }
  alignas(32) s64_t carry[8];
  _mm256_store_si256((__m256i*)carry, cr);
  _mm256_store_si256((__m256i*)(carry + 4), ci);
  // One carry through the whole number in point order; the carry out of the top
  // comes back negated at the bottom (2^(N*b) = -1).
  s64_t c = -carry[7];
  for (int chain = 0; chain < 8; chain++) {
    c = walk_carry(points, chain * L, (chain + 1) * L, half, c, b);
    if (chain < 7) c += carry[chain];
  }
  const s64_t R = c;
  if (R == 0) return 0;
  c = walk_carry(points, 0, N, half, -R, b);
  if (R < 0) return u32_t(c);
  if (c != 0) {
    for (u64_t i = 0; i < N; i++) points[i] = 0;
    return 1;
  }
  return 0;
}

}  // namespace fft_avx2

const FFT_Kernels& fft_kernels_avx2() {
  using namespace fft_avx2;
  static constexpr FFT_Kernels table = {
      "AVX2",
      FFT_forward_first_pass,
      FFT_forward_segment,
      FFT_forward_cyclic,
      FFT_forward_negacyclic,
      FFT_forward_radix3,
      FFT_forward_radix5,
      FFT_inverse_cyclic,
      FFT_inverse_radix3,
      FFT_inverse_radix5,
      FFT_finish_inverse,
  };
  return table;
}

}  // namespace kzp
