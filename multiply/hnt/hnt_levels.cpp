// The serial levels of the hybrid NTT. Transforms of up to 16 points run their
// radix-2 levels in one visit of the points; longer ones are cut into columns
// and rows by the column rule, so that a column and the two scratch points stay
// in the cache.
//
// A level butterfly keeps its outputs at the positions of its inputs: the passes
// write a rotated output into a scratch point, which is copied back. The copy is
// a plain move of n + 1 words, cheap beside the carry chains of the pass.
#include "multiply/hnt/hnt_levels.h"
#include <cstring>
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/hnt/hnt_point.h"
#include "platform/errors.h"

namespace kzp {

namespace {

void invalid() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

void copy(const u32_t* from, u32_t* to, u64_t n) { std::memcpy(to, from, (n + 1) * sizeof(u32_t)); }

// The points of a kernel: point j at data + j * step words.
struct Points {
  u32_t* data;
  u64_t step;
  u32_t* operator[](u64_t j) const { return data + j * step; }
};

// p := (p + q) * w^e1, q := (p - q) * w^e2, in place; exponents modulo 4N.
void fwd_in_place(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* S0, u32_t* S1) {
  const u64_t N4 = 128 * n;
  e1 %= N4;
  e2 %= N4;
  if (e1 % 2 == 0 && e2 % 2 == 0) {
    if (e1 == 0 && e2 == 0) {
      HNT_add_sub(p, q, n);
    } else if (e1 == 0) {
      HNT_rotate_sum_diff(p, q, n, p, 0, S1, e2 / 2);
      copy(S1, q, n);
    } else {
      HNT_rotate_sum_diff(p, q, n, S0, e1 / 2, S1, e2 / 2);
      copy(S0, p, n);
      copy(S1, q, n);
    }
    return;
  }
  HNT_add_sub(p, q, n);
  if (e1 != 0) {
    HNT_mul_root(p, n, e1, S0);
    copy(S0, p, n);
  }
  if (e2 != 0) {
    HNT_mul_root(q, n, e2, S0);
    copy(S0, q, n);
  }
}

// p := p * w^-e1 + q * w^-e2, q := p * w^-e1 - q * w^-e2, in place.
void inv_in_place(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* S0, u32_t* S1) {
  const u64_t N4 = 128 * n, N2 = 64 * n;
  e1 %= N4;
  e2 %= N4;
  if (e1 % 2 == 0 && e2 % 2 == 0) {
    // w^-e = 2^(2N - e/2).
    const u64_t s1 = e1 == 0 ? 0 : N2 - e1 / 2, s2 = e2 == 0 ? 0 : N2 - e2 / 2;
    if (s1 == 0 && s2 == 0) {
      HNT_add_sub(p, q, n);
    } else if (s1 == 0) {
      HNT_rotate_read(p, 0, q, s2, n, p, S1);
      copy(S1, q, n);
    } else {
      HNT_rotate_read(p, s1, q, s2, n, S0, S1);
      copy(S0, p, n);
      copy(S1, q, n);
    }
    return;
  }
  HNT_mul_root_inv(p, n, e1, S0);
  HNT_mul_root_inv(q, n, e2, S1);
  HNT_rotate_sum_diff(S0, S1, n, p, 0, q, 0);
}

// The forward of 2^a points (1 <= a <= 4) in one visit: radix-2 decimation in
// frequency; the twist enters at the last level, where positions 2m and 2m+1
// hold the frequencies k = bitrev(2m) and k + 2^(a-1).
void forward_small(u64_t n, u32_t a, const Points& P, u64_t c, u32_t* S0, u32_t* S1) {
  const u64_t points = u64_t(1) << a, root = (128 * n) >> a;
  for (u32_t l = 0; l + 1 < a; l++) {
    const u64_t h = points >> (l + 1);
    for (u64_t b = 0; b < points; b += 2 * h)
      for (u64_t j = 0; j < h; j++) fwd_in_place(P[b + j], P[b + j + h], n, 0, (j << l) * root, S0, S1);
  }
  for (u64_t m = 0; m < points / 2; m++) {
    const u64_t k = HNT_bitrev(2 * m, a);
    fwd_in_place(P[2 * m], P[2 * m + 1], n, c * k, c * (k + points / 2), S0, S1);
  }
}

// The mirror of forward_small: the twist leaves at the first level.
void inverse_small(u64_t n, u32_t a, const Points& P, u64_t c, u32_t* S0, u32_t* S1) {
  const u64_t points = u64_t(1) << a, root = (128 * n) >> a;
  for (u64_t m = 0; m < points / 2; m++) {
    const u64_t k = HNT_bitrev(2 * m, a);
    inv_in_place(P[2 * m], P[2 * m + 1], n, c * k, c * (k + points / 2), S0, S1);
  }
  for (u64_t h = 2; h < points; h *= 2) {
    const u64_t f = (points / 2 / h) * root;
    for (u64_t b = 0; b < points; b += 2 * h)
      for (u64_t j = 0; j < h; j++) inv_in_place(P[b + j], P[b + j + h], n, 0, j * f, S0, S1);
  }
}

// Whether 2^a points run in one visit: up to 8 points, and 16 when the fixed
// roots of the 16-point levels are whole-word shifts (n a multiple of 8).
bool one_visit(u64_t n, u32_t a) { return a <= 3 || (a == 4 && n % 8 == 0); }

}  // namespace

void HNT_forward_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    forward_small(n, a, Points{data, s * ctx.stride}, c, scratch, scratch + ctx.stride);
    return;
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < cols; i++)
    HNT_forward_strided(ctx, R, scratch, data + i * s * ctx.stride, s * cols, c + i * step);
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_forward_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
}

