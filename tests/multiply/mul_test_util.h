// Shared by the multiplication framework tests: a naive product to check
// against, operand patterns, and a context over a lent work area.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/karatsuba.h"
#include "multiply/lookup_tables.h"
#include "multiply/mul_context.h"
#include "platform/types.h"

namespace multest {

using namespace kzp;

// Schoolbook product, out = a * b, na + nb words.
template <typename W>
std::vector<W> naive_mul(const std::vector<W>& a, const std::vector<W>& b) {
  constexpr int BITS = 8 * sizeof(W);
  std::vector<W> out(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); i++) {
    W carry = 0;
    for (size_t j = 0; j < b.size(); j++) {
      // Half-word pieces keep this independent of any wide multiply.
      u64_t lo_a = (u64_t)a[i], lo_b = (u64_t)b[j];
      W hi, lo;
      if constexpr (BITS == 32) {
        u64_t p = lo_a * lo_b;
        lo = (W)p;
        hi = (W)(p >> 32);
      } else {
        u64_t a0 = lo_a & 0xffffffffu, a1 = lo_a >> 32, b0 = lo_b & 0xffffffffu, b1 = lo_b >> 32;
        u64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        u64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
        lo = (W)((mid << 32) | (p00 & 0xffffffffu));
        hi = (W)(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32));
      }
      W s = out[i + j] + lo;
      hi += s < lo;
      W t = s + carry;
      hi += t < s;
      out[i + j] = t;
      carry = hi;
    }
    out[i + b.size()] = carry;
  }
  return out;
}

// a * b by the 32-bit Karatsuba kernels: fast enough under the emulator for
// products of tens of thousands of words.
inline std::vector<u32_t> karatsuba(const std::vector<u32_t>& a, const std::vector<u32_t>& b) {
  std::vector<u32_t> out(a.size() + b.size());
  const bool longer_a = a.size() >= b.size();
  const std::vector<u32_t>& x = longer_a ? a : b;
  const std::vector<u32_t>& y = longer_a ? b : a;
  std::vector<u32_t> scratch(kzp_kscratch_mul_unbalanced(x.size(), y.size()) + 2 * y.size() + 64);
  kzb_MULB_c32i_mul(x.data(), x.size(), y.data(), y.size(), out.data(), scratch.data());
  return out;
}

template <typename W>
std::vector<W> random_words(std::mt19937_64& rng, size_t n) {
  std::vector<W> v(n);
  for (auto& w : v) w = (W)rng();
  return v;
}

template <typename W>
std::vector<W> ones_words(size_t n) {
  return std::vector<W>(n, (W)~W(0));
}

// A context lending a 64-byte aligned work area of bytes bytes, with tables that
// claim to serve table_bits bits.
struct TestContext {
  LookupTables tables;
  std::vector<u64_t> area;
  MulContext ctx;
  explicit TestContext(upL_t bytes, u64_t table_bits = ~u64_t(0)) : area(bytes / 8 + 24, CANARY) {
    tables.size = table_bits;
    ctx.tables = &tables;
    ctx.tasks = 1;
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
  }
  // True while nothing past the lent scratch bytes was written.
  bool tail_intact() const {
    const char* end = static_cast<const char*>(ctx.scratch) + ctx.scratch_bytes;
    const char* stop = reinterpret_cast<const char*>(area.data() + area.size());
    for (const char* p = end; p < stop; p++)
      if ((u8_t)*p != 0xA5) return false;
    return true;
  }
  static constexpr u64_t CANARY = 0xA5A5A5A5A5A5A5A5ull;
};

}  // namespace multest
