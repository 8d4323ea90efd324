// Shared by the Karatsuba tests: the two kernel families behind one face, a
// runner that guards the output and the scratch with canaries, and operand
// patterns that stress the carries and the half comparisons.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "multiply/karatsuba.h"
#include "words/kernels.h"

namespace multest {

using namespace kzp;

struct Family32 {
  using W = u32_t;
  static constexpr const char* name = "c32i";
  static upL_t t_sqr() { return KZP_C32I_SQR_THRESHOLD; }
  static upL_t t_mul() { return KZP_C32I_MUL_THRESHOLD; }
  static void sqr(W* out, const W* a, upL_t n, W* s) { kzb_MULB_c32i_sqr(a, n, out, s); }
  static void elm(W* out, const W* a, const W* b, upL_t n, W* s) { kzb_MULB_c32i_elm(a, b, n, out, s); }
  static void mul(W* out, const W* a, upL_t na, const W* b, upL_t nb, W* s) { kzb_MULB_c32i_mul(a, na, b, nb, out, s); }
};

struct Family64 {
  using W = u64_t;
  static constexpr const char* name = "c64i";
  static upL_t t_sqr() { return (upL_t)kzp_c64i_sqr_threshold; }
  static upL_t t_mul() { return (upL_t)kzp_c64i_mul_threshold; }
  static void sqr(W* out, const W* a, upL_t n, W* s) { kzb_MULB_c64i_sqr(out, a, n, s); }
  static void elm(W* out, const W* a, const W* b, upL_t n, W* s) { kzb_MULB_c64i_elm(out, a, b, n, s); }
  static void mul(W* out, const W* a, upL_t na, const W* b, upL_t nb, W* s) { kzb_MULB_c64i_mul(out, a, na, b, nb, s); }
};

using Families = ::testing::Types<Family32, Family64>;

enum class Op { sqr, elm, mul };

// The scratch words each kernel is documented to need.
template <typename F>
upL_t scratch_words(Op op, upL_t na, upL_t nb) {
  switch (op) {
    case Op::sqr: return kzp_kscratch_sum(na, F::t_sqr());
    case Op::elm: return kzp_kscratch_sum(na, F::t_mul());
    default: {
      upL_t ns = std::min(na, nb);
      if (na == nb) return kzp_kscratch_sum(ns, F::t_mul());
      return ns < F::t_mul() ? 0 : 2 * ns + kzp_kscratch_sum(ns, F::t_mul());
    }
  }
}

template <typename W>
constexpr W canary(upL_t i) {
  return (W)(0xC3A5F00DDEADBEEFull ^ (i * 0x9E3779B97F4A7C15ull));
}

// Runs one kernel with exactly the documented scratch followed by canary
// words, the output between guard words and prefilled with junk, and checks
// that nothing outside the product and the scratch changed, operands
// included. Returns the product words.
template <typename F>
std::vector<typename F::W> run_kernel(Op op, const std::vector<typename F::W>& a, const std::vector<typename F::W>& b) {
  using W = typename F::W;
  const upL_t na = a.size(), nb = op == Op::sqr ? na : b.size();
  const upL_t len = na + nb;
  constexpr upL_t G = 8;
  std::vector<W> out(len + 2 * G), scratch(scratch_words<F>(op, na, nb) + G);
  const upL_t sw = scratch.size() - G;
  for (upL_t i = 0; i < out.size(); i++) out[i] = canary<W>(i + 1000);
  for (upL_t i = 0; i < scratch.size(); i++) scratch[i] = canary<W>(i);
  const std::vector<W> a0 = a, b0 = b;
  W* o = out.data() + G;
  switch (op) {
    case Op::sqr: F::sqr(o, a.data(), na, scratch.data()); break;
    case Op::elm: F::elm(o, a.data(), b.data(), na, scratch.data()); break;
    case Op::mul: F::mul(o, a.data(), na, b.data(), nb, scratch.data()); break;
  }
  bool guards = true;
  for (upL_t i = 0; i < G; i++) {
    guards &= out[i] == canary<W>(i + 1000);
    guards &= out[G + len + i] == canary<W>(G + len + i + 1000);
    guards &= scratch[sw + i] == canary<W>(sw + i);
  }
  EXPECT_TRUE(guards) << F::name << " op " << int(op) << " na " << na << " nb " << nb
                      << ": wrote outside the output or past the documented scratch (" << sw << " words)";
  EXPECT_TRUE(a == a0 && b == b0) << F::name << " changed an operand";
  return std::vector<W>(o, o + len);
}

// Operand patterns: 0 random, 1 all ones, 2 sparse (long carry and borrow
// runs), 3 equal halves (the difference of the halves is 0), 4 top word
// zero, the rest random.
template <typename W>
std::vector<W> operand(std::mt19937_64& rng, upL_t n, int pattern) {
  std::vector<W> v(n);
  for (upL_t i = 0; i < n; i++) {
    u64_t r = rng();
    switch (pattern) {
      case 1: v[i] = (W) ~(W)0; break;
      case 2: v[i] = r % 8 < 3 ? (W) ~(W)0 : r % 8 < 6 ? W(0) : (W)rng(); break;
      default: v[i] = (W)r; break;
    }
  }
  if (pattern == 3) {
    // odd n: the low half's top word is 0 and the rest equals the high half
    upL_t h = (n + 1) / 2, c = n / 2;
    for (upL_t i = 0; i < c; i++) v[h + i] = v[i];
    if (h > c) v[c] = 0;
  }
  if (pattern == 4 && n > 0) v[n - 1] = 0;
  return v;
}
constexpr int PATTERNS = 5;

}  // namespace multest
