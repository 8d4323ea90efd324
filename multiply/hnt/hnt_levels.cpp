// The serial levels of the hybrid NTT. Transforms of up to 16 points run their
// radix-2 levels in one visit of the points; longer ones are cut into columns
// and rows by the column rule, so that a column and the two scratch points stay
// in the cache.
//
// The unrolled kernels themselves are hnt_levels_impl.h.
#include "multiply/hnt/hnt_levels.h"
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/hnt/hnt_point.h"
#include "platform/errors.h"

namespace kzp {

namespace {

using hnt_levels::Points;

// Every entry checks its point-count precondition through this before touching any point.
void invalid() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Whether 2^a points run in one visit: up to 8 points, and 16 when the fixed
// roots of the 16-point levels are whole-word shifts (n a multiple of 8).
bool one_visit(u64_t n, u32_t a) { return a <= 3 || (a == 4 && n % 8 == 0); }

}  // namespace

// Too long for one visit, a transform is cut: R = HNT_block_levels(n, a), m = a - R; the 2^m
// columns of 2^R points (every 2^m-th point, stride s * cols) run first with twist c + i * step,
// step = 4N/2^a = 128n >> a; then the 2^R rows of 2^m consecutive points at stride s take twist c
// << R. Example: n = 8, a = 5 gives step = 1024 >> 5 = 32, so column 3 gets twist c + 96.
void HNT_forward_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    constexpr decltype(HNT_forward_strided_4) kernels[] = {HNT_forward_strided_4, HNT_forward_strided_8,
                                                           HNT_forward_strided_16};
    // a - 2 picks 4, 8 or 16 points for a = 2, 3, 4; one_visit admits nothing above a = 4.
    return kernels[a - 2](ctx, scratch, data, s, c);
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < cols; i++)
    HNT_forward_strided(ctx, R, scratch, data + i * s * ctx.stride, s * cols, c + i * step);
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_forward_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
}

void HNT_forward_contiguous(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data) {
  // a = 1 is one add-sub butterfly, since the strided kernels need a >= 2.
  if (a == 0) invalid();
  if (a == 1) {
    HNT_add_sub(data, data + ctx.stride, ctx.n);
    return;
  }
  if (one_visit(ctx.n, a)) {
    constexpr decltype(HNT_forward_contiguous_4) kernels[] = {HNT_forward_contiguous_4, HNT_forward_contiguous_8,
                                                              HNT_forward_contiguous_16};
    return kernels[a - 2](ctx, scratch, data);
  }
  // More than 16 points, or 16 with n not a multiple of 8: the cut path at stride 1, twist 0.
  HNT_forward_strided(ctx, a, scratch, data, 1, 0);
}

void HNT_forward_input(const HNT_Context& ctx, const HNT_Input& input, u64_t b0, u32_t a, u32_t* scratch, u32_t* data,
                       u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    constexpr decltype(HNT_forward_input_4) kernels[] = {HNT_forward_input_4, HNT_forward_input_8,
                                                         HNT_forward_input_16};
    return kernels[a - 2](ctx, input, b0, scratch, data, s, c);
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  // Column i starts at block b0 + i * s, so every point j of the whole transform still receives
  // block b0 + j * s; the rows need no loading since the columns loaded every point.
  for (u64_t i = 0; i < cols; i++)
    HNT_forward_input(ctx, input, b0 + i * s, R, scratch, data + i * s * ctx.stride, s * cols, c + i * step);
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_forward_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
}

void HNT_inverse_strided(const HNT_Context& ctx, u32_t a, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  if (a < 2) invalid();
  const u64_t n = ctx.n;
  if (one_visit(n, a)) {
    constexpr decltype(HNT_inverse_strided_4) kernels[] = {HNT_inverse_strided_4, HNT_inverse_strided_8,
                                                           HNT_inverse_strided_16};
    return kernels[a - 2](ctx, scratch, data, s, c);
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  // The mirror of the forward cut: rows first with twist c << R, then the columns.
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
  if (one_visit(n, a)) {
    // In one visit all 2^a products come before the kernel, since the products and the kernel
    // share the scratch.
    for (u64_t j = 0; j < (u64_t(1) << a); j++) point(j);
    if (a == 1) return HNT_add_sub(P[0], P[1], n);
    constexpr decltype(HNT_inverse_contiguous_4) kernels[] = {HNT_inverse_contiguous_4, HNT_inverse_contiguous_8,
                                                              HNT_inverse_contiguous_16};
    return kernels[a - 2](ctx, scratch, data);
  }
  // Here a >= 4 (a <= 3 always runs in one visit), so a - 2 >= 2 meets HNT_inverse_strided's
  // precondition. Each group of 4 points gets its products and its 4-point inverse while still in
  // the cache.
  for (u64_t g = 0; g < (u64_t(1) << (a - 2)); g++) {
    for (u64_t j = 4 * g; j < 4 * g + 4; j++) point(j);
    HNT_inverse_contiguous_4(ctx, scratch, P[4 * g]);
  }
  const u64_t step = (128 * n) >> a;
  // Column i is points i, i + 4, ... with twist i * step; n = 4, a = 5 gives step = 16, column 3
  // twist 48.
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
    constexpr decltype(HNT_inverse_output_4) kernels[] = {HNT_inverse_output_4, HNT_inverse_output_8,
                                                          HNT_inverse_output_16};
    return kernels[a - 2](ctx, output, f0, not_first, scratch, data, s, c);
  }
  const u32_t R = HNT_block_levels(n, a), m = a - R;
  const u64_t cols = u64_t(1) << m, step = (128 * n) >> a;
  for (u64_t i = 0; i < (u64_t(1) << R); i++)
    HNT_inverse_strided(ctx, m, scratch, data + i * cols * s * ctx.stride, s, c << R);
  u32_t failed = 0;
  for (u64_t i = 0; i < cols; i++) {
    // With s = 1 only column 0 keeps the caller's flag; columns i > 0 pass it set, e.g. f0 = 0,
    // cols = 4: column 2 writes coefficients 2, 6, 10, ... flagged. Results are or-ed so any
    // failure survives.
    failed |= HNT_inverse_output(ctx, output, f0 + i * s, not_first || (s == 1 && i > 0), R, scratch,
                                 data + i * s * ctx.stride, s * cols, c + i * step);
  }
  return failed;
}

void HNT_butterfly_fwd_root(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* r1, u32_t* r2) {
  // With both exponents even each root is a shift by e/2 bits, fused with the sum and difference;
  // odd exponents overwrite p and q with the add-sub before the general root products.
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
    // w^-e is a shift by 2N - e/2 (N2 = 64n = 2N); e = 0 stays a shift of 0 rather than 2N.
    HNT_rotate_read(p, e1 == 0 ? 0 : N2 - e1 / 2, q, e2 == 0 ? 0 : N2 - e2 / 2, n, r1, r2);
    return;
  }
  // Odd exponents: both factors are formed first, then summed in place.
  HNT_mul_root_inv(p, n, e1, r1);
  HNT_mul_root_inv(q, n, e2, r2);
  // The sum and difference of the two products are formed in r1, r2 themselves.
  HNT_add_sub(r1, r2, n);
}

}  // namespace kzp
