// The 64-bit word kernels of vesk: add/subtract with carry chains (ADC through
// the intrinsics) and products on MULX, with the rows of the basecase product
// running two independent carry chains (ADCX for the low halves, ADOX for the
// high halves) in inline assembly, since the compiler does not form them.
#include <immintrin.h>
#include "numbers/kernels.h"

namespace kzp {

namespace {

// out[0 .. n - 1] = a * w + c; returns the word above. n >= 1. out may be a.
// One chain: each low half takes the previous high half with ADCX.
inline u64_t mul1_row(u64_t* out, const u64_t* a, upL_t n, u64_t w, u64_t c) {
  const u64_t* ae = a + n;
  u64_t* oe = out + n;
  s64_t i = -(s64_t)n;
  u64_t lo, hi, zero;
  __asm__ volatile(
      "xorl %k[zero], %k[zero]\n\t"  // clears CF
      "1:\n\t"
      "mulxq (%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], (%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "leaq 1(%[i]), %[i]\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "adcxq %[zero], %[c]\n\t"
      : [c] "+r"(c), [lo] "=&r"(lo), [hi] "=&r"(hi), [zero] "=&r"(zero), [i] "+c"(i)
      : [ae] "r"(ae), [oe] "r"(oe), "d"(w)
      : "cc", "memory");
  return c;
}

// out[0 .. n - 1] += a * w; returns the word above. n >= 1.
// Low halves join the accumulator on the CF chain (ADCX), the previous high
// half on the OF chain (ADOX); the loop steps with LEA/JRCXZ to keep both flags.
inline u64_t addmul1_row(u64_t* out, const u64_t* a, upL_t n, u64_t w) {
  const u64_t* ae = a + n;
  u64_t* oe = out + n;
  s64_t i = -(s64_t)n;
  u64_t hp, t, lo, hi;
  __asm__ volatile(
      "xorl %k[hp], %k[hp]\n\t"  // hp = 0, clears CF and OF
      "1:\n\t"
      "mulxq (%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq (%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], (%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "leaq 1(%[i]), %[i]\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl $0, %k[t]\n\t"
      "adcxq %[t], %[hp]\n\t"
      "adoxq %[t], %[hp]\n\t"
      : [hp] "=&r"(hp), [t] "=&r"(t), [lo] "=&r"(lo), [hi] "=&r"(hi), [i] "+c"(i)
      : [ae] "r"(ae), [oe] "r"(oe), "d"(w)
      : "cc", "memory");
  return hp;
}

}  // namespace

void kzp_carry_ripple(u64_t* p, u8_t c) {
  if (!c) return;
  while (++*p == 0) p++;
}

u8_t kzp_carry_ripple_n(u64_t* p, upL_t n, u8_t c) {
  if (!c) return 0;
  for (upL_t i = 0; i < n; i++) {
    if (++p[i] != 0) return 0;
  }
  return 1;
}

u8_t kzp_add_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c) {
  unsigned long long* d = reinterpret_cast<unsigned long long*>(dst);
  upL_t i = 0;
  for (; i + 4 <= n; i += 4) {
    c = _addcarry_u64(c, d[i + 0], src[i + 0], &d[i + 0]);
    c = _addcarry_u64(c, d[i + 1], src[i + 1], &d[i + 1]);
    c = _addcarry_u64(c, d[i + 2], src[i + 2], &d[i + 2]);
    c = _addcarry_u64(c, d[i + 3], src[i + 3], &d[i + 3]);
  }
  for (; i < n; i++) c = _addcarry_u64(c, d[i], src[i], &d[i]);
  return c;
}

u8_t kzp_sub_ip(u64_t* dst, const u64_t* src, upL_t n, u8_t c) {
  unsigned long long* d = reinterpret_cast<unsigned long long*>(dst);
  upL_t i = 0;
  for (; i + 4 <= n; i += 4) {
    c = _subborrow_u64(c, d[i + 0], src[i + 0], &d[i + 0]);
    c = _subborrow_u64(c, d[i + 1], src[i + 1], &d[i + 1]);
    c = _subborrow_u64(c, d[i + 2], src[i + 2], &d[i + 2]);
    c = _subborrow_u64(c, d[i + 3], src[i + 3], &d[i + 3]);
  }
  for (; i < n; i++) c = _subborrow_u64(c, d[i], src[i], &d[i]);
  return c;
}

u8_t kzp_add(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c) {
  unsigned long long* d = reinterpret_cast<unsigned long long*>(dst);
  upL_t i = 0;
  for (; i + 4 <= n; i += 4) {
    c = _addcarry_u64(c, a[i + 0], b[i + 0], &d[i + 0]);
    c = _addcarry_u64(c, a[i + 1], b[i + 1], &d[i + 1]);
    c = _addcarry_u64(c, a[i + 2], b[i + 2], &d[i + 2]);
    c = _addcarry_u64(c, a[i + 3], b[i + 3], &d[i + 3]);
  }
  for (; i < n; i++) c = _addcarry_u64(c, a[i], b[i], &d[i]);
  return c;
}

u8_t kzp_sub(u64_t* dst, const u64_t* a, const u64_t* b, upL_t n, u8_t c) {
  unsigned long long* d = reinterpret_cast<unsigned long long*>(dst);
  upL_t i = 0;
  for (; i + 4 <= n; i += 4) {
    c = _subborrow_u64(c, a[i + 0], b[i + 0], &d[i + 0]);
    c = _subborrow_u64(c, a[i + 1], b[i + 1], &d[i + 1]);
    c = _subborrow_u64(c, a[i + 2], b[i + 2], &d[i + 2]);
    c = _subborrow_u64(c, a[i + 3], b[i + 3], &d[i + 3]);
  }
  for (; i < n; i++) c = _subborrow_u64(c, a[i], b[i], &d[i]);
  return c;
}

void kzp_add_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c) {
  kzp_carry_ripple(dst + n, kzp_add_ip(dst, src, n, c));
}

void kzp_sub_ip_ripple(u64_t* dst, const u64_t* src, upL_t n, u8_t c) {
  if (!kzp_sub_ip(dst, src, n, c)) return;
  u64_t* p = dst + n;
  while ((*p)-- == 0) p++;
}

u64_t kzp_mul_uW_ip(u64_t* p, upL_t n, u64_t w, u64_t c) { return mul1_row(p, p, n, w, c); }

u64_t kzp_mul_uW(u64_t* dst, const u64_t* src, upL_t n, u64_t w, u64_t c) { return mul1_row(dst, src, n, w, c); }

// Operand scanning: the first row writes, every further row accumulates on
// the two carry chains and stores its carry word above itself.
void kzb_MULB_c64i_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  out[na] = mul1_row(out, a, na, b[0], 0);
  for (upL_t j = 1; j < nb; j++) out[j + na] = addmul1_row(out + j, a, na, b[j]);
}

}  // namespace kzp
