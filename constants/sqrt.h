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

// Swap mode: the same steps over swap files. There is no checkpoint frame: the
// whole computation is one Newton iteration, redone after a restart.
class Sqrt_S : public ConstantFormula_S {
 public:
  Sqrt_S(u64_t n, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  std::string get_name() const override { return "Newton"; }
  std::string get_long_name() const override { return "Newton's Method"; }
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  u64_t n;

 protected:
  // 1/sqrt(x) * x to the precision, in "kqr_invsqrt.sf".
  kzp::SwapFloatO scaled_invsqrt(const kzp::SwapRunContext& ctx, u64_t x) const;
};

class GoldenRatio_S : public Sqrt_S {
 public:
  GoldenRatio_S(const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io)
      : Sqrt_S(0, counts, tasks, budget, min_io) {}
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
};

}  // namespace tarnex
