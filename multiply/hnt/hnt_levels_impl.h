// The unrolled level kernels of the hybrid NTT: 4, 8 and 16 points (P = 2^A)
// in one visit of the points, written once as templates over the point count
// and the kind of kernel, and named as the entries of hnt_levels.h use them.
//
// A level butterfly keeps its outputs at the positions of its inputs: the passes
// write a rotated output into a scratch point, which is copied back. The copy is
// a plain move of n + 1 words, cheap beside the carry chains of the pass.
#pragma once
#include <cstring>
#include "multiply/hnt/hnt_point.h"
#include "multiply/hnt/hnt_records.h"
#include "multiply/static_for.h"
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

namespace hnt_levels {

inline void copy(const u32_t* from, u32_t* to, u64_t n) { std::memcpy(to, from, (n + 1) * sizeof(u32_t)); }

// The points of a kernel: point j at data + j * step words.
struct Points {
  u32_t* data;
  u64_t step;
  u32_t* operator[](u64_t j) const { return data + j * step; }
};

// p := (p + q) * w^e1, q := (p - q) * w^e2, in place; exponents modulo 4N.
inline void fwd_in_place(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* S0, u32_t* S1) {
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
inline void inv_in_place(u32_t* p, u32_t* q, u64_t n, u64_t e1, u64_t e2, u32_t* S0, u32_t* S1) {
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

// The forward levels of 2^A points (A = 1 .. 4) in one visit: radix-2
// decimation in frequency, level l pairing points 2^(A-1-l) apart with the
// fixed roots psi^(j*2^l); the twist enters at the last level, where positions
// 2m and 2m+1 hold the frequencies k = bitrev(2m) and k + 2^(A-1). Without
// TWIST the twist is 0. load(j) runs just before point j is first read.
template <u32_t A, bool TWIST, class Load>
void forward_levels(u64_t n, const Points& P, u64_t c, u32_t* S0, u32_t* S1, const Load& load) {
  constexpr u32_t points = 1u << A;
  const u64_t root = (128 * n) >> A;
  static_for<A - 1>([&](auto l) {
    constexpr u32_t h = points >> (l + 1);
    static_for<points / 2>([&](auto i) {
      constexpr u32_t j = i % h, x = (i / h) * 2 * h + j;
      if constexpr (l == 0) load(x), load(x + h);
      if constexpr (j == 0)
        HNT_add_sub(P[x], P[x + h], n);
      else
        fwd_in_place(P[x], P[x + h], n, 0, u64_t(j << l) * root, S0, S1);
    });
  });
  static_for<points / 2>([&](auto m) {
    constexpr u64_t k = HNT_bitrev(2 * m, A);
    if constexpr (A == 1) load(0), load(1);
    if constexpr (TWIST)
      fwd_in_place(P[2 * m], P[2 * m + 1], n, c * k, c * (k + points / 2), S0, S1);
    else
      HNT_add_sub(P[2 * m], P[2 * m + 1], n);
  });
}

// The mirror of forward_levels: the twist leaves at the first level, then the
// distances 2, 4, .., 2^(A-1) with the inverse fixed roots.
template <u32_t A, bool TWIST>
void inverse_levels(u64_t n, const Points& P, u64_t c, u32_t* S0, u32_t* S1) {
  constexpr u32_t points = 1u << A;
  const u64_t root = (128 * n) >> A;
  static_for<points / 2>([&](auto m) {
    constexpr u64_t k = HNT_bitrev(2 * m, A);
    if constexpr (TWIST)
      inv_in_place(P[2 * m], P[2 * m + 1], n, c * k, c * (k + points / 2), S0, S1);
    else
      HNT_add_sub(P[2 * m], P[2 * m + 1], n);
  });
  static_for<A - 1>([&](auto l) {
    constexpr u32_t h = 2u << l;
    static_for<points / 2>([&](auto i) {
      constexpr u32_t j = i % h, x = (i / h) * 2 * h + j;
      if constexpr (j == 0)
        HNT_add_sub(P[x], P[x + h], n);
      else
        inv_in_place(P[x], P[x + h], n, 0, u64_t(j * (points / 2 / h)) * root, S0, S1);
    });
  });
}

constexpr u32_t log2_points(u32_t points) { return points == 4 ? 2 : points == 8 ? 3 : points == 16 ? 4 : 1; }

}  // namespace hnt_levels

// The kernels of P = 4, 8 or 16 points, with the arguments of their entries in
// hnt_levels.h but a (16 points need n a multiple of 8: their fixed roots are
// whole-word shifts). Scratch: S0 at scratch, S1 one point after it.
template <u32_t P>
void HNT_forward_strided_unrolled(const HNT_Context& ctx, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  hnt_levels::forward_levels<hnt_levels::log2_points(P), true>(ctx.n, {data, s * ctx.stride}, c, scratch,
                                                               scratch + ctx.stride, [](u32_t) {});
}
template <u32_t P>
void HNT_forward_contiguous_unrolled(const HNT_Context& ctx, u32_t* scratch, u32_t* data) {
  hnt_levels::forward_levels<hnt_levels::log2_points(P), false>(ctx.n, {data, ctx.stride}, 0, scratch,
                                                                scratch + ctx.stride, [](u32_t) {});
}
// Point j (at stride s) receives input block b0 + j*s just before its first use.
template <u32_t P>
void HNT_forward_input_unrolled(const HNT_Context& ctx, const HNT_Input& input, u64_t b0, u32_t* scratch, u32_t* data,
                                u64_t s, u64_t c) {
  const hnt_levels::Points points{data, s * ctx.stride};
  hnt_levels::forward_levels<hnt_levels::log2_points(P), true>(
      ctx.n, points, c, scratch, scratch + ctx.stride, [&](u32_t j) { input.load_point(points[j], b0 + j * s); });
}
template <u32_t P>
void HNT_inverse_strided_unrolled(const HNT_Context& ctx, u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  hnt_levels::inverse_levels<hnt_levels::log2_points(P), true>(ctx.n, {data, s * ctx.stride}, c, scratch,
                                                               scratch + ctx.stride);
}
template <u32_t P>
void HNT_inverse_contiguous_unrolled(const HNT_Context& ctx, u32_t* scratch, u32_t* data) {
  hnt_levels::inverse_levels<hnt_levels::log2_points(P), false>(ctx.n, {data, ctx.stride}, 0, scratch,
                                                                scratch + ctx.stride);
}
// The inverse, then every point j written as coefficient f0 + j*s, in order.
// Consecutive coefficients (s = 1) follow one another within the call; at a
// wider stride the coefficient before each one lies in an earlier column.
template <u32_t P>
u32_t HNT_inverse_output_unrolled(const HNT_Context& ctx, const HNT_Output& output, u64_t f0, bool not_first,
                                  u32_t* scratch, u32_t* data, u64_t s, u64_t c) {
  const hnt_levels::Points points{data, s * ctx.stride};
  hnt_levels::inverse_levels<hnt_levels::log2_points(P), true>(ctx.n, points, c, scratch, scratch + ctx.stride);
  u32_t failed = 0;
  for (u64_t j = 0; j < P; j++)
    failed |= output.write_coefficient(points[j], f0 + j * s, not_first || (s == 1 && j > 0), scratch);
  return failed;
}

inline constexpr auto HNT_forward_strided_4 = &HNT_forward_strided_unrolled<4>;
inline constexpr auto HNT_forward_strided_8 = &HNT_forward_strided_unrolled<8>;
inline constexpr auto HNT_forward_strided_16 = &HNT_forward_strided_unrolled<16>;
inline constexpr auto HNT_forward_contiguous_4 = &HNT_forward_contiguous_unrolled<4>;
inline constexpr auto HNT_forward_contiguous_8 = &HNT_forward_contiguous_unrolled<8>;
inline constexpr auto HNT_forward_contiguous_16 = &HNT_forward_contiguous_unrolled<16>;
inline constexpr auto HNT_forward_input_4 = &HNT_forward_input_unrolled<4>;
inline constexpr auto HNT_forward_input_8 = &HNT_forward_input_unrolled<8>;
inline constexpr auto HNT_forward_input_16 = &HNT_forward_input_unrolled<16>;
inline constexpr auto HNT_inverse_strided_4 = &HNT_inverse_strided_unrolled<4>;
inline constexpr auto HNT_inverse_strided_8 = &HNT_inverse_strided_unrolled<8>;
inline constexpr auto HNT_inverse_strided_16 = &HNT_inverse_strided_unrolled<16>;
inline constexpr auto HNT_inverse_contiguous_4 = &HNT_inverse_contiguous_unrolled<4>;
inline constexpr auto HNT_inverse_contiguous_8 = &HNT_inverse_contiguous_unrolled<8>;
inline constexpr auto HNT_inverse_contiguous_16 = &HNT_inverse_contiguous_unrolled<16>;
inline constexpr auto HNT_inverse_output_4 = &HNT_inverse_output_unrolled<4>;
inline constexpr auto HNT_inverse_output_8 = &HNT_inverse_output_unrolled<8>;
inline constexpr auto HNT_inverse_output_16 = &HNT_inverse_output_unrolled<16>;

TARNEX_ISA_END
}  // namespace kzp
