// Pi by the Chudnovsky or Ramanujan series, summed by binary splitting and
// finished by one division, one inverse square root and one product:
//   Chudnovsky  pi = 4270934400 Q / (13591409 Q - P) * 1 / sqrt(10005)
//   Ramanujan   pi = 9801 Q / (1103 Q + P) * 1 / sqrt(8)
// with P, Q the sums of the series' terms 1 .. N. A PiFormula record holds
// what tells the formulas apart; the reduced-memory records plan smaller
// blocks and form the final product by the half-length residue route.
#pragma once
#include "constants/formula.h"
#include "series/p2b3.h"

namespace tarnex {

template <typename W>
class Series_Pi_Chudnovsky : public BSS_P2B3_Type0<W> {
 public:
  Series_Pi_Chudnovsky();
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
};

template <typename W>
class Series_Pi_Ramanujan : public BSS_P2B3_Type0<W> {
 public:
  Series_Pi_Ramanujan();
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override;
};

struct PiFormula {
  const BSS_P2B3_Type0<wtype>* series;
  u8_t alternating;
  u64_t A;           // the constant term of the sum
  u64_t multiplier;  // numerator constant of the quotient
  u64_t s;           // the result is multiplied by 1 / sqrt(s)
  u8_t reduced_memory;
};

// The four records, built at start-up: algorithm indices 0 to 3.
const PiFormula& Pi_Chudnovsky_formula();
const PiFormula& Pi_Ramanujan_formula();
const PiFormula& Pi_Chudnovsky_reduced_formula();
const PiFormula& Pi_Ramanujan_reduced_formula();

class Pi_Series_B : public ConstantFormula_B {
 public:
  Pi_Series_B(const PiFormula& formula, const DigitCounts& counts, u64_t tasks);
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;
  const PiFormula* formula;
};

class Pi_Chudnovsky_B : public Pi_Series_B {
 public:
  using Pi_Series_B::Pi_Series_B;
  std::string get_name() const override { return "Chudnovsky"; }
  std::string get_long_name() const override;
};

class Pi_Ramanujan_B : public Pi_Series_B {
 public:
  using Pi_Series_B::Pi_Series_B;
  std::string get_name() const override { return "Ramanujan"; }
  std::string get_long_name() const override;
};

// Swap mode: the same formula over swap files, one checkpoint step each for
// the series, the division, the inverse square root and the final product.
class Pi_Series_S : public ConstantFormula_S {
 public:
  Pi_Series_S(const PiFormula& formula, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  std::string get_name() const override;
  std::string get_long_name() const override;
  const PiFormula* formula;
  // The series of 64-bit words that swap mode sums.
  const BSS_P2B3_Type0<u64_t>* series;
};

}  // namespace tarnex
