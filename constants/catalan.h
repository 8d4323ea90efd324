// Catalan's constant G = 0.915965594177219015054603514932384110774...
//   Lupas   G = 1/64 sum_{k>=1} (-1)^(k-1) 256^k (40k^2 - 24k + 3) (2k)!^3 (k!)^2
//                 / (k^3 (2k-1) ((4k)!)^2),  summed as (P + 19 Q) / (18 Q)
//   Huvent  G = 1/384 sum_{a>=0} (-1)^(a+1) 64^(-a) T(a), a base-64 series of
//           independent terms (T(a) a sum of nine reciprocal squares), summed
//           from a = 1 as P / Q and finished as
//           (469137217 Q + 1334025 P) / (512265600 Q).
#pragma once
#include "constants/formula.h"
#include "series/bbp.h"
#include "series/p2b3.h"

namespace tarnex {

template <typename W>
class Series_Catalan_Lupas : public BSS_P2B3_Type0<W> {
 public:
  Series_Catalan_Lupas();
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
  void reduce_halves(ExactFloat<W>& R1, ExactFloat<W>& Q2, u64_t a, u64_t m, u64_t b) const override;
};

template <typename W>
class Series_Catalan_Huvent : public BSS_P2B2_BBP<W> {
 public:
  Series_Catalan_Huvent();
  void BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>& T, u64_t a, u64_t b) const override;
};

class Catalan_Lupas_B : public ConstantFormula_B {
 public:
  Catalan_Lupas_B(const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return "Lupas"; }
  std::string get_long_name() const override { return "Lupas Formula"; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
};

class Catalan_Huvent_B : public ConstantFormula_B {
 public:
  Catalan_Huvent_B(const DigitCounts& counts, u64_t tasks);
  std::string get_name() const override { return "Huvent"; }
  std::string get_long_name() const override { return "Huvent's Formula"; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
};

// Huvent's series over swap files: the series, then one division.
class Catalan_Huvent_S : public ConstantFormula_S {
 public:
  Catalan_Huvent_S(const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  std::string get_name() const override { return "Huvent"; }
  std::string get_long_name() const override { return "Huvent's Formula"; }
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
};

}  // namespace tarnex
