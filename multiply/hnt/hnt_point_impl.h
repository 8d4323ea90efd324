// The arithmetic of points modulo 2^N+1, written once over the limb type the
// passes work in: 32-bit limbs with 64-bit signed accumulators, or 64-bit limbs
// with 128-bit ones where the compiler has them. A point stays n 32-bit words
// and a top word whatever the limb; with 64-bit limbs the residue words are read
// in pairs (n is a multiple of 4, so n/2 limbs):
//
//   point:  | w0 w1 | w2 w3 | ... | w(n-2) w(n-1) | top |
//           | limb 0| limb 1| ... | limb n/2 - 1  |
//
// Points lie at a stride of n + 1 words, so limbs are only 4-byte aligned; they
// are moved with memcpy, which the compiler turns into plain loads and stores.
//
// Every operation is one of two passes plus the fold of the top:
//
//   rotated read (acc_pass): output limb by output limb, each a signed sum of
//     windows of rotated inputs and the running carry. Used where the inputs
//     are read at shifted places: multiplications by powers of w and the
//     inverse butterflies.
//   rotated store (fwd_pass): input limb by input limb, forming p + q and p - q
//     with their carry chains and storing each digit at its rotated place; the
//     digits that pass the top are stored complemented and corrected by two
//     small additions afterwards. Used by the forward butterflies, whose sum
//     replaces p while the difference lands elsewhere.
//
// Rotations: rot(x, s) = x * 2^s modulo 2^N+1 for 0 <= s < 2N; 2^N = -1, so a
// shift of s >= N is the negated shift by s - N, and 2^-s = 2^(2N - s).
#pragma once
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <x86intrin.h>
#endif
#include "platform/types.h"

namespace kzp {
namespace hnt {

template <typename L>
struct LimbTraits;
template <>
struct LimbTraits<u32_t> {
  using S = s64_t;  // signed accumulator
  using U = u64_t;  // unsigned double limb
  static constexpr u32_t BITS = 32;
};
#if defined(__SIZEOF_INT128__)
template <>
struct LimbTraits<u64_t> {
  using S = __int128;
  using U = unsigned __int128;
  static constexpr u32_t BITS = 64;
};
#endif

template <typename L>
inline L load(const u32_t* p, u64_t i) {
  L x;
  std::memcpy(&x, reinterpret_cast<const char*>(p) + i * sizeof(L), sizeof(L));
  return x;
}
template <typename L>
inline void store(u32_t* p, u64_t i, L x) {
  std::memcpy(reinterpret_cast<char*>(p) + i * sizeof(L), &x, sizeof(L));
}

// The window of a limb stream shifted up by b bits (0 <= b < BITS): the limb
// cur shifted up, the bits of prev that cross over below. The double shift keeps
// b = 0 defined.
template <typename L>
inline L window(L cur, L prev, u32_t b) {
  return L(cur << b) | L((prev >> 1) >> (LimbTraits<L>::BITS - 1 - b));
}

// Adds carry at limb pos and runs it upward; returns what leaves the top limb.
template <typename L>
typename LimbTraits<L>::S propagate(u32_t* r, u64_t nl, u64_t pos, typename LimbTraits<L>::S carry) {
  using S = typename LimbTraits<L>::S;
  while (carry != 0 && pos < nl) {
    const S acc = S(load<L>(r, pos)) + carry;
    store<L>(r, pos, L(acc));
    carry = acc >> LimbTraits<L>::BITS;
    pos++;
  }
  return carry;
}

// The residue limbs of r hold the low N bits of a value whose signed part above
// them is top (value = low + top * 2^N). Leaves r in normal form.
template <typename L>
void finish(u32_t* r, u64_t n, typename LimbTraits<L>::S top) {
  const u64_t nl = n * 4 / sizeof(L);
  // top * 2^N = -top.
  if (top != 0) top = propagate<L>(r, nl, 0, -top);
  if (top == 1) {
    // 2^N + y with y small: y - 1, except that 2^N itself stays.
    if (propagate<L>(r, nl, 0, -1) != 0) {
      propagate<L>(r, nl, 0, 1);
      r[n] = 1;
      return;
    }
  } else if (top == -1) {
    // y - 2^N = y + 1; 2^N when y was 2^N - 1.
    r[n] = propagate<L>(r, nl, 0, 1) != 0 ? 1 : 0;
    return;
  }
  r[n] = 0;
}

// One rotation in the form the passes use: sign (+1 or -1), limb shift g and bit
// shift b of 2^s modulo 2^N+1, for 0 <= s < 2N.
template <typename L>
struct Rotation {
  int sign;
  u64_t g;
  u32_t b;
  Rotation(u64_t s, u64_t n) {
    const u64_t N = 32 * n;
    sign = s >= N ? -1 : 1;
    if (s >= N) s -= N;
    g = s / LimbTraits<L>::BITS;
    b = u32_t(s % LimbTraits<L>::BITS);
  }
};

// One rotated input of a read pass. Output limb i of rot(x, s) (with sign, g, b
// of the rotation; e(j) the window of x's limbs at j shifted by b):
//
//   i < g:   -sign * e(i - g + nl)        (wrapped past the top)
//   i = g:    sign * (e(0) - e(nl) - (T << b))   (T: x's top word)
//   i > g:    sign * e(i - g)
//
// The special limb needs x's last limb and top word, so they are read before
// the pass writes anything (an output may replace x when s = 0).
template <typename L>
struct ReadTerm {
  using S = typename LimbTraits<L>::S;
  const u32_t* x;
  Rotation<L> rot;
  S special;  // the term at limb g
  u64_t nl;

