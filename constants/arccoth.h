// ArcCoth(x) = sum_{k>=0} 1 / ((2k+1) x^(2k+1)) = (1 + P/Q) / x for an integer
// 2 <= x <= 2^32 - 1, with P, Q the sums of the terms k = 1 .. N
// (P(k) = 1, Q(k) = (2k+1) x^2, R(k) = 2k+1). It is a constant of its own and
// the building block of the Log(n) and Euler-Mascheroni formulas, which add
// multiples c ArcCoth(x) into a running sum.
#pragma once
#include "constants/formula.h"
#include "series/p2b3.h"

namespace tarnex {

template <typename W>
class Series_ArcCoth : public BSS_P2B3_Type0<W> {
 public:
  explicit Series_ArcCoth(u64_t x);
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
  u64_t x2;  // x^2
  double g;  // ln(x^2): nats per term
};

class ArcCoth_Taylor_B : public ConstantFormula_B {
 public:
  ArcCoth_Taylor_B(u64_t x, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return "Taylor"; }
  std::string get_long_name() const override { return "Taylor Series"; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  u64_t x;
};

// acc = acc + c ArcCoth(x) to n words, announced as "c ArcCoth( x ):". The
// accumulator keeps its buffer (capacity n + 2 words at least).
void ArcCoth_sum_B(const RunContext& ctx, u64_t n, BigFloat<wtype>& acc, u64_t x, s64_t c);

// The label of a term, "c ArcCoth( x )", logged and shown before it is summed.
void announce_arccoth_term(const RunContext& ctx, s64_t c, u64_t x);

}  // namespace tarnex
