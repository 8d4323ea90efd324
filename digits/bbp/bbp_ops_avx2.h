// The BBP kernels' operations on AVX2, FMA and LZCNT: the same values as
// BBPPortableOps, the fused products from the processor. Included by _avx2
// files only.
#pragma once
#include <immintrin.h>
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp::bbp_impl {
// The selected exponent bit is moved into the sign bit, which blendv reads. iload and istore use
// aligned moves, so a limb pointer must be 32-byte aligned.
TARNEX_ISA_BEGIN

struct BBPAvx2Ops {
  using D = __m256d;
  using I = __m256i;
  using Bit = __m128i;

  static D dset(double x) { return _mm256_set1_pd(x); }
  static D dset4(double a, double b, double c, double d) { return _mm256_setr_pd(a, b, c, d); }
  static I iset(u64_t x) { return _mm256_set1_epi64x((long long)x); }
  static I iset4(u64_t a, u64_t b, u64_t c, u64_t d) {
    return _mm256_setr_epi64x((long long)a, (long long)b, (long long)c, (long long)d);
  }
  static I iload(const s64_t* p) { return _mm256_load_si256((const __m256i*)p); }
  static void istore(s64_t* p, I x) { _mm256_store_si256((__m256i*)p, x); }
  // Reads lane 0 from the low 64 bits of the lower 128-bit half.
  static u64_t lane0(I x) { return (u64_t)_mm_cvtsi128_si64(_mm256_castsi256_si128(x)); }

  static D add(D a, D b) { return _mm256_add_pd(a, b); }
  static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D div(D a, D b) { return _mm256_div_pd(a, b); }
  // FMA rounds a*b + ROUND only once, so the low mantissa bits hold the integer nearest a*b. The
  // portable form rounds twice.
  static D mul_add_round(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }
  // The rounding error of a product is itself a double, so this single-rounding fmsub gives a*b -
  // p exactly.
  static D product_error(D a, D b, D p) { return _mm256_fmsub_pd(a, b, p); }
  static D mul_sub_exact(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }
  static D neg_mul_add_exact(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }

  // The selected exponent bit moved into the sign bit, which blendv reads.
  static Bit bit_selector(u32_t bit) { return _mm_cvtsi32_si128((int)(63 - bit)); }
  static D double_where_bit(D r, I e, Bit bit) {
    return _mm256_blendv_pd(r, _mm256_add_pd(r, r), _mm256_castsi256_pd(_mm256_sll_epi64(e, bit)));
  }
  static I digit_bits(D v) {
    // v = ROUND + k keeps the exponent of ROUND, so the bit patterns differ by k, negative k
    // included. For example, ROUND - 5 gives -5 in two's complement.
    return _mm256_sub_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(0x4338000000000000ll));
  }
  static I iadd(I a, I b) { return _mm256_add_epi64(a, b); }
  static I carry16(I x) {
    const I sign = _mm256_set1_epi64x(0x8000);
    // The logical shift leaves 0..65535; the xor and subtract sign-extend it. A top of all ones
    // becomes 0x7FFF - 0x8000 = -1.
    return _mm256_sub_epi64(_mm256_xor_si256(_mm256_srli_epi64(x, 48), sign), sign);
  }
  static I and48(I x) { return _mm256_and_si256(x, _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll)); }
  static D keep_lanes(D x, int n) {
    // A lane compares all ones where n > its index, so n = 1 keeps lane 0 and zeroes lanes 1..3.
    const I keep = _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_and_pd(x, _mm256_castsi256_pd(keep));
  }
};

TARNEX_ISA_END
}  // namespace kzp::bbp_impl
