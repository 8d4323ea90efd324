// The 32-bit word kernels, the 64-bit ones where no fast form exists (corvo),
// and the word-size-free products built on them.
#include "numbers/kernels.h"
#include "numbers/kernels_portable.h"
#include "multiply/karatsuba.h"

namespace kzp {

// Each 32-bit kernel forwards to the portable implementation.
void kzp_carry_ripple(u32_t* p, u8_t c) { portable::carry_ripple(p, c); }
u8_t kzp_carry_ripple_n(u32_t* p, upL_t n, u8_t c) { return portable::carry_ripple_n(p, n, c); }
void kzp_add_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { portable::add_ip_ripple(dst, src, n, c); }
void kzp_sub_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { portable::sub_ip_ripple(dst, src, n, c); }
u8_t kzp_add_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { return portable::add_ip(dst, src, n, c); }
u8_t kzp_sub_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { return portable::sub_ip(dst, src, n, c); }
u8_t kzp_add(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c) { return portable::add(dst, a, b, n, c); }
u8_t kzp_sub(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c) { return portable::sub(dst, a, b, n, c); }
// The _ip form passes p as both source and destination, so the multiply is done in place.
u32_t kzp_mul_uW_ip(u32_t* p, upL_t n, u32_t w, u32_t c) { return portable::mul_uW(p, p, n, w, c); }
u32_t kzp_mul_uW(u32_t* dst, const u32_t* src, upL_t n, u32_t w, u32_t c) {
  return portable::mul_uW(dst, src, n, w, c);
}
// The product's top word is stored at dst[n], so dst needs n + 1 words; that same word is
// returned.
u32_t kzp_mul_uW_store(const u32_t* src, upL_t n, u32_t w, u32_t* dst) {
  dst[n] = portable::mul_uW(dst, src, n, w, u32_t(0));
  return dst[n];
}
void kzb_MULB_c32i_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
  portable::mulB_c32i(out, a, na, b, nb);
}

#if !defined(TARNEX_X64)
// Without MULX/ADX the 64-bit kernels are the portable ones.
void kzp_carry_ripple(u64_t* p, u8_t c) { portable::carry_ripple(p, c); }
u8_t kzp_carry_ripple_n(u64_t* p, upL_t n, u8_t c) { return portable::carry_ripple_n(p, n, c); }
void kzp_add_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c) { portable::add_ip_ripple(dst, src, n, c); }
void kzp_sub_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c) { portable::sub_ip_ripple(dst, src, n, c); }
u8_t kzp_add_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c) { return portable::add_ip(dst, src, n, c); }
u8_t kzp_sub_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c) { return portable::sub_ip(dst, src, n, c); }
u8_t kzp_add(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c) { return portable::add(dst, a, b, n, c); }
u8_t kzp_sub(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c) { return portable::sub(dst, a, b, n, c); }
u64_t kzp_mul_uW_ip(u64_t* p, upL_t n, u64_t w, u64_t c) { return portable::mul_uW(p, p, n, w, c); }
u64_t kzp_mul_uW(u64_t* dst, const u64_t* src, upL_t n, u64_t w, u64_t c) {
  return portable::mul_uW(dst, src, n, w, c);
}
// The 64-bit product uses the portable row multiply, and the square uses its own row-squaring
// routine.
void kzb_MULB_c64i_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  portable::mul_rows(out, a, na, b, nb);
}
void kzb_MULB_c64i_sqrB(u64_t* out, const u64_t* a, upL_t n) { portable::sqr_rows(out, a, n); }
#endif

void kzp_sqrB(u32_t* out, const u32_t* a, upL_t n) {
  // A one-word square is a single widening multiply, with the low word in out[0] and the high word
  // in out[1]. Longer 32-bit squares reuse the general product with a passed as both operands.
  if (n == 1) {
    out[0] = mul_wide(a[0], a[0], out[1]);
    return;
  }
  kzb_MULB_c32i_mulB(out, a, n, a, n);
}
void kzp_sqrB(u64_t* out, const u64_t* a, upL_t n) {
  if (n == 1) {
    out[0] = mul_wide(a[0], a[0], out[1]);
    return;
  }
  // For n > 1 the 64-bit path keeps a dedicated square kernel.
  kzb_MULB_c64i_sqrB(out, a, n);
}

template <typename W>
static void mulB_any(W* out, const W* a, upL_t na, const W* b, upL_t nb) {
  // The operands are ordered so that a is the longer. A single-word a then means both are one
  // word, handled by a widening multiply; otherwise the kernel for the word size is chosen at
  // compile time.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (na == 1) {
    out[0] = mul_wide(a[0], b[0], out[1]);
    return;
  }
  if constexpr (sizeof(W) == 4) {
    kzb_MULB_c32i_mulB(out, a, na, b, nb);
  } else {
    kzb_MULB_c64i_mulB(out, a, na, b, nb);
  }
}
void kzp_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) { mulB_any(out, a, na, b, nb); }
void kzp_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) { mulB_any(out, a, na, b, nb); }

