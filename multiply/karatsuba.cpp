// The Karatsuba kernels, written once over the word type. The two families
// differ only in their thresholds, their basecase routines and in which
// sub-products of a split fall back to the basecase; the combine step works on
// 32-bit digits with signed 64-bit carries in both.
#include "multiply/karatsuba.h"

#include <algorithm>
#include <cstring>

#include "words/kernels.h"
#include "platform/word_mul.h"

namespace kzp {
namespace {

template <typename W>
constexpr bool IS64 = sizeof(W) == 8;

// ---- Basecase ---------------------------------------------------------------

// Any lengths >= 1. The 64-bit basecase wants the longer operand first and at
// least two words; a one-word by one-word product is one wide multiply.
template <typename W>
void base_mul(W* out, const W* a, upL_t na, const W* b, upL_t nb) {
  if constexpr (IS64<W>) {
    if (na < nb) {
      std::swap(a, b);
      std::swap(na, nb);
    }
    if (na == 1) {
      out[0] = mul_wide(a[0], b[0], out[1]);
      return;
    }
    kzb_MULB_c64i_mulB(out, a, na, b, nb);
  } else {
    kzb_MULB_c32i_mulB(out, a, na, b, nb);
  }
}

template <typename W>
void base_elm(W* out, const W* a, const W* b, upL_t n) {
  if constexpr (IS64<W>) {
    base_mul(out, a, n, b, n);
  } else {
    kzb_MULB_c32i_elmB(a, b, n, out);
  }
}

template <typename W>
void base_sqr(W* out, const W* a, upL_t n) {
  if constexpr (IS64<W>) {
    kzb_MULB_c64i_sqrB(out, a, n);
  } else {
    kzb_MULB_c32i_sqrB(a, n, out);
  }
}

// ---- Carries over 32-bit digits ----------------------------------------------

constexpr u32_t digit(u64_t w, int d) { return (u32_t)(w >> (32 * d)); }
constexpr u32_t digit(u32_t w, int) { return w; }

template <typename W>
W set_digit(W w, int d, u32_t v) {
  if constexpr (IS64<W>) {
    u64_t mask = (u64_t)0xFFFFFFFFu << (32 * d);
    return (w & ~mask) | ((u64_t)v << (32 * d));
  } else {
    (void)w;
    (void)d;
    return v;
  }
}

// Adds a signed carry at p[0] and propagates it digit by digit until it dies
// or n words are done; returns what is left.
template <typename W>
s64_t add_signed_carry(W* p, upL_t n, s64_t carry) {
  constexpr int DIGITS = sizeof(W) / 4;
  for (upL_t i = 0; i < n && carry != 0; i++) {
    W w = p[i];
    for (int d = 0; d < DIGITS; d++) {
      s64_t t = (s64_t)digit(w, d) + carry;
      w = set_digit(w, d, (u32_t)t);
      carry = t >> 32;
    }
    p[i] = w;
  }
  return carry;
}

// out holds L = A_lo·B_lo (2h words) and H = A_hi·B_hi (2c words, c = n - h),
// D (2h words) holds |A_lo - A_hi|·|B_lo - B_hi|. Adds L + H -/+ D at word h in
// one pass over the two windows out[h..2h) and out[2h..3h).
template <bool SUBTRACT, typename W>
void combine(W* out, const W* D, upL_t n, upL_t h) {
  constexpr int DIGITS = sizeof(W) / 4;
  const upL_t top = 2 * n - 3 * h;  // words of H above out[3h]: h, or h - 2 for odd n
  W* w1 = out + h;
  W* w2 = out + 2 * h;
  const W* hhi = out + 3 * h;
  s64_t c1 = 0, c2 = 0;
  for (upL_t j = 0; j < h; j++) {
    const W ll = out[j], lh = w1[j], hl = w2[j], hh = j < top ? hhi[j] : W(0);
    const W dl = D[j], dh = D[h + j];
    W r1 = 0, r2 = 0;
    for (int d = 0; d < DIGITS; d++) {
      s64_t t1 = (s64_t)digit(ll, d) + digit(lh, d) + digit(hl, d) + c1;
      s64_t t2 = (s64_t)digit(lh, d) + digit(hl, d) + digit(hh, d) + c2;
      if constexpr (SUBTRACT) {
        t1 -= digit(dl, d);
        t2 -= digit(dh, d);
      } else {
        t1 += digit(dl, d);
        t2 += digit(dh, d);
      }
      r1 = set_digit(r1, d, (u32_t)t1);
      r2 = set_digit(r2, d, (u32_t)t2);
      c1 = t1 >> 32;
      c2 = t2 >> 32;
    }
    w1[j] = r1;
    w2[j] = r2;
  }
  c1 = add_signed_carry(w2, h, c1);
  // The exact product absorbs the rest below its top word; the bound keeps
  // the walk inside the output all the same.
  add_signed_carry(out + 3 * h, top, c1 + c2);
}

// dst[0..n) += src[0..n), the carry rippled upward but not past end.
template <typename W>
void add_into(W* dst, const W* src, upL_t n, W* end) {
  u8_t c = kzp_add_ip(dst, src, n, 0);
  if (c && dst + n < end) kzp_carry_ripple_n(dst + n, (upL_t)(end - (dst + n)), c);
}

// ---- Karatsuba ----------------------------------------------------------------

template <typename W>
void kara_elm(W* out, const W* A, const W* B, upL_t n, W* scratch) {
  const upL_t T = kzp_threshold_mul<W>();
  if (n < T || n == 1) {
    base_elm(out, A, B, n);
    return;
  }
  const upL_t h = (n + 1) / 2, c = n / 2;
  const int flagA = kzp_karatsuba_cmp_halves(A, h, A + h, c);
  const int flagB = kzp_karatsuba_cmp_halves(B, h, B + h, c);
  kzp_karatsuba_sub_halves(A, flagA, h, c, out);
  kzp_karatsuba_sub_halves(B, flagB, h, c, out + h);
  W* next = scratch + 2 * h;
  if constexpr (IS64<W>) {
    if (c < T) {
      base_elm(scratch, out, out + h, h);
      base_elm(out, A, B, h);
      base_elm(out + 2 * h, A + h, B + h, c);
    } else {
      kara_elm(scratch, out, out + h, h, next);
      kara_elm(out, A, B, h, next);
      kara_elm(out + 2 * h, A + h, B + h, c, next);
    }
  } else {
    // Each sub-product takes the basecase by its own length.
    kara_elm(scratch, out, out + h, h, next);
    kara_elm(out, A, B, h, next);
    kara_elm(out + 2 * h, A + h, B + h, c, next);
  }
  if (flagA == flagB) {
    combine<true>(out, scratch, n, h);
  } else {
    combine<false>(out, scratch, n, h);
  }
}

template <typename W>
void kara_sqr(W* out, const W* A, upL_t n, W* scratch) {
  if (n < kzp_threshold_sqr<W>() || n == 1) {
    base_sqr(out, A, n);
    return;
  }
  const upL_t h = (n + 1) / 2, c = n / 2;
  const int flagA = kzp_karatsuba_cmp_halves(A, h, A + h, c);
  kzp_karatsuba_sub_halves(A, flagA, h, c, out);
  W* next = scratch + 2 * h;
  if constexpr (IS64<W>) {
    // The 64-bit family decides by the product threshold, also for squares.
    if (c < kzp_threshold_mul<W>()) {
      base_sqr(scratch, out, h);
      base_sqr(out, A, h);
      base_sqr(out + 2 * h, A + h, c);
    } else {
      kara_sqr(scratch, out, h, next);
      kara_sqr(out, A, h, next);
      kara_sqr(out + 2 * h, A + h, c, next);
    }
  } else {
    kara_sqr(scratch, out, h, next);
    kara_sqr(out, A, h, next);
    kara_sqr(out + 2 * h, A + h, c, next);
  }
  combine<true>(out, scratch, n, h);
}

template <typename W>
void kara_mul(W* out, const W* A, upL_t na, const W* B, upL_t nb, W* scratch);

// A piece of the longer operand (r words) times the shorter S (ns words).
template <typename W>
void piece_mul(W* out, const W* S, upL_t ns, const W* piece, upL_t r, W* scratch) {
  if (r < kzp_threshold_mul<W>()) {
    base_mul(out, S, ns, piece, r);
  } else {
    kara_mul(out, S, ns, piece, r, scratch);
  }
}

// P·S (ns words each) formed in the scratch, its low half added into Q[0..ns),
// its high half copied to Q[ns..2ns), the carry run into the copied half.
template <typename W>
void add_low_copy_high(W* Q, const W* P, const W* S, upL_t ns, W* scratch) {
  kara_elm(scratch, P, S, ns, scratch + 2 * ns);
  u8_t c = kzp_add_ip(Q, scratch, ns, 0);
  std::memcpy(Q + ns, scratch + ns, ns * sizeof(W));
  kzp_carry_ripple_n(Q + ns, ns, c);
}

template <typename W>
void kara_mul(W* out, const W* A, upL_t na, const W* B, upL_t nb, W* scratch) {
  if (na == nb) {
    kara_elm(out, A, B, na, scratch);
    return;
  }
  const W* L = A;
  const W* S = B;
  upL_t nl = na, ns = nb;
  if (nl < ns) {
    std::swap(L, S);
    std::swap(nl, ns);
  }
  if (ns < kzp_threshold_mul<W>()) {
    base_mul(out, L, nl, S, ns);
    return;
  }
  W* const end = out + nl + ns;

  if (nl <= 2 * ns) {
    // Two pieces: the high one straight into the output, the low one through
    // the scratch and added in.
    piece_mul(out + ns, S, ns, L + ns, nl - ns, scratch);
    kara_elm(scratch, L, S, ns, scratch + 2 * ns);
    std::memcpy(out, scratch, ns * sizeof(W));
    add_into(out + ns, scratch + ns, ns, end);
    return;
  }

  // Chunks of ns words from the low end of L. Q[0..ns) always holds the high
  // half of the previous chunk product; nothing above it is written yet.
  kara_elm(out, L, S, ns, scratch);
  upL_t R = nl - ns;
  const W* P = L + ns;
  W* Q = out + ns;
  while (R >= 3 * ns) {
    // The chunk after P overlaps nothing written: straight to the output.
    kara_elm(Q + ns, P + ns, S, ns, scratch);
    kara_elm(scratch, P, S, ns, scratch + 2 * ns);
    add_into(Q, scratch, 2 * ns, Q + 3 * ns);
    R -= 2 * ns;
    P += 2 * ns;
    Q += 2 * ns;
  }
  if (R > 2 * ns) {
    add_low_copy_high(Q, P, S, ns, scratch);
    R -= ns;
    P += ns;
    Q += ns;
  }
  R -= ns;
  if (R == 0) {
    add_low_copy_high(Q, P, S, ns, scratch);
  } else {
    piece_mul(Q + ns, S, ns, P + ns, R, scratch);
    kara_elm(scratch, P, S, ns, scratch + 2 * ns);
    add_into(Q, scratch, 2 * ns, end);
  }
}

}  // namespace

void kzb_MULB_c64i_sqr(u64_t* out, const u64_t* A, upL_t n, u64_t* scratch) { kara_sqr(out, A, n, scratch); }
void kzb_MULB_c64i_elm(u64_t* out, const u64_t* A, const u64_t* B, upL_t n, u64_t* scratch) {
  kara_elm(out, A, B, n, scratch);
}
void kzb_MULB_c64i_mul(u64_t* out, const u64_t* A, upL_t na, const u64_t* B, upL_t nb, u64_t* scratch) {
  kara_mul(out, A, na, B, nb, scratch);
}

void kzb_MULB_c32i_sqr(const u32_t* A, upL_t n, u32_t* out, u32_t* scratch) { kara_sqr(out, A, n, scratch); }
void kzb_MULB_c32i_elm(const u32_t* A, const u32_t* B, upL_t n, u32_t* out, u32_t* scratch) {
  kara_elm(out, A, B, n, scratch);
}
void kzb_MULB_c32i_mul(const u32_t* A, upL_t na, const u32_t* B, upL_t nb, u32_t* out, u32_t* scratch) {
  kara_mul(out, A, na, B, nb, scratch);
}

void kzb_MULB_c32i_elmB(const u32_t* A, const u32_t* B, upL_t n, u32_t* out) {
  if (n == 1) {
    u64_t p = (u64_t)A[0] * B[0];
    out[0] = (u32_t)p;
    out[1] = (u32_t)(p >> 32);
    return;
  }
  // A word times a word plus two words fits in 64 bits.
  u64_t carry = 0;
  for (upL_t i = 0; i < n; i++) {
    u64_t t = (u64_t)A[i] * B[0] + carry;
    out[i] = (u32_t)t;
    carry = t >> 32;
  }
  out[n] = (u32_t)carry;
  for (upL_t j = 1; j < n; j++) {
    const u64_t b = B[j];
    u32_t* row = out + j;
    carry = 0;
    for (upL_t i = 0; i < n; i++) {
      u64_t t = A[i] * b + row[i] + carry;
      row[i] = (u32_t)t;
      carry = t >> 32;
    }
    row[n] = (u32_t)carry;
  }
}

void kzb_MULB_c32i_sqrB(const u32_t* A, upL_t n, u32_t* out) {
  if (n == 1) {
    u64_t p = (u64_t)A[0] * A[0];
    out[0] = (u32_t)p;
    out[1] = (u32_t)(p >> 32);
    return;
  }
  // Cross products A[i]·A[j], i < j, into out[1..2n).
  u64_t carry = 0;
  for (upL_t k = 1; k < n; k++) {
    u64_t t = (u64_t)A[0] * A[k] + carry;
    out[k] = (u32_t)t;
    carry = t >> 32;
  }
  out[n] = (u32_t)carry;
  for (upL_t i = 1; i + 1 < n; i++) {
    const u64_t a = A[i];
    u32_t* row = out + 2 * i + 1;
    const upL_t len = n - 1 - i;
    carry = 0;
    for (upL_t k = 0; k < len; k++) {
      u64_t t = a * A[i + 1 + k] + row[k] + carry;
      row[k] = (u32_t)t;
      carry = t >> 32;
    }
    row[len] = (u32_t)carry;
  }
  out[2 * n - 1] = 0;
  // Double the cross products and add the squares of the words.
  carry = 0;
  for (upL_t i = 0; i < n; i++) {
    u64_t sq = (u64_t)A[i] * A[i];
    u64_t lo = i == 0 ? 0 : (u64_t)out[2 * i] * 2;
    u64_t t = lo + (u32_t)sq + carry;
    out[2 * i] = (u32_t)t;
    carry = t >> 32;
    t = (u64_t)out[2 * i + 1] * 2 + (sq >> 32) + carry;
    out[2 * i + 1] = (u32_t)t;
    carry = t >> 32;
  }
}

upL_t kzp_kscratch_mul(upL_t n) { return kzp_kscratch_sum(n, KZP_C32I_MUL_THRESHOLD); }
upL_t kzp_kscratch_mul_unbalanced(upL_t a, upL_t b) {
  upL_t m = std::min(a, b);
  if (m < KZP_C32I_MUL_THRESHOLD) return 0;
  return 2 * m + kzp_kscratch_sum(m, KZP_C32I_MUL_THRESHOLD);
}

}  // namespace kzp
