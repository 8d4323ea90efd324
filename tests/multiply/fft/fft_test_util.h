// Helpers for the FFT tests: transforms with their own tables and buffers,
// whole products through forward and inverse, and a measure of how far the
// inverse values lie from the integers they round to.
#pragma once
#include <cmath>
#include <complex>
#include <random>
#include <vector>
#include "multiply/fft/convert.h"
#include "multiply/fft/fft_kernels.h"
#include "multiply/fft/fft_transform.h"
#include "platform/memory/guarded_block.h"

namespace ffttest {

using kzp::u32_t;
using kzp::u64_t;

// A transform of one shape with a stand-alone table.
struct Shape {
  kzp::FFT_Parameters params;
  kzp::OwnedBuffer table_block;
  kzp::FFT_Transform transform;

  explicit Shape(const kzp::FFT_Parameters& p)
      : params(p), table_block(p.make_table()), transform(p, (const kzp::FFT_TableHeader*)table_block.get()) {}
  u64_t points() const { return params.points; }
};

inline std::vector<u32_t> random_words(std::mt19937_64& rng, u64_t n) {
  std::vector<u32_t> v(n);
  for (auto& w : v) w = u32_t(rng());
  return v;
}

// Reusable transform buffers, so that long runs do not fault in fresh pages for
// every product.
struct Buffers {
  std::vector<double> TA, TB;
  std::vector<u32_t> P;
  void fit(u64_t N) {
    if (TA.size() < N) {
      TA.assign(N, 0.0);
      TB.assign(N, 0.0);
      P.assign(N, 0);
    }
  }
};

// Words [start, end) of A*B (or A^2 when b is null) through the transform.
inline std::vector<u32_t> fft_product(kzp::FFT_Transform& t, const std::vector<u32_t>& a, const std::vector<u32_t>* b,
                                      u64_t start, u64_t end, Buffers* buffers = nullptr) {
  Buffers local;
  Buffers& buf = buffers ? *buffers : local;
  buf.fit(t.params.points);
  std::vector<u32_t> out(end - start + 1, 0xdeadbeef);
  t.forward(buf.TA.data(), a.data(), a.size(), buf.P.data());
  if (b) {
    t.forward(buf.TB.data(), b->data(), b->size(), buf.P.data());
    t.inverse_fmul(buf.TA.data(), buf.TB.data(), out.data(), start, end, buf.P.data());
  } else {
    t.inverse_fsqr(buf.TA.data(), out.data(), start, end, buf.P.data());
  }
  // The word after the window must be untouched.
  if (out.back() != 0xdeadbeef) out.push_back(0);
  out.pop_back();
  return out;
}

// The square of a through the kernels one by one, with the largest distance of
// y*2/N from the nearest integer over the last inverse pass's values: the last
// radix-4 step and the weights are redone here in scalar arithmetic to see how
// close the rounding comes to going wrong.
// out_words: how many words of the result to pack (0: twice the operand's).
inline std::vector<u32_t> square_measured(kzp::FFT_Transform& t, const std::vector<u32_t>& a, double* worst,
                                          Buffers& buf, u64_t out_words = 0, u32_t* top = nullptr) {
  using C = std::complex<double>;
  const int m = t.params.m, k = t.params.k, b = t.params.b;
  const u64_t N = t.params.points, L = N / 8;
  buf.fit(N);
  double* TA = buf.TA.data();
  t.forward(TA, a.data(), a.size(), buf.P.data());
  const auto op = kzp::FFT_Pointwise::square;
  const auto* h = t.table;
  const kzp::u32_t t0 = kzp::u32_t(k - 3);
  if (m == 1) kzp::fft_kernels_avx2().inverse_cyclic(h->quarter[0], TA, nullptr, t0, op);
  if (m == 3) kzp::fft_kernels_avx2().inverse_radix3(h->quarter[0], h->quarter[1], TA, nullptr, t0, op);
  if (m == 5) kzp::fft_kernels_avx2().inverse_radix5(h->quarter[0], h->quarter[2], TA, nullptr, t0, op);
  const auto& desc = h->quartet[kzp::fft_radix_index(m)];
  const double* level = desc.levels[k + 1];
  const double s = desc.scale[k];
  const double pi = 3.14159265358979323846;
  const C z1 = std::polar(1.0, -pi / 8), z2 = std::polar(1.0, -pi / 4), z3 = std::polar(1.0, -3 * pi / 8);
  *worst = 0;
  for (u64_t e = 0; e < L; e++) {
    C tq[4];
    for (int q = 0; q < 4; q++) {
      const C u(TA[e * 8 + q], TA[e * 8 + 4 + q]);
      const double* w = level + (e / 4) * 32 + q * 8;
      tq[q] = u * std::conj(C(w[e % 4], w[4 + e % 4]));
    }
    const C A = tq[0] + tq[1], Bs = tq[2] + tq[3], Cd = tq[0] - tq[1], D = tq[2] - tq[3];
    const C I(0, 1);
    const C y[4] = {A + Bs, z1 * (Cd - I * D), z2 * (A - Bs), z3 * (Cd + I * D)};
    for (const C& v : y) {
      for (double x : {v.real() * s, v.imag() * s}) *worst = std::max(*worst, std::fabs(x - std::nearbyint(x)));
    }
  }
  const u32_t top_word = kzp::fft_kernels_avx2().finish_inverse(&desc, TA, buf.P.data(), m, k, b);
  if (top) *top = top_word;
  std::vector<u32_t> out(out_words ? out_words : 2 * a.size());
  kzp::h32v2_pack(b, buf.P.data(), N, out.data(), out.size());
  return out;
}

}  // namespace ffttest