void HNT_forward_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data) {
  if (a == 0) invalid();
  if (a == 1) {
    HNT_add_sub(data, data + ctx.stride, ctx.n);
    return;
  }
  HNT_forward_strided(ctx, a, scratch, data, 1, 0);
}

void HNT_forward_input(const HNT_Context& ctx, const HNT_Input& input, u64_t b0, u32_t a, u32_t* scratch, u32_t* data,
                       u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    const Points P{data, s * ctx.stride};
    for (u64_t j = 0; j < (u64_t(1) << a); j++) input.load_point(P[j], b0 + j * s);
    forward_small(n, a, P, c, scratch, scratch + ctx.stride);
    return;
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < cols; i++)
    HNT_forward_input(ctx, input, b0 + i * s, R, scratch, data + i * s * ctx.stride, s * cols, c + i * step);
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_forward_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
}

void HNT_inverse_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    inverse_small(n, a, Points{data, s * ctx.stride}, c, scratch, scratch + ctx.stride);
    return;
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_inverse_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
  for (u64_t i = 0; i < cols; i++)
    HNT_inverse_strided(ctx, R, scratch, data + i * s * ctx.stride, s * cols, c + i * step);
}

namespace {

// The fused pointwise-and-inverse of 2^a consecutive points; point(j) does the
// pointwise step of point j. Groups of 4 points are finished as soon as their
// products are formed; the 4 columns over them follow.
template <typename Pointwise>
void fused_inverse(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, const Pointwise& point) {
  if (a == 0) invalid();
  const u64_t n = ctx.n;
  const Points P{data, ctx.stride};
  u32_t* S0 = scratch;
  u32_t* S1 = scratch + ctx.stride;
  if (one_visit(n, a)) {
    for (u64_t j = 0; j < (u64_t(1) << a); j++) point(j);
    inverse_small(n, a, P, 0, S0, S1);
    return;
  }
  for (u64_t g = 0; g < (u64_t(1) << (a - 2)); g++) {
    for (u64_t j = 4 * g; j < 4 * g + 4; j++) point(j);
    inverse_small(n, 2, Points{P[4 * g], ctx.stride}, 0, S0, S1);
  }
  const u64_t step = (128 * n) >> a;
  for (u64_t i = 0; i < 4; i++) HNT_inverse_strided(ctx, a - 2, scratch, P[i], 4, i * step);
}

}  // namespace

void HNT_sqr_inverse_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data) {
  fused_inverse(ctx, a, scratch, data,
                [&](u64_t j) { HNT_pointwise_sqr_any(ctx.pointwise, data + j * ctx.stride, scratch); });
}

void HNT_mul_inverse_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* A, const u32_t* B) {
  fused_inverse(ctx, a, scratch, A,
                [&](u64_t j) { HNT_pointwise_mul(ctx.pointwise, scratch, A + j * ctx.stride, B + j * ctx.stride); });
}

u32_t HNT_inverse_output(const HNT_Context& ctx, const HNT_Output& output, u64_t f0, bool not_first, u32_t a,
                         u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    const Points P{data, s * ctx.stride};
    inverse_small(n, a, P, c, scratch, scratch + ctx.stride);
    // Consecutive coefficients (s = 1) follow one another within the call; at a
    // wider stride the coefficient before each one lies in an earlier column.
    u32_t failed = 0;
    for (u64_t j = 0; j < (u64_t(1) << a); j++)
      failed |= output.write_coefficient(P[j], f0 + j * s, not_first || (s == 1 && j > 0), scratch);
    return failed;
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_inverse_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
  u32_t failed = 0;
  for (u64_t i = 0; i < cols; i++) {
    failed |= HNT_inverse_output(ctx, output, f0 + i * s, not_first || (s == 1 && i > 0), R, scratch,
                                 data + i * s * ctx.stride, s * cols, c + i * step);
  }
  return failed;
}

void HNT_butterfly_fwd_root(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* r1, u32_t* r2) {
  if (e1 % 2 == 0 && e2 % 2 == 0) {
    HNT_rotate_sum_diff(p, q, n, r1, e1 / 2, r2, e2 / 2);
    return;
  }
  HNT_add_sub(p, q, n);
  HNT_mul_root(p, n, e1, r1);
  HNT_mul_root(q, n, e2, r2);
}

void HNT_butterfly_inv_root(const u32_t* p, const u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* r1, u32_t* r2) {
  const u64_t N2 = 64 * n;
  if (e1 % 2 == 0 && e2 % 2 == 0) {
    HNT_rotate_read(p, e1 == 0 ? 0 : N2 - e1 / 2, q, e2 == 0 ? 0 : N2 - e2 / 2, n, r1, r2);
    return;
  }
  // Odd exponents: both factors are formed first, then summed in place.
  HNT_mul_root_inv(p, n, e1, r1);
  HNT_mul_root_inv(q, n, e2, r2);
  HNT_add_sub(r1, r2, n);
}

}  // namespace kzp
