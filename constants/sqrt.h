// The square root of an integer n and the golden ratio by one Newton inverse
// square root of a single word:
//   sqrt(n) = n * (1 / sqrt(n))
//   phi = (1 + sqrt 5) / 2 = 5 * (1 / sqrt 5) / 2 + 1/2
#pragma once
#include "constants/formula.h"

namespace tarnex {

class Sqrt_B : public ConstantFormula_B {
 public:
  // n is never a perfect square (the descriptor refuses those).
  Sqrt_B(u64_t n, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return "Newton"; }
  std::string get_long_name() const override { return "Newton's Method"; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  u64_t n;

 protected:
  // out = 1/sqrt(x) * x to the precision, in the step "InvSqrt".
  void scaled_invsqrt(BigFloat<wtype>& out, const RunContext& ctx, wtype x) const;
};

class GoldenRatio_B : public Sqrt_B {
 public:
  GoldenRatio_B(const DigitCounts& counts, u64_t tasks) : Sqrt_B(0, counts, tasks) {}
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
};

}  // namespace tarnex
