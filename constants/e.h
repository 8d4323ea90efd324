// e from the Taylor series of the exponential, one of two ways:
//   exp(1)  = 2 + sum_{k=2..N} 1/k!            e = 2 + P/Q
//   exp(-1) = sum_{k=2..N} (-1)^k / k!          e = Q/P
// Both sum the terms as one fraction P/Q of the range [1, N) by the two-integer
// recursion and finish with one division.
#pragma once
#include "constants/formula.h"
#include "platform/console/status_line.h"
#include "series/two_term.h"

namespace tarnex {

template <typename W>
class Series_e_Taylor : public BSS_TwoTerm<W> {
 public:
  explicit Series_e_Taylor(bool alternating) : BSS_TwoTerm<W>(alternating, 10, 16) {}
  u64_t TermsForPrecision(u64_t words) const override;
  double SizeAtIndex(double x) const override;
  double CostAtIndex(double x) const override;
  double PrecisionOfRange(u64_t a, u64_t b) const override;
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t b) const override;

  // [a, b) into P and Q with X as temporary, n words of each buffer; the first
  // `depth` levels split here, one half after the other, so that the status
  // line shows where the sum stands; below them the parallel recursion runs.
  void B_BSR(const MulContext& ctx, StatusLine* status, ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& X, u64_t a,
             u64_t b, upL_t n, int depth) const;
  // Words of each of the three buffers and bytes of product scratch that B_BSR
  // needs for a sum of about w words.
  static void BSR_memory(u64_t& words, u64_t& bytes, u64_t w, int depth, upL_t tasks);
};

class e_Taylor_B : public ConstantFormula_B {
 public:
  e_Taylor_B(bool alternating, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return alternating ? "exp(-1)" : "exp(1)"; }
  std::string get_long_name() const override {
    return alternating ? "Taylor Series of exp(-1)" : "Taylor Series of exp(1)";
  }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  u8_t alternating;
};

// Over swap files: the sum split in swap where it does not fit, then one
// division.
class e_Taylor_S : public ConstantFormula_S {
 public:
  e_Taylor_S(bool alternating, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  std::string get_name() const override { return alternating ? "exp(-1)" : "exp(1)"; }
  std::string get_long_name() const override {
    return alternating ? "Taylor Series of exp(-1)" : "Taylor Series of exp(1)";
  }
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  u8_t alternating;
};

}  // namespace tarnex
