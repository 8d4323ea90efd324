// The 32-bit word kernels, the 64-bit ones where no fast form exists (corvo),
// and the word-size-free products built on them.
#include "words/kernels.h"
#include <utility>
#include "words/kernels_portable.h"
#include "platform/word_mul.h"

namespace kzp {

// Each 32-bit kernel forwards to its portable template; only the word type selects the overload.
void kzp_carry_ripple(u32_t* p, u8_t c) { portable::carry_ripple(p, c); }
u8_t kzp_carry_ripple_n(u32_t* p, upL_t n, u8_t c) { return portable::carry_ripple_n(p, n, c); }
void kzp_add_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { portable::add_ip_ripple(dst, src, n, c); }
void kzp_sub_ip_ripple(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { portable::sub_ip_ripple(dst, src, n, c); }
u8_t kzp_add_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { return portable::add_ip(dst, src, n, c); }
u8_t kzp_sub_ip(u32_t* dst, const u32_t* src, upL_t n, u8_t c) { return portable::sub_ip(dst, src, n, c); }
u8_t kzp_add(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c) { return portable::add(dst, a, b, n, c); }
u8_t kzp_sub(u32_t* dst, const u32_t* a, const u32_t* b, upL_t n, u8_t c) { return portable::sub(dst, a, b, n, c); }
// The same array is passed as source and destination, which the portable row product allows since
// it reads src[i] before writing dst[i].
u32_t kzp_mul_uW_ip(u32_t* p, upL_t n, u32_t w, u32_t c) { return portable::mul_uW(p, p, n, w, c); }
u32_t kzp_mul_uW(u32_t* dst, const u32_t* src, upL_t n, u32_t w, u32_t c) {
  return portable::mul_uW(dst, src, n, w, c);
}
// The caller must provide n + 1 words at dst, because the top word is written at dst[n]. For
// example, with n = 1, src[0] = 0xFFFFFFFF and w = 2, dst[0] = 0xFFFFFFFE and dst[1] = 1, and 1 is
// returned.
u32_t kzp_mul_uW_store(const u32_t* src, upL_t n, u32_t w, u32_t* dst) {
  dst[n] = portable::mul_uW(dst, src, n, w, u32_t(0));
  return dst[n];
}
// The portable 32-bit basecase swaps its operands itself, so either operand may be the longer.
void kzb_MULB_c32i_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
  portable::mulB_c32i(out, a, na, b, nb);
}

#if !defined(TARNEX_X64)
// Without MULX/ADX the 64-bit kernels are the portable ones.
void kzp_carry_ripple(u64_t* p, u8_t c) { portable::carry_ripple(p, c); }
// These are the 64-bit forms when TARNEX_X64 is not defined.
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
// The operand-scanning rows read b[0] unconditionally, so nb must be at least 1.
void kzb_MULB_c64i_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  portable::mul_rows(out, a, na, b, nb);
}
void kzb_MULB_c64i_sqrB(u64_t* out, const u64_t* a, upL_t n) { portable::sqr_rows(out, a, n); }
#endif

// A single word squared is one wide product: the low half goes to out[0] and the high half to
// out[1].
void kzp_sqrB(u32_t* out, const u32_t* a, upL_t n) {
  if (n == 1) {
    out[0] = mul_wide(a[0], a[0], out[1]);
    return;
  }
  // The 32-bit square is the general product of a with itself, so every off-diagonal product is
  // formed twice.
  kzb_MULB_c32i_mulB(out, a, n, a, n);
}
void kzp_sqrB(u64_t* out, const u64_t* a, upL_t n) {
  if (n == 1) {
    out[0] = mul_wide(a[0], a[0], out[1]);
    return;
  }
  kzb_MULB_c64i_sqrB(out, a, n);
}

template <typename W>
static void mulB_any(W* out, const W* a, upL_t na, const W* b, upL_t nb) {
  // Putting the longer operand first meets the 64-bit basecase's order rule. For example, na = 1
  // and nb = 3 become na = 3 and nb = 1.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  // After the swap nb <= na, so na == 1 means both operands are single words; this also keeps na
  // >= 2 for the 64-bit basecase.
  if (na == 1) {
    out[0] = mul_wide(a[0], b[0], out[1]);
    return;
  }
  // The branch is chosen at compile time, so each instantiation names only the kernel for its own
  // word size.
  if constexpr (sizeof(W) == 4) {
    kzb_MULB_c32i_mulB(out, a, na, b, nb);
  } else {
    kzb_MULB_c64i_mulB(out, a, na, b, nb);
  }
}
void kzp_mulB(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) { mulB_any(out, a, na, b, nb); }
void kzp_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) { mulB_any(out, a, na, b, nb); }

}  // namespace kzp
