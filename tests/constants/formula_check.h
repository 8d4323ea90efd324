// The exactness check of a formula against MPFR (vesk tests only): the result
// at one task is exact to all but its last word of the requested precision,
// and eight tasks give the same words.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "formula_run.h"
#include "mpfr_compare.h"
#include "tests/platform/console_capture.h"

namespace consttest {

using MakeFormula = std::function<std::unique_ptr<tarnex::ConstantFormula_B>(kzp::u64_t tasks)>;
using Exact = std::function<void(mpfr_t)>;

inline std::vector<kzp::wtype> words(const kzp::BigFloat<kzp::wtype>& x) {
  return std::vector<kzp::wtype>(x.T, x.T + x.L);
}

inline void expect_exact(const MakeFormula& make, const Exact& exact, const std::string& what,
                         bool eight_tasks = true) {
  // The steps' console lines are kept from the test's output (TARNEX_TEST_CONSOLE
  // shows them, and the report of a run that ends the test).
  std::unique_ptr<kzp_test::ScopedCapture> capture;
  if (!std::getenv("TARNEX_TEST_CONSOLE")) capture = std::make_unique<kzp_test::ScopedCapture>();
  std::unique_ptr<tarnex::ConstantFormula_B> f1 = make(1);
  const long bits = (long)(8 * sizeof(kzp::wtype) * f1->counts.precision);
  FormulaRun one(*f1);
  const double got = correct_bits(one.out, exact, bits);
  EXPECT_GE(got, (double)(bits - 8 * (long)sizeof(kzp::wtype)))
      << what << " at " << f1->counts.decimal << " digits (" << f1->get_long_name() << ")";
  if (!eight_tasks) return;
  std::unique_ptr<tarnex::ConstantFormula_B> f8 = make(8);
  FormulaRun eight(*f8, "cppasync");
  EXPECT_EQ(words(one.out), words(eight.out)) << what << " on 8 tasks";
  EXPECT_EQ(one.out.exp, eight.out.exp);
}

}  // namespace consttest
