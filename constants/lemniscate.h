// The catalogue's "Lemniscate" constant, 5.2441151085842396209... (twice the
// lemniscate constant), from the lemniscatic arcsine
//   ArcSinlemn(x) = sum_{k>=0} (2k)! / (4^k (k!)^2) x^(4k+1) / (4k+1):
//   Gauss  8 ArcSinlemn(1/2) + 4 ArcSinlemn(7/23)
//   Sebah  8 ArcSinlemn(2/3) - 4 ArcSinlemn(7/137)
// For x = n/d the ratio of terms k and k - 1 is
//   r(k) / q(k) = n^4 (2k-1)(4k-3) / (d^4 (2k)(4k+1)),
// so ArcSinlemn(n/d) = (n/d)(1 + P/Q).
#pragma once
#include "constants/formula.h"
#include "series/p2b3.h"

namespace tarnex {

template <typename W>
class Series_ArcSinlemn : public BSS_P2B3_Type0<W> {
 public:
  Series_ArcSinlemn(u64_t n, u64_t d);
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
  u64_t n, d, n4, d4;
};

// out = 8 ArcSinlemn(first) +- 4 ArcSinlemn(second) to p words.
BigFloat<wtype>& Lemniscate_sum_B(BigFloat<wtype>& out, const RunContext& ctx, u64_t p,
                                  const Series_ArcSinlemn<wtype>& first, const Series_ArcSinlemn<wtype>& second,
                                  bool subtract);

class Lemniscate_B : public ConstantFormula_B {
 public:
  // Gauss's formula, or Sebah's.
  Lemniscate_B(bool sebah, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return sebah ? "Sebah" : "Gauss"; }
  std::string get_long_name() const override { return sebah ? "Sebah's formula" : "Gauss Formula"; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  bool sebah;
};

}  // namespace tarnex