  ReadTerm(const u32_t* x_, u64_t s, u64_t n) : x(x_), rot(s, n), nl(n * 4 / sizeof(L)) {
    const L first = load<L>(x, 0);
    const L last = load<L>(x, nl - 1);
    const L above = window<L>(0, last, rot.b);
    const S top = S(x[n]) << rot.b;
    special = S(L(first << rot.b)) - S(above) - top;
    if (rot.sign < 0) special = -special;
  }
  // For a run of limbs that does not contain g: the source limb of output limb
  // i is i + offset (modulo 2^64), negated when negative is set.
  u64_t offset(u64_t i) const { return i < rot.g ? nl - rot.g : u64_t(0) - rot.g; }
  bool negative(u64_t i) const { return (i < rot.g) == (rot.sign > 0); }
};

// out_sum := A + B and out_diff := A - B with A = rot(x, sx), B = rot(y, sy) (no B
// when y is null); either output may be null. An output may be x (or y) only
// when that input's shift is 0; otherwise outputs and inputs are distinct.
template <typename L>
void acc_pass(const u32_t* x, u64_t sx, const u32_t* y, u64_t sy, u64_t n, u32_t* out_sum, u32_t* out_diff) {
  using S = typename LimbTraits<L>::S;
  constexpr u32_t W = LimbTraits<L>::BITS;
  const S M = S(L(~L(0)));
  const u64_t nl = n * 4 / sizeof(L);
  const ReadTerm<L> A(x, sx, n);
  const bool has_b = y != nullptr;
  const ReadTerm<L> B(has_b ? y : x, has_b ? sy : 0, n);

  S c1 = 0, c2 = 0;
  auto put = [&](u64_t i, S a, S b) {
    if (out_sum != nullptr) {
      const S acc = a + b + c1;
      store<L>(out_sum, i, L(acc));
      c1 = acc >> W;
    }
    if (out_diff != nullptr) {
      const S acc = a - b + c2;
      store<L>(out_diff, i, L(acc));
      c2 = acc >> W;
    }
  };

  // Runs between the special limbs of the two terms.
  u64_t cuts[4] = {A.rot.g, has_b ? B.rot.g : A.rot.g, nl, nl};
  if (cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
  u64_t i = 0;
  for (int c = 0; c < 3; c++) {
    const u64_t stop = cuts[c];
    if (i < stop) {
      // A run in which both terms keep their source offset and sign: the sign
      // is applied as (e ^ mask) + fix, where -e = (e ^ ~0) - (2^W - 1).
      const u64_t oa = A.offset(i), ob = B.offset(i);
      const L ma = A.negative(i) ? L(~L(0)) : L(0);
      const L mb = B.negative(i) ? L(~L(0)) : L(0);
      const S fa = ma ? -M : 0, fb = mb ? -M : 0;
      const u32_t ba = A.rot.b, bb = B.rot.b;
      L pa = load<L>(x, i + oa - 1);
      L pb = has_b ? load<L>(y, i + ob - 1) : L(0);
      if (!has_b) {
        for (; i < stop; i++) {
          const L ca = load<L>(x, i + oa);
          const L ea = window<L>(ca, pa, ba);
          pa = ca;
          put(i, S(L(ea ^ ma)) + fa, 0);
        }
      } else {
#if defined(__x86_64__)
        if constexpr (sizeof(L) == 8) {
          // Within a run the fixes cancel from limb to limb: with k = ka + kb,
          // a + b + c1 = ta + tb + (c1 + k) - k * 2^64, and with j = 1 + ka - kb,
          // a - b + c2 = ta + ~tb + (c2 + j) - j * 2^64. So the biased carries
          // c1 + k and c2 + j follow plain add chains, which stay in the flags
          // once both are 0 or 1 (the first limbs of a run may take the signed
          // way until they are).
          const S k = (ma ? 1 : 0) + (mb ? 1 : 0), j = 1 + (ma ? 1 : 0) - (mb ? 1 : 0);
          auto settled = [&] { return c1 + k >= 0 && c1 + k <= 1 && c2 + j >= 0 && c2 + j <= 1; };
          for (; i < stop && !(out_sum != nullptr && out_diff != nullptr && settled()); i++) {
            const L ca = load<L>(x, i + oa);
            const L cb = load<L>(y, i + ob);
            const L ea = window<L>(ca, pa, ba);
            const L eb = window<L>(cb, pb, bb);
            pa = ca;
            pb = cb;
            put(i, S(L(ea ^ ma)) + fa, S(L(eb ^ mb)) + fb);
          }
          if (i < stop) {
            unsigned char cs = (unsigned char)(c1 + k), cd = (unsigned char)(c2 + j);
            for (; i < stop; i++) {
              const L ca = load<L>(x, i + oa);
              const L cb = load<L>(y, i + ob);
              const L ta = L(window<L>(ca, pa, ba) ^ ma);
              const L tb = L(window<L>(cb, pb, bb) ^ mb);
              pa = ca;
              pb = cb;
              unsigned long long rs, rd;
              cs = _addcarry_u64(cs, ta, tb, &rs);
              cd = _addcarry_u64(cd, ta, L(~tb), &rd);
              store<L>(out_sum, i, L(rs));
              store<L>(out_diff, i, L(rd));
            }
            c1 = S(cs) - k;
            c2 = S(cd) - j;
          }
        } else
#endif
        {
          for (; i < stop; i++) {
            const L ca = load<L>(x, i + oa);
            const L cb = load<L>(y, i + ob);
            const L ea = window<L>(ca, pa, ba);
            const L eb = window<L>(cb, pb, bb);
            pa = ca;
            pb = cb;
            put(i, S(L(ea ^ ma)) + fa, S(L(eb ^ mb)) + fb);
          }
        }
      }
    }
    // The special limb(s) at this cut.
    if (stop < nl && i == stop) {
      S a = 0, b = 0;
      auto term = [&](const ReadTerm<L>& T, const u32_t* src) -> S {
        if (i == T.rot.g) return T.special;
        const u64_t o = T.offset(i);
        const L e = window<L>(load<L>(src, i + o), load<L>(src, i + o - 1), T.rot.b);
        return T.negative(i) ? -S(e) : S(e);
      };
      a = term(A, x);
      if (has_b) b = term(B, y);
      put(i, a, b);
      i++;
      // Both terms may share the cut.
      if (c == 0 && cuts[1] == stop) c++;
    }
  }
  if (out_sum != nullptr) finish<L>(out_sum, n, c1);
  if (out_diff != nullptr) finish<L>(out_diff, n, c2);
}

// s := x + y + carry and d := x - y - borrow, carry and borrow (0 or 1) passed
// on. With 64-bit limbs on x86-64 the chains stay in the flags (ADC, SBB);
// through 128-bit temporaries the compiler keeps them in memory.
template <typename L>
inline void sum_diff(L x, L y, L& carry, L& borrow, L& s, L& d) {
#if defined(__x86_64__)
  if constexpr (sizeof(L) == 8) {
    unsigned long long rs, rd;
    carry = _addcarry_u64((unsigned char)carry, x, y, &rs);
    borrow = _subborrow_u64((unsigned char)borrow, x, y, &rd);
    s = L(rs);
    d = L(rd);
    return;
  }
#endif
  using U = typename LimbTraits<L>::U;
  constexpr u32_t W = LimbTraits<L>::BITS;
  const U su = U(x) + y + carry;
  const U du = U(x) - y - borrow;
  carry = L(su >> W);
  borrow = L(du >> W) & 1;
  s = L(su);
  d = L(du);
}

// One rotated output of a store pass: digit j of a stream (and the digits before
// it) goes to limb j + g (direct) or j + g - nl (wrapped). The direct digits are
// stored as they are for sign +1 and complemented for sign -1, the wrapped ones
// the other way round; with e(j) the windows and t the stream's signed top,
//
//   sign +1:  value = stored + [g > 0] - ([g > 0] + e(nl) + (t << b)) * 2^(Wg)
//   sign -1:  value = stored + 1 + (1 + e(nl) + (t << b)) * 2^(Wg)
//
// so two propagated additions make the stored words the rotated value.
template <typename L>
struct StoreSink {
  using S = typename LimbTraits<L>::S;
  u32_t* out;
  Rotation<L> rot;
  u64_t nl;
  L prev = 0;

  StoreSink(u32_t* out_, u64_t s, u64_t n) : out(out_), rot(s, n), nl(n * 4 / sizeof(L)) {}
  u64_t offset(u64_t j) const { return j < nl - rot.g ? rot.g : rot.g - nl; }
  L mask(u64_t j) const { return ((j < nl - rot.g) == (rot.sign < 0)) ? L(~L(0)) : L(0); }
  void finish_stream(u64_t n, S t) {
    const L above = window<L>(0, prev, rot.b);
    const S lifted = S(above) + (t << rot.b);
    S first, at_g;
    if (rot.sign > 0) {
      first = rot.g > 0 ? 1 : 0;
      at_g = -(first + lifted);
    } else {
      first = 1;
      at_g = 1 + lifted;
    }
    S top = propagate<L>(out, nl, 0, first);
    top += propagate<L>(out, nl, rot.g, at_g);
    finish<L>(out, n, top);
  }
};

// out_sum := (p + q) * 2^ss and out_diff := (p - q) * 2^sd (rotations in
// [0, 2N)). An output may be one of the inputs when its shift is 0 (each digit
// is stored at the index it was read from); otherwise outputs are distinct from
// the inputs and from each other.
template <typename L>
void fwd_pass(const u32_t* p, const u32_t* q, u64_t n, u32_t* out_sum, u64_t ss, u32_t* out_diff, u64_t sd) {
  using S = typename LimbTraits<L>::S;
  const u64_t nl = n * 4 / sizeof(L);
  const S tp = S(p[n]), tq = S(q[n]);
  StoreSink<L> A(out_sum, ss, n), D(out_diff, sd, n);

  L cs = 0, bw = 0;
  u64_t cuts[3] = {nl - A.rot.g, nl - D.rot.g, nl};
  if (cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
  u64_t j = 0;
  for (u64_t stop : cuts) {
    if (j >= stop) continue;
    const u64_t oa = A.offset(j), od = D.offset(j);
    const L ma = A.mask(j), md = D.mask(j);
    const u32_t ba = A.rot.b, bd = D.rot.b;
    L pa = A.prev, pd = D.prev;
    if (ba == 0 && bd == 0) {
      for (; j < stop; j++) {
        const L x = load<L>(p, j), y = load<L>(q, j);
        L s, d;
        sum_diff<L>(x, y, cs, bw, s, d);
        store<L>(out_sum, j + oa, L(s ^ ma));
        store<L>(out_diff, j + od, L(d ^ md));
      }
      pa = L(0);  // unused with b = 0
      pd = L(0);
    } else {
      for (; j < stop; j++) {
        const L x = load<L>(p, j), y = load<L>(q, j);
        L sl, dl;
        sum_diff<L>(x, y, cs, bw, sl, dl);
        store<L>(out_sum, j + oa, L(window<L>(sl, pa, ba) ^ ma));
        store<L>(out_diff, j + od, L(window<L>(dl, pd, bd) ^ md));
        pa = sl;
        pd = dl;
      }
    }
    A.prev = pa;
    D.prev = pd;
  }
  // b = 0 has no bits above the top; the last digits matter only when b > 0,
  // and the loop above kept them then.
  A.finish_stream(n, S(cs) + tp + tq);
  D.finish_stream(n, -S(bw) + tp - tq);
}

}  // namespace hnt
}  // namespace kzp
