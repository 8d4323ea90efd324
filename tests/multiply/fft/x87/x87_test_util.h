// Shared by the x87 FFT tests: tables for one shape, the slot orders, the
// spectrum by its definition, and reference products on 32-bit words.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "multiply/fft/x87/x87_parameters.h"
#include "multiply/fft/x87/x87_twiddles.h"
#include "multiply/karatsuba.h"
#include "platform/types.h"
#include "tests/multiply/mul_test_util.h"

namespace x87test {

using namespace kzp;
using namespace kzp::x87;

// Under the emulator of the 32-bit program every x87 operation is far slower.
constexpr bool SMALL = sizeof(void*) == 4;

// A twiddle table for one size type, deep enough for it alone.
struct Table {
  OwnedBuffer block;
  explicit Table(u32_t size_type) : block(FFT_Parameters(size_type, 0).make_table()) {}
  const FFT_TwiddleSet& set() const { return *FFT_table_of(block); }
};

constexpr u32_t size_type_of(u32_t m, u32_t k) { return m == 1 ? 4 * k : m == 3 ? 4 * k + 6 : 4 * k + 9; }

// Cyclic and negacyclic orders of M slots (slot -> index), from their
// recursive definition.
inline std::vector<u32_t> slot_order(u32_t M, bool negacyclic) {
  if (M == 1) return {0};
  const std::vector<u32_t> c = slot_order(M / 2, false), n = slot_order(M / 2, true);
  std::vector<u32_t> out;
  for (u32_t x : c) out.push_back(2 * x);
  if (negacyclic) {
    for (u32_t x : c) out.push_back((2 * x + M - 1) % M);
  } else {
    for (u32_t x : n) out.push_back(2 * x + 1);
  }
  return out;
}

// The index f of Z_f in each slot of a forward-transformed buffer of m*2^k
// points.
inline std::vector<u32_t> spectrum_order(u32_t m, u32_t k) {
  const u32_t N = m << (k - 1), H = N / 2, S = u32_t(1) << (k - 2);
  std::vector<u32_t> f(N);
  if (m == 1) {
    const std::vector<u32_t> c = slot_order(H, false), n = slot_order(H, true);
    for (u32_t s = 0; s < H; s++) {
      f[s] = 2 * c[s];
      f[H + s] = 2 * n[s] + 1;
    }
    return f;
  }
  const std::vector<u32_t> c = slot_order(S, false);
  const int o3[] = {0, 1, -1}, o5[] = {0, 1, 2, -2, -1};
  for (u32_t u = 0; u < m; u++) {
    for (u32_t r = 0; r < S; r++) {
      const int o = m == 3 ? o3[u] : o5[u];
      const u32_t i = u32_t((int(m * c[r]) + o + int(H)) % int(H));
      f[u * S + r] = 2 * i;
      f[H + u * S + r] = 2 * i + 1;
    }
  }
  return f;
}

using cld = std::complex<long double>;

// Z_f = sum over n < N of (p_n + i p_(n+N)) e^(i*pi*n/P) e^(2*pi*i*n*f/N), in
// long double.
inline std::vector<cld> spectrum(const std::vector<u32_t>& p) {
  const size_t P = p.size(), N = P / 2;
  const long double pi = 3.14159265358979323846264338327950288L;
  std::vector<cld> root(2 * P);
  for (size_t j = 0; j < 2 * P; j++) root[j] = std::polar(1.0L, pi * j / P);  // e^(i*pi*j/P)
  std::vector<cld> Z(N);
  for (size_t f = 0; f < N; f++) {
    cld sum = 0;
    for (size_t n = 0; n < N; n++) {
      // e^(i*pi*n/P) e^(2*pi*i*n*f/N) = e^(i*pi*n*(4f + 1)/P)
      sum += cld((long double)p[n], (long double)p[n + N]) * root[(n * (4 * f + 1)) % (2 * P)];
    }
    Z[f] = sum;
  }
  return Z;
}

inline std::vector<u32_t> random_points(std::mt19937_64& rng, size_t count, u32_t b) {
  std::vector<u32_t> p(count);
  for (u32_t& x : p) x = u32_t(rng()) & ((u32_t(1) << b) - 1);
  return p;
}

inline std::vector<u32_t> random_words(std::mt19937_64& rng, size_t n) {
  std::vector<u32_t> w(n);
  for (u32_t& x : w) x = u32_t(rng());
  return w;
}

using multest::karatsuba;

// The 2n-word x modulo 2^(32n) + 1: n words and the top word (low - high, plus
// 2^(32n) + 1 when that is negative).
inline std::vector<u32_t> fold(const std::vector<u32_t>& x, size_t n, u32_t& top) {
  std::vector<u32_t> r(n);
  u64_t borrow = 0;
  for (size_t i = 0; i < n; i++) {
    const u64_t d = u64_t(x[i]) - x[n + i] - borrow;
    r[i] = u32_t(d);
    borrow = (d >> 32) & 1;
  }
  top = 0;
  if (borrow) {
    size_t i = 0;
    while (i < n && ++r[i] == 0) i++;
    if (i == n) top = 1;
  }
  return r;
}

}  // namespace x87test
