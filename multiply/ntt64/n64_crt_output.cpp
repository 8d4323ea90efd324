/*
 * Converts each point's residues, one per prime, into a multi-word integer by the Chinese
 * remainder theorem, in portable scalar code. crt_point sums the residues against the basis in
 * 32-bit columns and estimates the quotient by the prime product in two digits through double
 * arithmetic. It then subtracts that quotient and carries the columns into f 64-bit limbs. crt_row
 * applies this to every point of a row and ORs the returned tops. The seven exported functions
 * dispatch f = 3 .. 9 through the kernel table's crt entries.
 */
#include "multiply/ntt64/n64_crt_output.h"
#include "multiply/ntt64/n64_kernels.h"
#include <cmath>
#include <cstring>

namespace kzp {

// Both asserts hold the offsets of product and digits relative to scale in the entry equal to
// their offsets in N64_CrtConstants, so the two layouts stay in step.
static_assert(offsetof(N64_TableEntry, product) - offsetof(N64_TableEntry, scale) ==
              offsetof(N64_CrtConstants, product));
static_assert(offsetof(N64_TableEntry, product_digits) - offsetof(N64_TableEntry, scale) ==
              offsetof(N64_CrtConstants, digits));

namespace {

const u64_t LOW = 0xffffffffu;

// memcpy reinterprets the bits without breaking aliasing rules; double_of does the reverse.
u64_t bits_of(double d) {
  u64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
double double_of(u64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
// v (0 <= v < 2^52) times 2^(e - 52), exactly: v in the mantissa of 2^e, less 2^e.
double unsigned_scaled(u64_t v, u64_t e_bits, double e) { return double_of(e_bits | v) - e; }
// A signed v (|v| < 2^51) the same way, offset by 2^51 and reduced by 1.5*2^e.
double signed_scaled(u64_t v, u64_t e_bits, double e15) { return double_of(e_bits | (v + ((u64_t)1 << 51))) - e15; }

const double P20 = 1048576.0, P52 = 4503599627370496.0, P84 = 19342813113834066795298816.0;

// One point of f primes, the columns accumulated as in the vector kernel.
template <u32_t F>
u64_t crt_point(const N64_CrtConstants* k, const u64_t* x, u64_t* limbs) {
  // There are 2F columns of 32-bit digits plus two more for the top carries; for F = 3 this gives
  // 8.
  constexpr u32_t N = 2 * F + 2;
  u64_t col[N] = {};
  const u64_t* basis = k->basis.get();
  // 1. X = sum x_r e_r
  for (u32_t r = 0; r < F; r++) {
    // Each 32x32 product of residue half u and basis half v fits in 64 bits. Its low half lands in
    // column u + v and its high half in u + v + 1; for example, u = 1 and v = 2 feed columns 3 and
    // 4.
    u64_t a[2] = {x[r] & LOW, x[r] >> 32};
    for (u32_t v = 0; v < 2 * F; v++) {
      u64_t d = (basis[r * F + v / 2] >> (32 * (v & 1))) & LOW;
      for (u32_t u = 0; u < 2; u++) {
        u64_t prod = a[u] * d;
        col[u + v] += prod & LOW;
        col[u + v + 1] += prod >> 32;
      }
    }
  }
  // 2. the high quotient digit, a multiple of 2^32
  double t1 = (unsigned_scaled(col[2 * F - 1], bits_of(P20), P20) + unsigned_scaled(col[2 * F], bits_of(P52), P52)) +
              unsigned_scaled(col[2 * F + 1], bits_of(P84), P84);
  // The fma adds the scaled sum to a large constant, so the rounded digit appears in the low 52
  // mantissa bits, which the mask keeps.
  u64_t q1 = bits_of(std::fma(t1, k->scale, P84)) & (((u64_t)1 << 52) - 1);
  // 3. subtract q1*2^32*P
  const u64_t* P = k->product.get();
  u64_t q[2] = {q1 & LOW, q1 >> 32};
  for (u32_t v = 0; v < 2 * F; v++) {
    u64_t pi = (P[v / 2] >> (32 * (v & 1))) & LOW;
    for (u32_t u = 0; u < 2; u++) {
      u64_t prod = q[u] * pi;
      // Column 2F + 1 is the last one, so the whole product is subtracted there instead of being
      // split into halves.
      if (u + v + 1 == 2 * F + 1) {
        col[2 * F + 1] -= prod;
      } else {
        col[u + v + 1] -= prod & LOW;
        col[u + v + 2] -= prod >> 32;
      }
    }
  }
  // 4. the low quotient digit, signed
  double t2 =
      (signed_scaled(col[2 * F + 1], bits_of(P84), 1.5 * P84) + signed_scaled(col[2 * F], bits_of(P52), 1.5 * P52)) +
      signed_scaled(col[2 * F - 1], bits_of(P20), 1.5 * P20);
  // The masked mantissa holds q0 offset by 2^51; subtracting that offset gives a signed q0 in
  // two's complement.
  u64_t q0 = (bits_of(std::fma(t2, k->scale, 1.5 * P52)) & (((u64_t)1 << 52) - 1)) - ((u64_t)1 << 51);
  // 5. subtract q0*P with signed digits, columns 0 .. 2f - 1 only
  s64_t delta[2];
  // This gives q0 = delta[0] + delta[1]*2^32 with a signed low digit. For example, q0 =
  // 0x180000000 gives delta[0] = -2^31 and delta[1] = 2.
  delta[0] = (s32_t)(u32_t)q0;
  delta[1] = ((s64_t)q0 - delta[0]) >> 32;
  for (u32_t u = 0; u < 2; u++)
    for (u32_t v = 0; v < 2 * F; v++) {
      // Contributions at or above column 2F are skipped, since only the low digits are adjusted
      // here.
      if (u + v >= 2 * F) continue;
      s64_t prod = delta[u] * (s64_t)(s32_t)(u32_t)k->digits[v];
      col[u + v] -= (u64_t)prod & LOW;
      if (u + v + 1 < 2 * F) col[u + v + 1] -= (u64_t)(prod >> 32);
    }
  // 6. normalise
  u64_t digit[2 * F];
  for (u32_t c = 0; c + 1 < 2 * F; c++) {
    // The arithmetic shift carries a negative column into the next one as a borrow.
    col[c + 1] += (u64_t)((s64_t)col[c] >> 32);
    digit[c] = col[c] & LOW;
  }
  digit[2 * F - 1] = col[2 * F - 1] & LOW;
  for (u32_t t = 0; t < F; t++) limbs[t] = digit[2 * t] | digit[2 * t + 1] << 32;
  u64_t top = limbs[F - 1];
  // A negative top limb is returned as its complement, so the OR over a row measures magnitude for
  // either sign.
  return (s64_t)top < 0 ? ~top : top;
}

template <u32_t F>
u64_t crt_row(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* residues, u64_t* out) {
  // Residues of prime r lie r * stride words apart. Limb t of point n is written at t * R + n, so
  // each limb forms a contiguous row.
  const u64_t R = e->row_points, stride = e->row_stride * 4;
  u64_t top = 0;
  for (u64_t n = 0; n < R; n++) {
    u64_t x[F], limbs[F];
    for (u32_t r = 0; r < F; r++) x[r] = residues[r * stride + n];
    top |= crt_point<F>(k, x, limbs);
    for (u32_t t = 0; t < F; t++) out[t * R + n] = limbs[t];
  }
  return top;
}

}  // namespace

// The table is indexed by f - 3, matching the crt[0] .. crt[6] calls below.
const N64_CrtKernel n64_crt_kernels_portable[7] = {crt_row<3>, crt_row<4>, crt_row<5>, crt_row<6>,
                                                   crt_row<7>, crt_row<8>, crt_row<9>};

u64_t NTT64_crt_f3(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  // The call goes through the active kernel table, not this portable table directly.
  return n64_kernels().crt[0](e, k, x, o);
}
u64_t NTT64_crt_f4(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[1](e, k, x, o);
}
u64_t NTT64_crt_f5(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[2](e, k, x, o);
}
u64_t NTT64_crt_f6(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[3](e, k, x, o);
}
u64_t NTT64_crt_f7(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[4](e, k, x, o);
}
u64_t NTT64_crt_f8(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[5](e, k, x, o);
}
u64_t NTT64_crt_f9(const N64_TableEntry* e, const N64_CrtConstants* k, const u64_t* x, u64_t* o) {
  return n64_kernels().crt[6](e, k, x, o);
}

}  // namespace kzp
