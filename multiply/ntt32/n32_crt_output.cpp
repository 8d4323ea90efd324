#include "multiply/ntt32/n32_crt_output.h"
#include <cmath>
#include <cstring>
#include "multiply/ntt32/n32_kernels.h"

namespace kzp {

namespace {

u64_t bits_of(double d) {
  u64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}

const double P52 = 4503599627370496.0;  // 2^52
const double INV32 = 1.0 / 4294967296.0;

// One point: y[i] the residues. The same steps as the vector kernel, so the two
// agree word for word.
template <u32_t F>
u32_t crt_point(const N32_CrtConstants* k, const u32_t* y, u32_t* words) {
  const u32_t* E = k->crt_basis.get();
  const u32_t* P = k->product.get();
  // 1. Column sums: A_j = sum of the low halves of y_i*E_i[j] and the high halves
  // of y_i*E_i[j-1]; each below 2f*2^32.
  u64_t A[F + 1] = {};
  for (u32_t i = 0; i < F; i++)
    for (u32_t j = 0; j < F; j++) {
      const u64_t prod = (u64_t)y[i] * E[i * F + j];
      A[j] += (u32_t)prod;
      A[j + 1] += prod >> 32;
    }
  // 2. The quotient, rounded to nearest: t = A_f + A_(f-1)*2^-32 rounded once,
  // then K*t + 2^52 rounded once leaves q in the low mantissa bits.
  const double t = std::fma((double)A[F - 1], INV32, (double)A[F]);
  const u64_t q = bits_of(std::fma(k->crt_scale[0], t, P52)) - bits_of(P52);
  // 3. X = S - q*P in signed columns (q's two halves, the high one a column up).
  const u64_t q0 = q & 0xffffffffu, q1 = q >> 32;
  s64_t C[F];
  for (u32_t j = 0; j < F; j++) C[j] = (s64_t)A[j];
  for (u32_t j = 0; j < F; j++) {
    const u64_t a = q0 * P[j], b = q1 * P[j];
    C[j] -= (s64_t)(u32_t)a;
    if (j + 1 < F) C[j + 1] -= (s64_t)((a >> 32) + (u32_t)b);
    if (j + 2 < F) C[j + 2] -= (s64_t)(b >> 32);
  }
  // 4. Words with signed carries.
  s64_t carry = 0;
  for (u32_t j = 0; j < F; j++) {
    const s64_t s = C[j] + carry;
    words[j] = (u32_t)s;
    carry = s >> 32;
  }
  const s32_t top = (s32_t)words[F - 1];
  return (u32_t)(top ^ (top >> 31));
}

template <u32_t F>
u32_t crt_block(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out) {
  const u64_t c = e->row_points, pitch = e->row_pitch * 8;
  u32_t top = 0;
  for (u64_t n = 0; n < c; n++) {
    u32_t y[F], words[F];
    for (u32_t i = 0; i < F; i++) y[i] = residues[i * pitch + n];
    top |= crt_point<F>(k, y, words);
    for (u32_t j = 0; j < F; j++) out[j * c + n] = words[j];
  }
  return top;
}

}  // namespace

const N32_CrtKernel n32_crt_kernels_portable[7] = {crt_block<3>, crt_block<4>, crt_block<5>, crt_block<6>,
                                                   crt_block<7>, crt_block<8>, crt_block<9>};

u32_t NTT32_crt_f3(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[0](e, k, x, o);
}
u32_t NTT32_crt_f4(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[1](e, k, x, o);
}
u32_t NTT32_crt_f5(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[2](e, k, x, o);
}
u32_t NTT32_crt_f6(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[3](e, k, x, o);
}
u32_t NTT32_crt_f7(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[4](e, k, x, o);
}
u32_t NTT32_crt_f8(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[5](e, k, x, o);
}
u32_t NTT32_crt_f9(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* x, u32_t* o) {
  return n32_kernels().crt[6](e, k, x, o);
}

}  // namespace kzp
