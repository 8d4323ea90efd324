// Zeta(3) by the two Amdeberhan-Zeilberger series (alternating, P, Q, R):
//   short  Zeta(3) = 1/64 sum (-1)^k (205k^2 + 250k + 77) (k!)^10 / ((2k+1)!)^5
//   long   Zeta(3) = 1/24 sum (-1)^k (126392k^5 + ... + 12463) ((2k+1)!)^3
//                    ((2k)!)^3 (k!)^3 / ((3k+2)! ((4k+3)!)^3)
// The k = 0 term enters the evaluation as a / b: (a Q - P) / (b Q).
#pragma once
#include "constants/formula.h"
#include "series/p2b3.h"

namespace tarnex {

template <typename W>
class Series_Zeta3 : public BSS_P2B3_Type0<W> {
 public:
  explicit Series_Zeta3(bool long_series);
  // The growth law evaluated one term further: the series' terms start at 1.
  double SizeAtIndex(double x) const override;
  double CostAtIndex(double x) const override;
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
  bool long_series;
};

class Zeta3_AZ_B : public ConstantFormula_B {
 public:
  Zeta3_AZ_B(bool long_series, const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return long_series ? "AZ (long)" : "AZ (short)"; }
  std::string get_long_name() const override {
    return long_series ? "Amdeberhan-Zeilberger (long)" : "Amdeberhan-Zeilberger (short)";
  }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  bool long_series;
};

}  // namespace tarnex
