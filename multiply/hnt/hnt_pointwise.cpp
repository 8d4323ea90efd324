#include "multiply/hnt/hnt_pointwise.h"
#include <algorithm>
#include <cstring>
#include "multiply/hnt/hnt_fft_product.h"
#include "multiply/karatsuba.h"

namespace kzp {

namespace {

// A := lo - hi of the 2n-word product T (2^N = -1), then normal form.
u32_t fold(u32_t* A, u64_t n, const u32_t* T) {
  s64_t borrow = 0;
  for (u64_t i = 0; i < n; i++) {
    const s64_t t = s64_t(T[i]) - T[n + i] + borrow;
    A[i] = u32_t(t);
    borrow = t >> 32;
  }
  if (borrow == 0) return 0;
  // Negative: the words hold the value + 2^N, one less than value + 2^N + 1.
  for (u64_t i = 0; i < n; i++)
    if (++A[i] != 0) return 0;
  return 1;  // all words were ones: the value is 2^N
}

// A := -B for a point B whose top word is 0.
void negate(u32_t* A, const u32_t* B, u64_t n) {
  s64_t borrow = 0;
  for (u64_t i = 0; i < n; i++) {
    const s64_t t = -s64_t(B[i]) + borrow;
    A[i] = u32_t(t);
    borrow = t >> 32;
  }
  A[n] = 0;
  if (borrow == 0) return;  // B was 0
  // 2^N - B held; -B = 2^N + 1 - B.
  for (u64_t i = 0; i < n; i++)
    if (++A[i] != 0) return;
  A[n] = 1;
}

void set_one(u32_t* A, u64_t n) {
  std::memset(A, 0, (n + 1) * sizeof(u32_t));
  A[0] = 1;
}

}  // namespace

u64_t HNT_karatsuba_bytes(u64_t n) {
  const u64_t sqr = 2 * n + kzp_kscratch_sum(upL_t(n), KZP_C32I_SQR_THRESHOLD);
  const u64_t mul = 2 * n + kzp_kscratch_sum(upL_t(n), KZP_C32I_MUL_THRESHOLD);
  return 4 * std::max(sqr, mul);
}

u32_t HNT_karatsuba_sqr_fold(u32_t* A, u64_t n, u32_t* T) {
  kzb_MULB_c32i_sqr(A, upL_t(n), T, T + 2 * n);
  return fold(A, n, T);
}

u32_t HNT_karatsuba_mul_fold(u32_t* A, const u32_t* B, u64_t n, u32_t* T) {
  kzb_MULB_c32i_elm(A, B, upL_t(n), T, T + 2 * n);
  return fold(A, n, T);
}

void HNT_Pointwise::setup(u64_t n_, const LookupTables* tables_, const HNT_Build& build) {
  n = n_;
  tables = tables_;
  if (n < HNT_FFT_POINT_WORDS) {
    mode = 0;
    karatsuba_bytes = HNT_karatsuba_bytes(n);
    return;
  }
  mode = 1;
  HNT_FftShape shape{};
  // Every length row of 24 words or more has an exact FFT length (the tables are
  // made so); none means a row outside them.
  if (!build.exact_fft(32 * n, &shape)) HNT_raise(-3);
  fft_m = shape.m;
  fft_k = shape.k;
  fft_b = shape.b;
}

u64_t HNT_Pointwise::scratch_bytes() const { return mode == 0 ? karatsuba_bytes : HNT_fft_scratch_bytes(*this); }

void HNT_pointwise_sqr(const HNT_Pointwise& pw, u32_t* point, void* scratch) {
  if (pw.mode == 0)
    point[pw.n] = HNT_karatsuba_sqr_fold(point, pw.n, (u32_t*)scratch);
  else
    point[pw.n] = HNT_fft_sqr(pw, point, scratch);
}

void HNT_pointwise_mul_general(const HNT_Pointwise& pw, u32_t* A, const u32_t* B, void* scratch) {
  if (pw.mode == 0)
    A[pw.n] = HNT_karatsuba_mul_fold(A, B, pw.n, (u32_t*)scratch);
  else
    A[pw.n] = HNT_fft_mul(pw, A, B, scratch);
}

void HNT_pointwise_sqr_any(const HNT_Pointwise& pw, u32_t* point, void* scratch) {
  if (point[pw.n] != 0)
    set_one(point, pw.n);
  else
    HNT_pointwise_sqr(pw, point, scratch);
}

void HNT_pointwise_mul(const HNT_Pointwise& pw, void* scratch, u32_t* A, const u32_t* B) {
  const u64_t n = pw.n;
  const bool a = A[n] != 0, b = B[n] != 0;
  if (!a && !b)
    HNT_pointwise_mul_general(pw, A, B, scratch);
  else if (!a)
    negate(A, A, n);  // A * -1
  else if (!b)
    negate(A, B, n);  // -1 * B
  else
    set_one(A, n);
}

}  // namespace kzp
