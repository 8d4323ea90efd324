// The portable operations of the BBP kernels: four lanes as plain arrays, the
// fused products formed exactly by Dekker's splitting. Exact under any
// arithmetic that rounds every operation to 53 bits: SSE2 in vesk, the x87
// unit at 53-bit precision in corvo (the program sets it at start-up). The
// rounded a*b + ROUND of mul_add_round may land one off the integer nearest
// a*b; the kernels only need an integer next to it.
#pragma once
#include <cstring>
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp::bbp_impl {
TARNEX_ISA_BEGIN

struct BBPPortableOps {
  struct D {
    double v[4];
  };
  struct I {
    u64_t v[4];
  };
  using Bit = u32_t;

  static D dset(double x) { return D{{x, x, x, x}}; }
  static D dset4(double a, double b, double c, double d) { return D{{a, b, c, d}}; }
  static I iset(u64_t x) { return I{{x, x, x, x}}; }
  static I iset4(u64_t a, u64_t b, u64_t c, u64_t d) { return I{{a, b, c, d}}; }
  static I iload(const s64_t* p) {
    I r;
    std::memcpy(r.v, p, 32);
    return r;
  }
  static void istore(s64_t* p, const I& x) { std::memcpy(p, x.v, 32); }
  static u64_t lane0(const I& x) { return x.v[0]; }

#define BBP_LANEWISE(name, expr)                                                                                       \
  static D name(const D& a, const D& b) {                                                                              \
    D r;                                                                                                               \
    for (int i = 0; i < 4; i++) r.v[i] = (expr);                                                                       \
    return r;                                                                                                          \
  }
  BBP_LANEWISE(add, a.v[i] + b.v[i])
  BBP_LANEWISE(sub, a.v[i] - b.v[i])
  BBP_LANEWISE(mul, a.v[i] * b.v[i])
  BBP_LANEWISE(div, a.v[i] / b.v[i])
#undef BBP_LANEWISE

  // The halves of a double of at most 53 bits, each of at most 26 bits, so
  // that products of halves are exact.
  static inline void split(double a, double& hi, double& lo) {
    double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
  }
  // a*b - p for p = a*b rounded: exactly the rounding error of the product.
  static inline double two_product_error(double a, double b, double p) {
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return al * bl - (((p - ah * bh) - al * bh) - ah * bl);
  }
  static D mul_add_round(const D& a, const D& b, const D& c) {
    D r;
    for (int i = 0; i < 4; i++) r.v[i] = a.v[i] * b.v[i] + c.v[i];
    return r;
  }
  static D product_error(const D& a, const D& b, const D& p) {
    D r;
    for (int i = 0; i < 4; i++) r.v[i] = two_product_error(a.v[i], b.v[i], p.v[i]);
    return r;
  }
  // a*b = P + E exactly. When c is near a*b, P - c is exact (both are close
  // integers, or both below 2^53), and so is (P - c) + E, whose true value
  // a*b - c is a double.
  static D mul_sub_exact(const D& a, const D& b, const D& c) {
    D r;
    for (int i = 0; i < 4; i++) {
      double p = a.v[i] * b.v[i];
      r.v[i] = (p - c.v[i]) + two_product_error(a.v[i], b.v[i], p);
    }
    return r;
  }
  static D neg_mul_add_exact(const D& a, const D& b, const D& c) {
    D r;
    for (int i = 0; i < 4; i++) {
      double p = a.v[i] * b.v[i];
      r.v[i] = (c.v[i] - p) - two_product_error(a.v[i], b.v[i], p);
    }
    return r;
  }

  static Bit bit_selector(u32_t bit) { return bit; }
  static D double_where_bit(const D& r, const I& e, Bit bit) {
    D out;
    for (int i = 0; i < 4; i++) out.v[i] = (e.v[i] >> bit) & 1 ? r.v[i] + r.v[i] : r.v[i];
    return out;
  }
  static I digit_bits(const D& v) {
    I r;
    for (int i = 0; i < 4; i++) {
      u64_t bits;
      std::memcpy(&bits, &v.v[i], 8);
      r.v[i] = bits - 0x4338000000000000ull;
    }
    return r;
  }
  static I iadd(const I& a, const I& b) {
    I r;
    for (int i = 0; i < 4; i++) r.v[i] = a.v[i] + b.v[i];
    return r;
  }
  // Bits 48..63 as a signed 16-bit number.
  static I carry16(const I& x) {
    I r;
    for (int i = 0; i < 4; i++) r.v[i] = ((x.v[i] >> 48) ^ 0x8000) - 0x8000;
    return r;
  }
  static I and48(const I& x) {
    I r;
    for (int i = 0; i < 4; i++) r.v[i] = x.v[i] & 0x0000FFFFFFFFFFFFull;
    return r;
  }
  static D keep_lanes(const D& x, int n) {
    D r;
    for (int i = 0; i < 4; i++) r.v[i] = i < n ? x.v[i] : 0.0;
    return r;
  }
};

TARNEX_ISA_END
}  // namespace kzp::bbp_impl
