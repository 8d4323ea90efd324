/*
 * Carries out each point operation through one of two passes: fwd_pass forms p + q and p - q and
 * rotates each, while acc_pass rotates two inputs and forms their sum and difference. Every
 * power-of-two or root factor becomes a rotation shift in [0, 2N) bits. An added N negates because
 * 2^N = -1.
 */
#include "multiply/hnt/hnt_point.h"
#include <cstring>
#include "multiply/hnt/hnt_point_impl.h"

namespace kzp {

namespace {

// 64-bit limbs where the compiler has 128-bit accumulators, else 32-bit ones.
#if defined(__SIZEOF_INT128__)
using Limb = u64_t;
#else
using Limb = u32_t;
#endif

u64_t bits(u64_t n) { return 32 * n; }

// Copies all n + 1 words, top word included, so the point 2^N is kept.
void copy_point(const u32_t* x, u64_t n, u32_t* d) { std::memcpy(d, x, (n + 1) * sizeof(u32_t)); }

// x * 2^s modulo 2^N+1, 0 <= s < 2N.
void rotate(const u32_t* x, u64_t n, u64_t s, u32_t* d) {
  if (s == 0) {
    copy_point(x, n, d);
    return;
  }
  // With y null and no second output, acc_pass gives d = x * 2^s.
  hnt::acc_pass<Limb>(x, s, nullptr, 0, n, d, nullptr);
}

// x * 2^S * (2^(N/2) - 1) = x * 2^(S + N/2) - x * 2^S, 0 <= S < 2N.
void mul_sqrt2(const u32_t* x, u64_t n, u64_t S, u32_t* d) {
  const u64_t N2 = 2 * bits(n);
  // Only the difference output is written. The shift wraps modulo 2N: with n = 4, N = 128 and S =
  // 240, (240 + 64) % 256 = 48.
  hnt::acc_pass<Limb>(x, (S + bits(n) / 2) % N2, x, S, n, nullptr, d);
}

// 2^-s = 2^(2N - s) because 2^(2N) = 1; s = 0 stays 0 so shifts remain below 2N.
u64_t neg_shift(u64_t s, u64_t n) { return s == 0 ? 0 : 2 * bits(n) - s; }

}  // namespace

void HNT_rotate_sum_diff(const u32_t* p, const u32_t* q, u64_t n, u32_t* r1, u64_t s1, u32_t* r2, u64_t s2) {
  hnt::fwd_pass<Limb>(p, q, n, r1, s1, r2, s2);
}

void HNT_rotate_read(const u32_t* x, u64_t s1, const u32_t* y, u64_t s2, u64_t n, u32_t* r1, u32_t* r2) {
  hnt::acc_pass<Limb>(x, s1, y, s2, n, r1, r2);
}

void HNT_add_sub_to(u32_t* p, const u32_t* q, u64_t n, u32_t* d) { hnt::fwd_pass<Limb>(p, q, n, p, 0, d, 0); }
void HNT_add_sub(u32_t* p, u32_t* q, u64_t n) { hnt::fwd_pass<Limb>(p, q, n, p, 0, q, 0); }

void HNT_mul_pow2_words(const u32_t* x, u64_t n, u64_t z, u32_t* d) { rotate(x, n, 32 * z, d); }
// The extra N negates; with z < n the total shift stays below 2N.
void HNT_mul_pow2_words_neg(const u32_t* x, u64_t n, u64_t z, u32_t* d) { rotate(x, n, bits(n) + 32 * z, d); }
void HNT_mul_pow2_bits(const u32_t* x, u64_t n, u64_t s, u32_t* d) { rotate(x, n, s, d); }
void HNT_mul_pow2_bits_neg(const u32_t* x, u64_t n, u64_t s, u32_t* d) { rotate(x, n, bits(n) + s, d); }

void HNT_mul_sqrt2_words_q0(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, 32 * o, d); }
void HNT_mul_sqrt2_words_q1(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, bits(n) / 2 + 32 * o, d); }
void HNT_mul_sqrt2_words_q2(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, bits(n) + 32 * o, d); }
void HNT_mul_sqrt2_words_q3(const u32_t* x, u64_t n, u64_t o, u32_t* d) {
  mul_sqrt2(x, n, 3 * bits(n) / 2 + 32 * o, d);
}
void HNT_mul_sqrt2_bits_q0(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, o, d); }
void HNT_mul_sqrt2_bits_q1(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, bits(n) / 2 + o, d); }
void HNT_mul_sqrt2_bits_q2(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, bits(n) + o, d); }
void HNT_mul_sqrt2_bits_q3(const u32_t* x, u64_t n, u64_t o, u32_t* d) { mul_sqrt2(x, n, 3 * bits(n) / 2 + o, d); }

void HNT_mul_root(const u32_t* x, u64_t n, u64_t e, u32_t* d) {
  const u64_t N = bits(n);
  // w^2 = 2, so an even e is a shift by e/2 bits, e.g. e = 10 shifts by 5; e < 4N keeps e/2 below
  // 2N.
  if (e % 2 == 0) {
    rotate(x, n, e / 2, d);
    return;
  }
  // w^e = 2^h * w = 2^(h + N/4) * (2^(N/2) - 1), h = (e - 1)/2.
  mul_sqrt2(x, n, ((e - 1) / 2 + N / 4) % (2 * N), d);
}

void HNT_mul_root_inv(const u32_t* x, u64_t n, u64_t e, u32_t* d) {
  const u64_t N4 = 4 * bits(n);
  // w^-e = w^(4N - e); both e = 0 and e = 4N map to 0, keeping the exponent in [0, 4N).
  HNT_mul_root(x, n, e == 0 || e == N4 ? 0 : N4 - e, d);
}

void HNT_butterfly_fwd_words(u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r) {
  // The sum goes back over p, which its zero shift permits; r gets the difference rotated by 32z
  // bits.
  hnt::fwd_pass<Limb>(p, q, n, p, 0, r, 32 * z);
}
void HNT_butterfly_fwd_c32i(u32_t* p, const u32_t* q, u64_t n, u64_t s, u32_t* r) {
  hnt::fwd_pass<Limb>(p, q, n, p, 0, r, s);
}
void HNT_butterfly_inv_words(u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r) {
  // Dividing by 2^(32z) is a rotation by 2N - 32z; p may serve as both input and first output
  // because its shift is 0.
  hnt::acc_pass<Limb>(p, 0, q, neg_shift(32 * z, n), n, p, r);
}
void HNT_butterfly_inv_c32i(u32_t* p, const u32_t* q, u64_t n, u64_t s, u32_t* r) {
  hnt::acc_pass<Limb>(p, 0, q, neg_shift(s, n), n, p, r);
}
void HNT_butterfly_fwd_words_to(const u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* r, u32_t* v) {
  hnt::fwd_pass<Limb>(p, q, n, r, 0, v, 32 * z);
}
void HNT_butterfly_inv_words_to(const u32_t* p, const u32_t* q, u64_t n, u64_t z, u32_t* u, u32_t* v) {
  hnt::acc_pass<Limb>(p, 0, q, neg_shift(32 * z, n), n, u, v);
}

}  // namespace kzp
