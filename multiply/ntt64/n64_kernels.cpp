#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_kernels_impl.h"
#include "multiply/ntt64/n64_row_kernels.h"
#include "multiply/ntt64/n64_vector_ops.h"
#include "platform/errors.h"

namespace kzp {

using namespace n64_impl;

namespace {

template <class Ops>
void any_leaf(u32_t radix, bool inverse, int kind, const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L, u64_t c) {
  u32_t a = radix == 8 ? 3 : 2;
  if (kind == 0) c = 0;
  if (!inverse) {
    if (kind == 0)
      leaf<Ops, false, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, false, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, false, LEAF_POINTS>(b, data, s, L, c, a);
  } else {
    if (kind == 0)
      leaf<Ops, true, LEAF_PLAIN>(b, data, s, L, c, a);
    else if (kind == 1)
      leaf<Ops, true, LEAF_OFFSET>(b, data, s, L, c, a);
    else
      leaf<Ops, true, LEAF_POINTS>(b, data, s, L, c, a);
  }
}

#if defined(TARNEX_X64)
#define N64_LEAF n64_leaf_avx2
#else
#define N64_LEAF n64_leaf_portable
#endif

}  // namespace

void n64_leaf_portable(u32_t radix, bool inverse, int kind, const N64_PrimeBlock* b, u64_t* data, u64_t s, u32_t L,
                       u64_t c) {
  any_leaf<N64_PortableOps>(radix, inverse, kind, b, data, s, L, c);
}

void NTT64_fwd_r4(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) { N64_LEAF(4, false, 0, b, d, s, L, 0); }
void NTT64_fwd_r4_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(4, false, 1, b, d, s, L, c);
}
void NTT64_fwd_r8(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) { N64_LEAF(8, false, 0, b, d, s, L, 0); }
void NTT64_fwd_r8_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(8, false, 1, b, d, s, L, c);
}
void NTT64_inv_r4(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) { N64_LEAF(4, true, 0, b, d, s, L, 0); }
void NTT64_inv_r4_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(4, true, 1, b, d, s, L, c);
}
void NTT64_inv_r8(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L) { N64_LEAF(8, true, 0, b, d, s, L, 0); }
void NTT64_inv_r8_tw(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(8, true, 1, b, d, s, L, c);
}
void NTT64_fwd_r4_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(4, false, 2, b, d, s, L, c);
}
void NTT64_fwd_r8_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(8, false, 2, b, d, s, L, c);
}
void NTT64_inv_r4_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(4, true, 2, b, d, s, L, c);
}
void NTT64_inv_r8_pt(const N64_PrimeBlock* b, u64_t* d, u64_t s, u32_t L, u64_t c) {
  N64_LEAF(8, true, 2, b, d, s, L, c);
}

void NTT64_fwd_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx) {
  if (a < 2) assertion_failure("Invalid Function Parameters:   ", "", "");
  if (a == 2 || a == 3) {
    if (idx == 0)
      (a == 2 ? NTT64_fwd_r4 : NTT64_fwd_r8)(b, rows, stride, L);
    else
      (a == 2 ? NTT64_fwd_r4_tw : NTT64_fwd_r8_tw)(b, rows, stride, L, idx);
    return;
  }
  u32_t h = a / 2, l = a - h;
  u64_t row = b->row_stride * 4;
  for (u64_t i = 0; i < ((u64_t)1 << l); i++)
    NTT64_fwd_radix_split(b, h, stride << l, rows + i * stride * row, L, idx + (i << (L - a)));
  for (u64_t j = 0; j < ((u64_t)1 << h); j++)
    NTT64_fwd_radix_split(b, l, stride, rows + (j << l) * stride * row, L - h, idx);
}

void NTT64_inv_radix_split(const N64_PrimeBlock* b, u32_t a, u64_t stride, u64_t* rows, u32_t L, u64_t idx) {
  if (a < 2) assertion_failure("Invalid Function Parameters:   ", "", "");
  if (a == 2 || a == 3) {
    if (idx == 0)
      (a == 2 ? NTT64_inv_r4 : NTT64_inv_r8)(b, rows, stride, L);
    else
      (a == 2 ? NTT64_inv_r4_tw : NTT64_inv_r8_tw)(b, rows, stride, L, idx);
    return;
  }
  u32_t h = a / 2, l = a - h;
  u64_t row = b->row_stride * 4;
  for (u64_t j = 0; j < ((u64_t)1 << h); j++)
    NTT64_inv_radix_split(b, l, stride, rows + (j << l) * stride * row, L - h, idx);
  for (u64_t i = 0; i < ((u64_t)1 << l); i++)
    NTT64_inv_radix_split(b, h, stride << l, rows + i * stride * row, L, idx + (i << (L - a)));
}

namespace {
template <class Ops, u32_t M>
constexpr N64_RowKernels row_set() {
  return {RowKernels<Ops, M>::forward, RowKernels<Ops, M>::square, RowKernels<Ops, M>::multiply};
}
const N64_RowKernels portable_rows[4] = {row_set<N64_PortableOps, 1>(), row_set<N64_PortableOps, 3>(),
                                         row_set<N64_PortableOps, 5>(), row_set<N64_PortableOps, 7>()};
}  // namespace

const N64_RowKernels* n64_row_kernels_portable(u32_t m) {
  return m == 1 || m == 3 || m == 5 || m == 7 ? &portable_rows[m / 2] : nullptr;
}

#if !defined(TARNEX_X64)
const N64_RowKernels* n64_row_kernels(u32_t m) { return n64_row_kernels_portable(m); }
#endif

}  // namespace kzp

namespace kzp {
void NTT64_row_fwd_m1(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { n64_row_kernels(1)->forward(b, w, o); }
void NTT64_row_fwd_m3(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { n64_row_kernels(3)->forward(b, w, o); }
void NTT64_row_fwd_m5(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { n64_row_kernels(5)->forward(b, w, o); }
void NTT64_row_fwd_m7(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { n64_row_kernels(7)->forward(b, w, o); }
void NTT64_row_sqr_m1(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { n64_row_kernels(1)->square(b, w, t); }
void NTT64_row_sqr_m3(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { n64_row_kernels(3)->square(b, w, t); }
void NTT64_row_sqr_m5(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { n64_row_kernels(5)->square(b, w, t); }
void NTT64_row_sqr_m7(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { n64_row_kernels(7)->square(b, w, t); }
void NTT64_row_mul_m1(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  n64_row_kernels(1)->multiply(b, w, x, y);
}
void NTT64_row_mul_m3(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  n64_row_kernels(3)->multiply(b, w, x, y);
}
void NTT64_row_mul_m5(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  n64_row_kernels(5)->multiply(b, w, x, y);
}
void NTT64_row_mul_m7(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  n64_row_kernels(7)->multiply(b, w, x, y);
}
}  // namespace kzp
