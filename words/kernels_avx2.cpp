// The 64-bit word kernels of vesk: add/subtract with carry chains (ADC through
// the intrinsics) and products on MULX, with the rows of the basecase product
// running two independent carry chains (ADCX for the low halves, ADOX for the
// high halves) in inline assembly, since the compiler does not form them.
#include <immintrin.h>
#include <cstring>
#include "words/kernels.h"

namespace kzp {

namespace {

// The row loops run the n mod 4 leftover words first, then groups of four. They
// count in RCX with LEA and JRCXZ, which leave the flags alone, so the carry
// chains run unbroken from the first word to the last.

// out[0 .. n - 1] = a * w + c; returns the word above. n >= 1. out may be a.
// One chain: each low half takes the previous high half with ADCX.
inline u64_t mul1_row(u64_t* out, const u64_t* a, upL_t n, u64_t w, u64_t c) {
  const u64_t* ae = a + n;
  u64_t* oe = out + n;
  s64_t i = -(s64_t)n;
  s64_t tail = -(s64_t)(n & 3), groups = -(s64_t)(n >> 2);
  u64_t lo, hi;
  __asm__ volatile(
      "xorl %k[lo], %k[lo]\n\t"  // clears CF
      "movq %[tail], %%rcx\n\t"
      "jrcxz 3f\n\t"
      "1:\n\t"
      "mulxq 0(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], 0(%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "leaq 1(%[i]), %[i]\n\t"
      "leaq 1(%%rcx), %%rcx\n\t"
      "jrcxz 3f\n\t"
      "jmp 1b\n\t"
      "3:\n\t"
      "movq %[groups], %%rcx\n\t"
      "jrcxz 5f\n\t"  // JRCXZ reaches only 127 bytes: hop over the loop by JMP
      "jmp 2f\n\t"
      "5:\n\t"
      "jmp 4f\n\t"
      "2:\n\t"
      "mulxq 0(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], 0(%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "mulxq 8(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], 8(%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "mulxq 16(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], 16(%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "mulxq 24(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "adcxq %[c], %[lo]\n\t"
      "movq %[lo], 24(%[oe],%[i],8)\n\t"
      "movq %[hi], %[c]\n\t"
      "leaq 4(%[i]), %[i]\n\t"
      "leaq 1(%%rcx), %%rcx\n\t"
      "jrcxz 4f\n\t"
      "jmp 2b\n\t"
      "4:\n\t"
      "movl $0, %k[lo]\n\t"
      "adcxq %[lo], %[c]\n\t"
      : [c] "+&r"(c), [lo] "=&r"(lo), [hi] "=&r"(hi), [i] "+&r"(i)
      : [ae] "r"(ae), [oe] "r"(oe), [tail] "r"(tail), [groups] "r"(groups), "d"(w)
      : "rcx", "cc", "memory");
  return c;
}

// out[0 .. n - 1] += a * w; returns the word above. n >= 1.
// Low halves join the accumulator on the CF chain (ADCX), the previous high
// half on the OF chain (ADOX).
inline u64_t addmul1_row(u64_t* out, const u64_t* a, upL_t n, u64_t w) {
  const u64_t* ae = a + n;
  u64_t* oe = out + n;
  s64_t i = -(s64_t)n;
  s64_t tail = -(s64_t)(n & 3), groups = -(s64_t)(n >> 2);
  u64_t hp, t, lo, hi;
  __asm__ volatile(
      "xorl %k[hp], %k[hp]\n\t"  // hp = 0, clears CF and OF
      "movq %[tail], %%rcx\n\t"
      "jrcxz 3f\n\t"
      "1:\n\t"
      "mulxq 0(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq 0(%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], 0(%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "leaq 1(%[i]), %[i]\n\t"
      "leaq 1(%%rcx), %%rcx\n\t"
      "jrcxz 3f\n\t"
      "jmp 1b\n\t"
      "3:\n\t"
      "movq %[groups], %%rcx\n\t"
      "jrcxz 5f\n\t"  // JRCXZ reaches only 127 bytes: hop over the loop by JMP
      "jmp 2f\n\t"
      "5:\n\t"
      "jmp 4f\n\t"
      "2:\n\t"
      "mulxq 0(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq 0(%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], 0(%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "mulxq 8(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq 8(%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], 8(%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "mulxq 16(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq 16(%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], 16(%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "mulxq 24(%[ae],%[i],8), %[lo], %[hi]\n\t"
      "movq 24(%[oe],%[i],8), %[t]\n\t"
      "adcxq %[lo], %[t]\n\t"
      "adoxq %[hp], %[t]\n\t"
      "movq %[t], 24(%[oe],%[i],8)\n\t"
      "movq %[hi], %[hp]\n\t"
      "leaq 4(%[i]), %[i]\n\t"
      "leaq 1(%%rcx), %%rcx\n\t"
      "jrcxz 4f\n\t"
      "jmp 2b\n\t"
      "4:\n\t"
      "movl $0, %k[t]\n\t"
      "adcxq %[t], %[hp]\n\t"
      "adoxq %[t], %[hp]\n\t"
      : [hp] "=&r"(hp), [t] "=&r"(t), [lo] "=&r"(lo), [hi] "=&r"(hi), [i] "+&r"(i)
      : [ae] "r"(ae), [oe] "r"(oe), [tail] "r"(tail), [groups] "r"(groups), "d"(w)
      : "rcx", "cc", "memory");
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

namespace {

// Four-row accumulation pass: out[0 .. na + 3] += a * (b[0] + b[1] W + b[2] W^2 + b[3] W^3).
// A window of four running words moves along a in registers; for each a[i]
// the four low halves go on the CF chain (ADCX) and the four high halves on
// the OF chain (ADOX). The word entering the top of the window is out[i + 4]
// plus the carry left over from the previous step; both chains end in it, and
// their two carries out (never both set, as the step's sum is below 2 W^5)
// become the next leftover. The sum fits in na + 4 words, so no carry leaves.
inline void addmul4_pass(u64_t* out, const u64_t* a, upL_t na, const u64_t* b) {
  u64_t w0 = out[0], w1 = out[1], w2 = out[2], w3 = out[3];
  u64_t w4, lo, hi, left = 0;
  const u64_t* ae = a + na;
  u64_t* oe = out + na;
  s64_t i = -(s64_t)na;
  __asm__ volatile(
      "1:\n\t"
      "movq (%[ae],%[i],8), %%rdx\n\t"
      "movq 32(%[oe],%[i],8), %[w4]\n\t"
      "xorl %k[lo], %k[lo]\n\t"  // clears CF and OF
      "mulxq 0(%[b]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[w0]\n\t"
      "adoxq %[hi], %[w1]\n\t"
      "mulxq 8(%[b]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[w1]\n\t"
      "adoxq %[hi], %[w2]\n\t"
      "mulxq 16(%[b]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[w2]\n\t"
      "adoxq %[hi], %[w3]\n\t"
      "mulxq 24(%[b]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[w3]\n\t"
      "adoxq %[hi], %[w4]\n\t"
      "adcxq %[left], %[w4]\n\t"
      "movl $0, %k[left]\n\t"  // MOV keeps the flags
      "movl $0, %k[hi]\n\t"
      "adcxq %[hi], %[left]\n\t"
      "adoxq %[hi], %[left]\n\t"
      "movq %[w0], (%[oe],%[i],8)\n\t"
      "movq %[w1], %[w0]\n\t"
      "movq %[w2], %[w1]\n\t"
      "movq %[w3], %[w2]\n\t"
      "movq %[w4], %[w3]\n\t"
      "addq $1, %[i]\n\t"
      "jnz 1b\n\t"
      : [w0] "+&r"(w0), [w1] "+&r"(w1), [w2] "+&r"(w2), [w3] "+&r"(w3), [w4] "=&r"(w4), [lo] "=&r"(lo), [hi] "=&r"(hi),
        [left] "+&r"(left), [i] "+&r"(i)
      : [ae] "r"(ae), [oe] "r"(oe), [b] "r"(b)
      : "rdx", "cc", "memory");
  out[na] = w0;
  out[na + 1] = w1;
  out[na + 2] = w2;
  out[na + 3] = w3;
}

// o[0 .. 2m) += the products a[k]·a[l], k < l < m, at word k + l, row by row;
// each row's last carry is added above it and rippled. For the small
// triangles (m <= 4) at the corners of the square's four-row blocks.
inline void add_triangle(u64_t* o, const u64_t* a, upL_t m) {
  unsigned long long* d = reinterpret_cast<unsigned long long*>(o);
  for (upL_t k = 0; k + 1 < m; k++) {
    u64_t c = 0;
    for (upL_t l = k + 1; l < m; l++) {
      // a·b + c <= W² - W: the high half takes the addition's carry safely
      unsigned __int128 p = (unsigned __int128)a[k] * a[l] + c;
      c = (u64_t)(p >> 64) + _addcarry_u64(0, d[k + l], (u64_t)p, &d[k + l]);
    }
    kzp_carry_ripple(o + k + m + 1, _addcarry_u64(0, d[k + m], c, &d[k + m]));
  }
}

// out[0 .. 2n) = 2·out + the squares a[i]² at word 2i. The doubling is OUT +
// OUT on the OF chain (ADOX), each word taking the top bit of the one below;
// the squares join on the CF chain (ADCX). The result must fit in 2n words.
inline void double_add_squares(u64_t* out, const u64_t* a, upL_t n) {
  s64_t count = -(s64_t)n;
  u64_t w, lo, hi;
  __asm__ volatile(
      "xorl %k[w], %k[w]\n\t"  // clears CF and OF
      "movq %[count], %%rcx\n\t"
      "1:\n\t"
      "movq (%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "movq (%[o]), %[w]\n\t"
      "adoxq %[w], %[w]\n\t"
      "adcxq %[lo], %[w]\n\t"
      "movq %[w], (%[o])\n\t"
      "movq 8(%[o]), %[w]\n\t"
      "adoxq %[w], %[w]\n\t"
      "adcxq %[hi], %[w]\n\t"
      "movq %[w], 8(%[o])\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 16(%[o]), %[o]\n\t"
      "leaq 1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      : [w] "=&r"(w), [lo] "=&r"(lo), [hi] "=&r"(hi), [a] "+&r"(a), [o] "+&r"(out)
      : [count] "r"(count)
      : "rcx", "rdx", "cc", "memory");
}

}  // namespace

// The basecase square. Over a zeroed output the off-diagonal products go in by
// blocks of four rows: the rectangle a[i + 4 ..) · a[i .. i + 3] in one
// four-row pass at word 2i + 4, and the triangle of products inside
// a[i .. i + 3]; the last one to four words form one more triangle. The output
// always holds an exact partial sum of the off-diagonal products of the rows
// so far, below W^(n + i + 4), so no pass carries out of its words. Finally
// the sum is doubled and the diagonal squares added.
void kzb_MULB_c64i_sqrB(u64_t* out, const u64_t* a, upL_t n) {
  std::memset(out, 0, 2 * n * sizeof(u64_t));
  upL_t i = 0;
  for (; i + 4 < n; i += 4) {
    addmul4_pass(out + 2 * i + 4, a + i + 4, n - i - 4, a + i);
    add_triangle(out + 2 * i, a + i, 4);
  }
  add_triangle(out + 2 * i, a + i, n - i);
  double_add_squares(out, a, n);
}

// The basecase product. Short operands (na < 4) go by operand scanning; longer
// ones take four words of b at a time in the four-row pass (the first pass
// over a zeroed output), then the last one to three words of b one row each.
void kzb_MULB_c64i_mulB(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  if (na < 4) {
    out[na] = mul1_row(out, a, na, b[0], 0);
    for (upL_t j = 1; j < nb; j++) out[j + na] = addmul1_row(out + j, a, na, b[j]);
    return;
  }
  if (nb >= 4) {
    std::memset(out, 0, (na + 4) * sizeof(u64_t));
    addmul4_pass(out, a, na, b);
    out += 4;
    b += 4;
    nb -= 4;
  } else {
    out[na] = mul1_row(out, a, na, b[0], 0);
    out += 1;
    b += 1;
    nb -= 1;
  }
  for (; nb >= 4; nb -= 4, out += 4, b += 4) {
    out[na] = out[na + 1] = out[na + 2] = out[na + 3] = 0;
    addmul4_pass(out, a, na, b);
  }
  for (; nb > 0; nb--, out++, b++) out[na] = addmul1_row(out, a, na, b[0]);
}

}  // namespace kzp
