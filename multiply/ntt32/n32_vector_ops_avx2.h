// The vector operations of the 32-bit NTT kernels on AVX2: the same values as
// N32_PortableOps, eight lanes per instruction. Products by a factor w with
// companion w' take the high halves of x*w' from two 32x32->64 multiplies (the
// even lanes, and the odd lanes moved down), the low halves of x*w and q*p from
// low multiplies, and one unsigned minimum.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include <immintrin.h>
#include "platform/isa.h"
#include "multiply/ntt32/n32_table.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct N32_Avx2Ops {
  using V = __m256i;
  // A factor, its companion, and the companion's odd lanes moved down (the
  // operand of the odd lanes' multiply).
  struct Tw {
    __m256i w, c, c_odd;
  };
  __m256i p, neg_p, rlo, rhi;
  explicit N32_Avx2Ops(const N32_PrimeBlock* b)
      : p(load(b->header.p.l)),
        neg_p(load(b->header.neg_p.l)),
        rlo(load(b->header.recip_lo.l)),
        rhi(load(b->header.recip_hi.l)) {}

  static V load(const u32_t* a) { return _mm256_loadu_si256((const __m256i*)a); }
  static void store(u32_t* a, V v) { _mm256_storeu_si256((__m256i*)a, v); }
  static V stream_load(const u32_t* a) { return _mm256_stream_load_si256((const __m256i*)a); }
  static void stream(u32_t* a, V v) { _mm256_stream_si256((__m256i*)a, v); }
  static void fence() { _mm_sfence(); }
  static void prefetch(const void* a) { _mm_prefetch((const char*)a, _MM_HINT_NTA); }
  static V zero() { return _mm256_setzero_si256(); }
  static V broadcast(u32_t x) { return _mm256_set1_epi32((int)x); }

  static Tw pair(const N32_Pair& t) {
    const __m256i c = _mm256_set1_epi32((int)t.c);
    return {_mm256_set1_epi32((int)t.w), c, c};
  }
  static Tw vec(const N32_VecPair& t) { return vec(t.w, t.c); }
  static Tw vec(const N32_Vec& w, const N32_Vec& c) {
    const __m256i cv = load(c.l);
    return {load(w.l), cv, _mm256_srli_epi64(cv, 32)};
  }

  V add(V a, V b) const { return reduce(_mm256_add_epi32(a, b)); }
  V sub(V a, V b) const {
    const __m256i d = _mm256_sub_epi32(a, b);
    return _mm256_min_epu32(d, _mm256_add_epi32(d, p));
  }
  V reduce(V x) const { return _mm256_min_epu32(x, _mm256_sub_epi32(x, p)); }
  static V add_lazy(V a, V b) { return _mm256_add_epi32(a, b); }
  V sub_lazy(V a, V b) const { return _mm256_add_epi32(_mm256_sub_epi32(a, b), p); }

  // floor(x*c/2^32) per lane.
  static V mulhi(V x, V c, V c_odd) {
    const __m256i e = _mm256_srli_epi64(_mm256_mul_epu32(x, c), 32);
    const __m256i o = _mm256_mul_epu32(_mm256_srli_epi64(x, 32), c_odd);
    return _mm256_blend_epi32(e, o, 0xAA);
  }
  V mul_lazy(V x, const Tw& t) const {
    const __m256i q = mulhi(x, t.c, t.c_odd);
    return _mm256_add_epi32(_mm256_mullo_epi32(x, t.w), _mm256_mullo_epi32(q, neg_p));
  }
  V mul(V x, const Tw& t) const { return reduce(mul_lazy(x, t)); }
  V companion(V w) const {
    const __m256i e = _mm256_add_epi32(_mm256_mullo_epi32(w, rhi), mulhi(w, rlo, rlo));
    const __m256i r = _mm256_sub_epi32(_mm256_mullo_epi32(e, neg_p), p);
    // r >= 0 as a signed value: the estimate was one short
    return _mm256_sub_epi32(e, _mm256_cmpgt_epi32(r, _mm256_set1_epi32(-1)));
  }
  Tw own(V w) const {
    const __m256i c = companion(w);
    return {w, c, _mm256_srli_epi64(c, 32)};
  }
  V mul_values(V x, V y) const { return mul_lazy(x, own(y)); }

  // Span 4 exchanges the 128-bit halves of the pair, span 2 its 64-bit lane
  // pairs, span 1 its odd and even lanes; the exchanges leave the storage order.
  void vec8_forward(V& a, V& b, const N32_VecPair* lt) const {
    __m256i x = _mm256_permute2x128_si256(a, b, 0x20), y = _mm256_permute2x128_si256(a, b, 0x31);
    __m256i s = add(x, y);
    __m256i d = mul(sub_lazy(x, y), vec(lt[1]));
    x = _mm256_unpacklo_epi64(s, d);
    y = _mm256_unpackhi_epi64(s, d);
    s = add(x, y);
    d = mul(sub_lazy(x, y), vec(lt[0]));
    x = _mm256_blend_epi32(s, _mm256_slli_epi64(d, 32), 0xAA);
    y = _mm256_blend_epi32(_mm256_srli_epi64(s, 32), d, 0xAA);
    a = add(x, y);
    b = sub(x, y);
  }
  void vec8_inverse(V& a, V& b, const N32_VecPair* lt) const {
    __m256i u = reduce(a), t = reduce(b);
    __m256i e = _mm256_add_epi32(u, t), o = sub_lazy(u, t);
    __m256i x = _mm256_blend_epi32(e, _mm256_slli_epi64(o, 32), 0xAA);
    __m256i y = _mm256_blend_epi32(_mm256_srli_epi64(e, 32), o, 0xAA);
    u = reduce(x);
    t = mul(y, vec(lt[0]));
    e = _mm256_add_epi32(u, t);
    o = sub_lazy(u, t);
    x = _mm256_unpacklo_epi64(e, o);
    y = _mm256_unpackhi_epi64(e, o);
    u = reduce(x);
    t = mul(y, vec(lt[1]));
    e = _mm256_add_epi32(u, t);
    o = sub_lazy(u, t);
    a = _mm256_permute2x128_si256(e, o, 0x20);
    b = _mm256_permute2x128_si256(e, o, 0x31);
  }
};

TARNEX_ISA_END
}  // namespace kzp