upL_t kzp_kscratch_mul(upL_t n) { return kzp_kscratch_sum(n, KZP_C32I_MUL_THRESHOLD); }
// An unbalanced product needs scratch only once the shorter length m reaches the threshold: 2m
// words plus the balanced scratch for m.
upL_t kzp_kscratch_mul_unbalanced(upL_t a, upL_t b) {
  upL_t m = std::min(a, b);
  if (m < KZP_C32I_MUL_THRESHOLD) return 0;
  return 2 * m + kzp_kscratch_sum(m, KZP_C32I_MUL_THRESHOLD);
}

// ---- Range products ---------------------------------------------------------
//
// The geometry of a range product after dropping and cutting: the operands'
// remaining offsets and lengths and the moved window.
namespace {
// dropA and dropB count the low words removed from each operand, na and nb the lengths left, and s
// and e the window moved down by the dropped total.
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
  // A's words below s - nb meet B's words only in product words below s, and likewise B's below s
  // - na. Example: s = 10, e = 14, na = 8, nb = 4 give dropA = 6 and dropB = 2, leaving 2 by 2
  // words with the window 2 .. 6.
  if (nb < s) {
    g.dropA = std::min(s - nb, na);
    g.dropB = s > na ? std::min(s - na, nb) : 0;
  }
  g.na -= g.dropA;
  g.nb -= g.dropB;
  upL_t moved = g.dropA + g.dropB;
  g.s = s - moved;
  // The end moves down by the same amount. Words at or above e cannot reach the window, so each
  // operand is cut to at most g.e words.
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
  // An empty or reversed window writes nothing.
  if (e <= s) return;
  // The longer operand goes first, as range_geometry's drop rule assumes na >= nb.
  if (na < nb) {
    std::swap(A, B);
    std::swap(na, nb);
  }
  RangeGeometry g = range_geometry(s, e, na, nb);
  // One operand was dropped or cut away entirely, so the whole window is zero.
  if (g.na == 0 || g.nb == 0) {
    std::fill(dst, dst + (e - s), W(0));
    return;
  }
  W* work = scratch + g.na + g.nb;
  if constexpr (sizeof(W) == 4) {
    // The 32-bit and 64-bit kernels take the output pointer in different argument positions.
    kzb_MULB_c32i_mul(A + g.dropA, g.na, B + g.dropB, g.nb, scratch, work);
  } else {
    kzb_MULB_c64i_mul(scratch, A + g.dropA, g.na, B + g.dropB, g.nb, work);
  }
  // Only words g.s .. g.e - 1 of the cut product reach dst, which is e - s words. Indices past
  // g.na + g.nb become 0.
  copy_window(dst, scratch, g.na + g.nb, g.s, g.e);
}

template <typename W>
void kzp_mul_range(W* dst, upL_t s, upL_t e, const W* A, const W* B, upL_t n, W* scratch) {
  if (e <= s) return;
  // Both operands drop and cut alike and stay of one length m.
  RangeGeometry g = range_geometry(s, e, n, n);
  // With equal lengths both operands drop the same count, so g.na == g.nb and the single length m
  // serves both.
  const upL_t m = g.na;
  if (m == 0) {
    std::fill(dst, dst + (e - s), W(0));
    return;
  }
  if constexpr (sizeof(W) == 4) {
    // The m by m product fills 2m words of scratch, and the kernel's work area starts right after
    // it.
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
  // Mirrors kzp_sqr_range: 2m product words plus the square kernel's scratch for m, in bytes.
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
  // f + h words hold the cut product. The extra u is charged only when the shorter length h
  // reaches the multiply threshold.
  upL_t f = std::max(g.na, g.nb), h = std::min(g.na, g.nb);
  upL_t t = kzp_threshold_mul<W>();
  upL_t u = h < t ? 0 : 2 * h + kzp_kscratch_sum(h, t);
  return sizeof(W) * (f + h + u);
}

template <typename W>
upL_t kzp_mul_bytes(upL_t n) {
  if constexpr (sizeof(W) == 4) {
    // Below the 32-bit multiply threshold only 12n + 4 bytes are charged. Above it, 16 bytes per
    // word go to the larger of the multiply and square scratch.
    if (n < KZP_C32I_MUL_THRESHOLD) return 12 * n + 4;
    upL_t k =
        std::max(kzp_kscratch_sum(n, KZP_C32I_MUL_THRESHOLD) + 2 * n, kzp_kscratch_sum(n, KZP_C32I_SQR_THRESHOLD));
    return 12 * n + 4 + 16 * k;
  } else {
    upL_t tsqr = (upL_t)kzp_c64i_sqr_threshold, tmul = (upL_t)kzp_c64i_mul_threshold;
    // The 64-bit multiply scratch counts only from its threshold on. The larger of it and the
    // square scratch is added to 24n + 8.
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
// The range products and their size functions are instantiated for both word sizes.
KZP_RANGE_INSTANCES(u32_t)
KZP_RANGE_INSTANCES(u64_t)

}  // namespace kzp
