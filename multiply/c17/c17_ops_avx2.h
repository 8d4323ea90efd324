// The AVX2 lane operations of the 48-bit NTT kernels, over the lane library.
#pragma once
#if !defined(TARNEX_AVX2_FILE)
#error "vector code: only kernel files (_avx2) include this header"
#endif
#include "multiply/c17/c17_lanes_avx2.h"

namespace kzp {
TARNEX_ISA_BEGIN

struct C17_Avx2Ops {
  using V = C17V;
  using F = C17_Factor;
  struct K {
    C17_Lanes lanes;
    C17_CompanionLanes comp;
  };

  static K constants(const C17_PrimeConstants& pc) { return {C17_Lanes(pc), C17_CompanionLanes(pc)}; }
  static V load(const u64_t* p) { return c17v_load(p); }
  static void store(u64_t* p, V v) { c17v_store(p, v); }
  static V set1(u64_t x) { return c17v_set1(x); }
  static V add(V a, V b) { return c17v_add(a, b); }
  static V sub(V a, V b) { return c17v_sub(a, b); }
  static V halves_lo(V a, V b) { return _mm256_permute2x128_si256(a, b, 0x20); }
  static V halves_hi(V a, V b) { return _mm256_permute2x128_si256(a, b, 0x31); }
  static V unpack_lo(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V unpack_hi(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  static F factor(const C17_VectorPair& p) { return c17v_factor(p); }
  static F factor_of(V w, const K& k) { return c17v_factor_of(w, k.lanes, k.comp); }
  static void store_factor(C17_VectorPair* out, const F& f) {
    c17v_store(out->w, f.w);
    // The companion back from its double (an integer below 2^52).
    const C17D d = _mm256_add_pd(f.wc, c17v_dset1(C17V_TWO52));
    c17v_store(out->c, _mm256_and_si256(c17v_asi(d), c17v_set1(C17_MASK52)));
  }
  static V mulmod(V x, const F& f, const K& k) { return C17_mulmod_fixed(x, f, k.lanes); }
  // Lazy a times lazy b: b reduced to within p/2 is a factor as it stands.
  static V mul_lazy(V a, V b, const K& k) {
    const C17_Factor f{b, _mm256_setzero_pd(), c17v_lane_to_double(C17_reduce(b, k.lanes))};
    return C17_mulmod_fixed(a, f, k.lanes);
  }
  // Lazy a times canonical b: below p, b is a factor as it stands.
  static V mul_canonical(V a, V b, const K& k) {
    const C17_Factor f{b, _mm256_setzero_pd(), c17v_to_double_clean(b)};
    return C17_mulmod_fixed(a, f, k.lanes);
  }
  // A running twiddle: a residue in (-p, p) kept as a double, so that the
  // chain of its products never leaves the double unit.
  using T = C17D;
  static T twiddle(V canonical) { return c17v_to_double_clean(canonical); }
  static V mul_twiddle(V x, T m, const K& k) {
    return c17v_double_to_lane(c17v_mulmod_pd(c17v_lane_to_double(x), m, k.lanes));
  }
  static T advance_twiddle(T m, const F& step, const K& k) { return c17v_mulmod_pd(m, step.wd, k.lanes); }
  static V twiddle_canonical(T m, const K& k) { return C17_canonical(c17v_double_to_lane(m), k.lanes); }
  static V reduce(V x, const K& k) { return C17_reduce(x, k.lanes); }
  // A reduced lane to canonical.
  static V normalize(V x, const K& k) { return C17_canonical(x, k.lanes); }
  // A lazy lane to canonical.
  static V canonical(V x, const K& k) { return C17_reduce_canonical(x, k.lanes); }
  static V horner(V acc, V field, const F& T, const K& k) { return C17_horner48(acc, field, T, k.lanes); }
  static void pack16(void* dst, V a, V b, V c, V d) {
    V A, B, C;
    c17v_pack(a, b, c, d, A, B, C);
    C17V* o = (C17V*)dst;
    c17v_store(o, A), c17v_store(o + 1, B), c17v_store(o + 2, C);
  }
  static void unpack16(const void* src, V& a, V& b, V& c, V& d) {
    const C17V* s = (const C17V*)src;
    c17v_unpack(c17v_load(s), c17v_load(s + 1), c17v_load(s + 2), a, b, c, d);
  }
  static void pack16_stream(void* dst, V a, V b, V c, V d) {
    V A, B, C;
    c17v_pack(a, b, c, d, A, B, C);
    C17V* o = (C17V*)dst;
    c17v_stream(o, A), c17v_stream(o + 1, B), c17v_stream(o + 2, C);
  }
  static void unpack16_stream(const void* src, V& a, V& b, V& c, V& d) {
    const C17V* s = (const C17V*)src;
    c17v_unpack(c17v_load_stream(s), c17v_load_stream(s + 1), c17v_load_stream(s + 2), a, b, c, d);
  }
  static void fence() { _mm_sfence(); }
  static void prefetch_once(const void* p) { _mm_prefetch((const char*)p, _MM_HINT_NTA); }
  static void prefetch_all(const void* p) { _mm_prefetch((const char*)p, _MM_HINT_T0); }
  static void to_stream(u32_t L, const V* x, V* s) { c17v_to_stream(L, x, s); }
  static void from_stream(u32_t L, const V* s, V* x) { c17v_from_stream(L, s, x); }
  // The Horner sums of the input stage are sign-extended lanes like any other.
  static V canonical_nonneg(V y, const K& k) { return C17_reduce_canonical(y, k.lanes); }
};

TARNEX_ISA_END
}  // namespace kzp
