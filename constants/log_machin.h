// Log(n) as the Machin-like sum c_1 ArcCoth(x_1) + ... + c_m ArcCoth(x_m) of a
// generated formula: the first term is summed into the result, every further
// term is added to it.
#pragma once
#include <string>

#include "constants/formula.h"
#include "constants/log_formula_generator.h"

namespace tarnex {

class Log_Machin_B : public ConstantFormula_B {
 public:
  // The formula belongs to the descriptor, which outlives this object.
  Log_Machin_B(std::string name, std::string long_name, const TermList* formula, const DigitCounts& counts,
               u64_t tasks);
  std::string get_name() const override { return name; }
  std::string get_long_name() const override { return long_name; }
  BigFloat<wtype>& compute_value(BigFloat<wtype>& out, const RunContext& ctx) override;

  std::string name, long_name;
  const TermList* formula;
};

}  // namespace tarnex
