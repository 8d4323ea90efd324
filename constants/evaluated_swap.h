// The swap form of the formulas that are one series evaluated as
// c (P + a Q) / (b Q): ArcCoth(n), Zeta(3) and Catalan's constant by Lupas'
// series. Names and digit files are those of the in-memory formulas.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "constants/formula.h"
#include "series/p2b3.h"

namespace tarnex {

class EvaluatedSeries_S : public ConstantFormula_S {
 public:
  EvaluatedSeries_S(std::unique_ptr<BSS_P2B3_Type0<u64_t>> series, u64_t a, u64_t b, s64_t c, std::string name,
                    std::string long_name, const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  std::string get_name() const override { return name; }
  std::string get_long_name() const override { return long_name; }

  std::unique_ptr<BSS_P2B3_Type0<u64_t>> series;
  u64_t a, b;
  s64_t c;
  std::string name, long_name;
};

// The swap form of the formulas that are a sum of such evaluated series:
// Log(n) (ArcCoth terms) and the lemniscate constant (ArcSinlemn terms).
// The frame (its label given) has one step a term: at step i >= 1 the sum of
// the terms before i is saved as "T".
class SeriesSum_S : public ConstantFormula_S {
 public:
  struct Term {
    std::unique_ptr<BSS_P2B3_Type0<u64_t>> series;
    u64_t b;
    s64_t c;
    std::string text;  // the console and log line of the term
  };
  SeriesSum_S(const char* frame_label, std::vector<Term> terms, std::string name, std::string long_name,
              const DigitCounts& counts, u64_t tasks, u64_t budget, u64_t min_io);
  kzp::SwapFloatO compute(const kzp::SwapRunContext& ctx) override;
  std::string get_name() const override { return name; }
  std::string get_long_name() const override { return long_name; }

  const char* frame_label;
  std::vector<Term> terms;
  std::string name, long_name;
};

// sum + term to p words under the label "Adding: " (the term's storage goes
// at once; the status line is cleared after).
kzp::SwapFloatO add_term(const kzp::SwapRunContext& ctx, const kzp::SwapFloat& sum, kzp::SwapFloatO& term, u64_t p);

// The estimate of a swap formula whose work is one series summed at p words
// and its division, with the digit output.
void estimate_evaluated_S(const BSS_P2B3_Type0<u64_t>& series, const DigitCounts& counts, u64_t tasks, u64_t budget,
                          u64_t min_io, u64_t& memory, u64_t& disk);

}  // namespace tarnex
