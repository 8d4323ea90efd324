// The vector operations of the kernels on AVX2: the same values as
// N64_PortableOps, four lanes per instruction.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include "multiply/ntt64/n64_lanes_avx2.h"

namespace kzp {

struct N64_Avx2Ops {
  using V = __m256i;
  struct Tw {
    __m256i w, w_sw, c, c_sw;
  };
  N64_Lanes k;
  const u64_t* pow64;
  const u64_t* pow64_c;
  explicit N64_Avx2Ops(const N64_PrimeBlock* b) : k(b->header), pow64(b->pow64), pow64_c(b->pow64_companion) {}

  static V load(const u64_t* a) { return _mm256_loadu_si256((const __m256i*)a); }
  static void store(u64_t* a, V v) { _mm256_storeu_si256((__m256i*)a, v); }
  static void stream(u64_t* a, V v) { _mm256_stream_si256((__m256i*)a, v); }
  static void fence() { _mm_sfence(); }
  static Tw make(__m256i w, __m256i c) { return {w, n64v_swap32(w), c, n64v_swap32(c)}; }
  static Tw pair(const N64_TwiddlePair& t) {
    return make(_mm256_set1_epi64x((long long)t.w), _mm256_set1_epi64x((long long)t.c));
  }
  static Tw group(const N64_TwiddleGroup& g) { return make(load(g.w), load(g.c)); }
  // A stored twiddle with its companion, their swapped forms stored beside them.
  static Tw shoup(const N64_ShoupTwiddle& t) {
    return {N64_Lanes::load(t.w), N64_Lanes::load(t.w_sw), N64_Lanes::load(t.c), N64_Lanes::load(t.c_sw)};
  }

  V add_mod(V a, V b) const { return n64v_add_mod(a, b, k); }
  V sub_mod(V a, V b) const { return n64v_sub_mod(a, b, k); }
  V reduce(V a) const { return n64v_reduce_lazy(a, k); }
  static V add(V a, V b) { return _mm256_add_epi64(a, b); }
  V sub_lazy(V a, V b) const { return _mm256_add_epi64(_mm256_sub_epi64(a, b), k.p); }
  V twmul(V t, const Tw& w) const { return n64v_twiddle_mul(t, w.w, w.w_sw, w.c, w.c_sw, k); }
  V mul(V t, const Tw& w) const { return reduce(twmul(t, w)); }
  Tw own(V x) const { return make(x, n64v_companion(x, k)); }

  // Running twiddles of the twiddle levels in the form the products by them take:
  // a*2^64 mod p, multiplied in by Montgomery products (no companion to compute).
  V run_enter(V a) const { return mul(a, make(N64_Lanes::load(pow64), N64_Lanes::load(pow64_c))); }
  V run_mul(V x, V r) const { return reduce(n64v_redc_mul(x, r, k)); }
  V run_leave(V r) const { return reduce(n64v_redc_mul(r, _mm256_set1_epi64x(1), k)); }

  // The 128-bit halves of the pair exchanged, so one vector holds (y0, y1) of both
  // groups and the other (y2, y3); then the lanes interleaved for the last level.
  void radix4_forward(V& a, V& b, const N64_TwiddleGroup& r4) const {
    V lo = _mm256_permute2x128_si256(a, b, 0x20), hi = _mm256_permute2x128_si256(a, b, 0x31);
    V s = add_mod(lo, hi);
    V d = mul(sub_lazy(lo, hi), group(r4));
    V e = _mm256_unpacklo_epi64(s, d), o = _mm256_unpackhi_epi64(s, d);
    a = add_mod(e, o);
    b = sub_mod(e, o);
  }
  void radix4_inverse(V& a, V& b, const N64_TwiddleGroup& ir4) const {
    V x = reduce(a), y = reduce(b);
    V s = _mm256_add_epi64(x, y), d = sub_lazy(x, y);
    V e = _mm256_unpacklo_epi64(s, d), o = _mm256_unpackhi_epi64(s, d);
    V v = mul(o, group(ir4)), u = reduce(e);
    V p = _mm256_add_epi64(u, v), q = sub_lazy(u, v);
    a = _mm256_permute2x128_si256(p, q, 0x20);
    b = _mm256_permute2x128_si256(p, q, 0x31);
  }
};

}  // namespace kzp
