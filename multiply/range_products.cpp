// Range products over the Karatsuba kernels.
#include "multiply/range_products.h"
#include <algorithm>

namespace kzp {

// The geometry of a range product after dropping and cutting: the operands'
// remaining offsets and lengths and the moved window.
namespace {
struct RangeGeometry {
  upL_t dropA = 0, dropB = 0;
  upL_t na = 0, nb = 0;
  upL_t s = 0, e = 0;
};

// Unbalanced case (also the equal-length product, whose operands then drop alike).
RangeGeometry range_geometry(upL_t s, upL_t e, upL_t na, upL_t nb) {
  RangeGeometry g;
  g.na = na;
  g.nb = nb;
  if (nb < s) {
    g.dropA = std::min(s - nb, na);
    g.dropB = s > na ? std::min(s - na, nb) : 0;
  }
  g.na -= g.dropA;
  g.nb -= g.dropB;
  upL_t moved = g.dropA + g.dropB;
  g.s = s - moved;
  g.e = e > moved ? e - moved : 0;
  g.na = std::min(g.na, g.e);
  g.nb = std::min(g.nb, g.e);
  return g;
}

// Copies the window s .. e - 1 of a product of len words; words above it are 0.
template <typename W>
void copy_window(W* dst, const W* product, upL_t len, upL_t s, upL_t e) {
  for (upL_t i = s; i < e; i++) *dst++ = i < len ? product[i] : W(0);
}
}  // namespace

// The full product of the cut operands is formed at the start of the scratch
// by the Karatsuba kernel of the case, with the kernel's own scratch right
// behind it; the size formulas below cover both.
template <typename W>
void kzp_mul_range_unbalanced(W* dst, upL_t s, upL_t e, const W* A, upL_t na, const W* B, upL_t nb, W* scratch) {
  if (e <= s) return;
  if (na < nb) {
    std::swap(A, B);
    std::swap(na, nb);
  }
  RangeGeometry g = range_geometry(s, e, na, nb);
  if (g.na == 0 || g.nb == 0) {
    std::fill(dst, dst + (e - s), W(0));
    return;
  }
  W* work = scratch + g.na + g.nb;
  if constexpr (sizeof(W) == 4) {
    kzb_MULB_c32i_mul(A + g.dropA, g.na, B + g.dropB, g.nb, scratch, work);
  } else {
    kzb_MULB_c64i_mul(scratch, A + g.dropA, g.na, B + g.dropB, g.nb, work);
  }
  copy_window(dst, scratch, g.na + g.nb, g.s, g.e);
}

template <typename W>
void kzp_mul_range(W* dst, upL_t s, upL_t e, const W* A, const W* B, upL_t n, W* scratch) {
  if (e <= s) return;
  // Both operands drop and cut alike and stay of one length m.
  RangeGeometry g = range_geometry(s, e, n, n);
  const upL_t m = g.na;
  if (m == 0) {
    std::fill(dst, dst + (e - s), W(0));
    return;
  }
  if constexpr (sizeof(W) == 4) {
    kzb_MULB_c32i_elm(A + g.dropA, B + g.dropB, m, scratch, scratch + 2 * m);
  } else {
    kzb_MULB_c64i_elm(scratch, A + g.dropA, B + g.dropB, m, scratch + 2 * m);
  }
  copy_window(dst, scratch, 2 * m, g.s, g.e);
}

template <typename W>
void kzp_sqr_range(W* dst, upL_t s, upL_t e, const W* A, upL_t n, W* scratch) {
  if (e <= s) return;
  RangeGeometry g = range_geometry(s, e, n, n);
  const upL_t m = g.na;
  if (m == 0) {
    std::fill(dst, dst + (e - s), W(0));
    return;
  }
  if constexpr (sizeof(W) == 4) {
    kzb_MULB_c32i_sqr(A + g.dropA, m, scratch, scratch + 2 * m);
  } else {
    kzb_MULB_c64i_sqr(scratch, A + g.dropA, m, scratch + 2 * m);
  }
  copy_window(dst, scratch, 2 * m, g.s, g.e);
}

template <typename W>
upL_t kzp_sqr_range_bytes(upL_t s, upL_t e, upL_t n) {
  RangeGeometry g = range_geometry(s, e, n, n);
  upL_t m = g.na;
  return sizeof(W) * (2 * m + kzp_kscratch_sum(m, kzp_threshold_sqr<W>()));
}

template <typename W>
upL_t kzp_mul_range_bytes(upL_t s, upL_t e, upL_t n) {
  RangeGeometry g = range_geometry(s, e, n, n);
  upL_t m = g.na;
  return sizeof(W) * (2 * m + kzp_kscratch_sum(m, kzp_threshold_mul<W>()));
}

template <typename W>
upL_t kzp_mul_range_unbalanced_bytes(upL_t s, upL_t e, upL_t na, upL_t nb) {
  if (na < nb) std::swap(na, nb);
  RangeGeometry g = range_geometry(s, e, na, nb);
  upL_t f = std::max(g.na, g.nb), h = std::min(g.na, g.nb);
  upL_t t = kzp_threshold_mul<W>();
  upL_t u = h < t ? 0 : 2 * h + kzp_kscratch_sum(h, t);
  return sizeof(W) * (f + h + u);
}

template <typename W>
upL_t kzp_mul_bytes(upL_t n) {
  if constexpr (sizeof(W) == 4) {
    if (n < KZP_C32I_MUL_THRESHOLD) return 12 * n + 4;
    upL_t k =
        std::max(kzp_kscratch_sum(n, KZP_C32I_MUL_THRESHOLD) + 2 * n, kzp_kscratch_sum(n, KZP_C32I_SQR_THRESHOLD));
    return 12 * n + 4 + 16 * k;
  } else {
    upL_t tsqr = (upL_t)kzp_c64i_sqr_threshold, tmul = (upL_t)kzp_c64i_mul_threshold;
    upL_t p = n >= tmul ? 16 * n + 8 * kzp_kscratch_sum(n, tmul) : 0;
    return 24 * n + 8 + std::max(8 * kzp_kscratch_sum(n, tsqr), p);
  }
}

#define KZP_RANGE_INSTANCES(W)                                                                                         \
  template void kzp_sqr_range<W>(W*, upL_t, upL_t, const W*, upL_t, W*);                                               \
  template void kzp_mul_range<W>(W*, upL_t, upL_t, const W*, const W*, upL_t, W*);                                     \
  template void kzp_mul_range_unbalanced<W>(W*, upL_t, upL_t, const W*, upL_t, const W*, upL_t, W*);                   \
  template upL_t kzp_sqr_range_bytes<W>(upL_t, upL_t, upL_t);                                                          \
  template upL_t kzp_mul_range_bytes<W>(upL_t, upL_t, upL_t);                                                          \
  template upL_t kzp_mul_range_unbalanced_bytes<W>(upL_t, upL_t, upL_t, upL_t);                                        \
  template upL_t kzp_mul_bytes<W>(upL_t);
KZP_RANGE_INSTANCES(u32_t)
KZP_RANGE_INSTANCES(u64_t)

}  // namespace kzp
