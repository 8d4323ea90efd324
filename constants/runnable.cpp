/*
 * Describes each constant: its names, one algorithm text per index, and factories that build
 * either the in-memory (_B) or the swap-mode (_S) formula object for an algorithm index and digit
 * counts. An index with no algorithm gives an empty text or nullptr. The base Runnable factories
 * print an error and return nullptr. Two descriptors hold state that their factories read.
 * EulerGammaRunnable keeps an exponent b, checked by precision_problem before any object is built.
 * LogRunnable keeps two generated formulas that its objects read in place, so prepare has to run
 * for a new precision before get_B or get_S.
 */
#include "constants/runnable.h"

#include <cmath>

#include "constants/formula_constants.h"
#include "constants/arccoth.h"
#include "constants/catalan.h"
#include "constants/e.h"
#include "constants/evaluated_swap.h"
#include "constants/euler.h"
#include "constants/series_leaves.h"
#include "constants/lemniscate.h"
#include "constants/arccoth.h"
#include "constants/log_machin.h"
#include "constants/pi.h"
#include "constants/sqrt.h"
#include "constants/zeta3.h"
#include "platform/console/console.h"
#include "platform/errors.h"

namespace tarnex {

using kzp::s32_t;

namespace Runnables {

// Both exception types set action and title after the base is built. Each raise throws *this,
// whose static type there is the derived class, so a catch of that class matches.
InvalidConstantParameterException::InvalidConstantParameterException(const char* message_) : kz_exception(0, message_) {
  action = kzp::ACTION_PRINT_THROW;
  title = "Generic Exception";
}
void InvalidConstantParameterException::raise() const { throw *this; }

// The message puts the constant id and its parameter on indented lines: id 3 and parameter 7 give
// "    Constant ID: 3" and then "    Parameter:   7".
InvalidConstantException::InvalidConstantException(const char* location_, s64_t id, u64_t parameter)
    : kz_exception("    Constant ID: " + std::to_string(id) + "\n    Parameter:   " + std::to_string(parameter) + "\n",
                   1) {
  action = kzp::ACTION_THROW;
  title = "Invalid Constant ID";
  location = location_;
}
void InvalidConstantException::raise() const { throw *this; }

}  // namespace Runnables

// ---- Base operations ------------------------------------------------------

std::unique_ptr<ConstantFormula_B> Runnable::get_B(s32_t, const DigitCounts&, u64_t) const {
  // A descriptor that does not override a factory reports this and returns nullptr, the same
  // result an unsupported index gives.
  kzp::print_error("Runnable::get_B() - Function not implemented");
  return nullptr;
}

std::unique_ptr<ConstantFormula_S> Runnable::get_S(s32_t, const DigitCounts&, u64_t, u64_t, u64_t) const {
  kzp::print_error("Runnable::get_S() - Function not implemented");
  return nullptr;
}

// ---- Names and algorithm texts --------------------------------------------

std::string SqrtRunnable::get_name() const { return "Sqrt(" + std::to_string(n) + ")"; }
std::string SqrtRunnable::get_long_name() const { return "Square Root of " + std::to_string(n); }
std::string SqrtRunnable::get_algorithm(s32_t, u64_t) const { return "1st order Newton's Method"; }
// The in-memory factory ignores the index, while get_S below refuses any index but 0.
std::unique_ptr<ConstantFormula_B> SqrtRunnable::get_B(s32_t, const DigitCounts& counts, u64_t tasks) const {
  return std::make_unique<Sqrt_B>(n, counts, tasks);
}
std::unique_ptr<ConstantFormula_S> SqrtRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                       u64_t budget, u64_t min_io) const {
  if (index != 0) return nullptr;
  return std::make_unique<Sqrt_S>(n, counts, tasks, budget, min_io);
}

std::string GoldenRatioRunnable::get_algorithm(s32_t, u64_t) const { return "1st order Newton's Method"; }
std::unique_ptr<ConstantFormula_B> GoldenRatioRunnable::get_B(s32_t, const DigitCounts& counts, u64_t tasks) const {
  return std::make_unique<GoldenRatio_B>(counts, tasks);
}
std::unique_ptr<ConstantFormula_S> GoldenRatioRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                              u64_t budget, u64_t min_io) const {
  if (index != 0) return nullptr;
  return std::make_unique<GoldenRatio_S>(counts, tasks, budget, min_io);
}

std::string ERunnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0: return "Taylor Series of exp(1)";
    case 1: return "Taylor Series of exp(-1)   (same speed)";
    default: return "";
  }
}

std::unique_ptr<ConstantFormula_B> ERunnable::get_B(s32_t index, const DigitCounts& counts, u64_t tasks) const {
  // The flag is index != 0, so index 1 selects the exp(-1) series.
  return std::make_unique<e_Taylor_B>(index != 0, counts, tasks);
}

std::string PiRunnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0: return "Chudnovsky Formula      (fastest)\n";
    case 1: return "Ramanujan's Formula     (~40% slower)\n";
    case 2:
      return "Chudnovsky Formula      (reduced memory)\n"
             "        This runs the Chudnovsky Formula using alternate parameters\n"
             "        that use less memory at the cost of performance.\n";
    case 3:
      return "Ramanujan's Formula     (reduced memory)\n"
             "        This runs Ramanujan's Formula using alternate parameters\n"
             "        that use less memory at the cost of performance.\n";
    default: return "";
  }
}

// The normal and reduced records share one class per formula; only the record's reduced_memory
// field changes the plan, the final product and the long name.
std::unique_ptr<ConstantFormula_B> PiRunnable::get_B(s32_t index, const DigitCounts& counts, u64_t tasks) const {
  switch (index) {
    case 0: return std::make_unique<Pi_Chudnovsky_B>(Pi_Chudnovsky_formula(), counts, tasks);
    case 1: return std::make_unique<Pi_Ramanujan_B>(Pi_Ramanujan_formula(), counts, tasks);
    case 2: return std::make_unique<Pi_Chudnovsky_B>(Pi_Chudnovsky_reduced_formula(), counts, tasks);
    case 3: return std::make_unique<Pi_Ramanujan_B>(Pi_Ramanujan_reduced_formula(), counts, tasks);
    default: return nullptr;
  }
}

// Swap mode checks the index explicitly and passes the same exp(-1) flag.
std::unique_ptr<ConstantFormula_S> ERunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                                    u64_t min_io) const {
  if (index != 0 && index != 1) return nullptr;
  return std::make_unique<e_Taylor_S>(index != 0, counts, tasks, budget, min_io);
}

// Returns nullptr when b does not suit the precision. Index 0 runs the refined method at b - 1 and
// index 1 the plain method at b, as precision_problem explains.
std::unique_ptr<ConstantFormula_S> EulerGammaRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                             u64_t budget, u64_t min_io) const {
  if (!precision_problem(counts.precision).empty()) return nullptr;
  if (index == 0) return std::make_unique<EulerGamma_BMR_S>((u32_t)(b - 1), counts, tasks, budget, min_io);
  if (index != 1) return nullptr;
  return std::make_unique<EulerGamma_BM_S>((u32_t)b, counts, tasks, budget, min_io);
}

// Each generated pair x, c becomes a 64-bit ArcCoth(x) series with coefficient c and a label; c =
// 2 and x = 7 give "2 ArcCoth( 7 )". The terms are moved into the SeriesSum_S.
std::unique_ptr<ConstantFormula_S> LogRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                                      u64_t min_io) const {
  if (index != 0 && index != 1) return nullptr;
  const TermList& f = formulas[index];
  std::vector<SeriesSum_S::Term> terms;
  for (u64_t i = 0; i < f.count; i++) {
    const u64_t x = f.slot[i].key;
    const s64_t c = f.slot[i].value;
    terms.push_back({std::make_unique<Series_ArcCoth<u64_t>>(x), x, c,
                     std::to_string(c) + " ArcCoth( " + std::to_string(x) + " )"});
  }
  return std::make_unique<SeriesSum_S>("Log_Machin_S::compute()", std::move(terms), get_formula_name(index),
                                       get_formula_long_name(index), counts, tasks, budget, min_io);
}

// term() stores ArcSinlemn(n / d) with its coefficient multiplied by n. Gauss gives 8 x 1 = 8 for
// 1/2 and 4 x 7 = 28 for 7/23. Sebah gives 8 x 2 = 16 for 2/3 and -4 x 7 = -28 for 7/137. The
// labels show the unscaled coefficient.
std::unique_ptr<ConstantFormula_S> LemniscateRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                             u64_t budget, u64_t min_io) const {
  if (index != 0 && index != 1) return nullptr;
  const bool sebah = index == 1;
  std::vector<SeriesSum_S::Term> terms;
  auto term = [&](u64_t n, u64_t d, s64_t c, const char* head) {
    terms.push_back({std::make_unique<Series_ArcSinlemn<u64_t>>(n, d), d, c * (s64_t)n,
                     head + std::to_string(n) + " / " + std::to_string(d) + " )"});
  };
  term(sebah ? 2 : 1, sebah ? 3 : 2, 8, "8 * ArcSinlemn( ");
  term(7, sebah ? 137 : 23, sebah ? -4 : 4, sebah ? "-4 * ArcSinlemn( " : "4 * ArcSinlemn( ");
  return std::make_unique<SeriesSum_S>("kqf_Lemniscate()", std::move(terms), sebah ? "Sebah" : "Gauss",
                                       sebah ? "Sebah's formula" : "Gauss Formula", counts, tasks, budget, min_io);
}

// All four indices build the one swap class, which takes its names from the record's alternating
// and reduced_memory fields.
std::unique_ptr<ConstantFormula_S> PiRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                                     u64_t min_io) const {
  switch (index) {
    case 0: return std::make_unique<Pi_Series_S>(Pi_Chudnovsky_formula(), counts, tasks, budget, min_io);
    case 1: return std::make_unique<Pi_Series_S>(Pi_Ramanujan_formula(), counts, tasks, budget, min_io);
    case 2: return std::make_unique<Pi_Series_S>(Pi_Chudnovsky_reduced_formula(), counts, tasks, budget, min_io);
    case 3: return std::make_unique<Pi_Series_S>(Pi_Ramanujan_reduced_formula(), counts, tasks, budget, min_io);
    default: return nullptr;
  }
}

// The single ArcCoth(n) algorithm is one evaluated Taylor series over 64-bit words.
std::unique_ptr<ConstantFormula_S> ArcCothRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                          u64_t budget, u64_t min_io) const {
  if (index != 0) return nullptr;
  return std::make_unique<EvaluatedSeries_S>(std::make_unique<Series_ArcCoth<u64_t>>(n), 1, n, 1, "Taylor",
                                             "Taylor Series", counts, tasks, budget, min_io);
}

// The Series_Zeta3 flag is true for the long form and false for the short one, matching the index
// == 0 test in get_B.
std::unique_ptr<ConstantFormula_S> Zeta3Runnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                        u64_t budget, u64_t min_io) const {
  if (index == 0)
    return std::make_unique<EvaluatedSeries_S>(std::make_unique<Series_Zeta3<u64_t>>(true), 12463, 10368, 1,
                                               "AZ (long)", "Amdeberhan-Zeilberger (long)", counts, tasks, budget,
                                               min_io);
  if (index == 1)
    return std::make_unique<EvaluatedSeries_S>(std::make_unique<Series_Zeta3<u64_t>>(false), 77, 64, 1, "AZ (short)",
                                               "Amdeberhan-Zeilberger (short)", counts, tasks, budget, min_io);
  return nullptr;
}

std::unique_ptr<ConstantFormula_S> CatalanRunnable::get_S(s32_t index, const DigitCounts& counts, u64_t tasks,
                                                          u64_t budget, u64_t min_io) const {
  if (index == 0)
    return std::make_unique<EvaluatedSeries_S>(std::make_unique<Series_Catalan_Lupas<u64_t>>(), 19, 18, 1, "Lupas",
                                               "Lupas Formula", counts, tasks, budget, min_io);
  if (index == 1) return std::make_unique<Catalan_Huvent_S>(counts, tasks, budget, min_io);
  return nullptr;
}

std::string ArcCothRunnable::get_name() const { return "ArcCoth(" + std::to_string(n) + ")"; }
std::string ArcCothRunnable::get_algorithm(s32_t, u64_t) const { return "Taylor Series of ArcCoth(x)"; }
std::unique_ptr<ConstantFormula_B> ArcCothRunnable::get_B(s32_t, const DigitCounts& counts, u64_t tasks) const {
  return std::make_unique<ArcCoth_Taylor_B>(n, counts, tasks);
}

std::string Zeta3Runnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0: return "Amdeberhan-Zeilberger Formula (long)    (fastest)";
    case 1: return "Amdeberhan-Zeilberger Formula (short)   (slightly slower)";
    default: return "";
  }
}

std::unique_ptr<ConstantFormula_B> Zeta3Runnable::get_B(s32_t index, const DigitCounts& counts, u64_t tasks) const {
  if (index != 0 && index != 1) return nullptr;
  return std::make_unique<Zeta3_AZ_B>(index == 0, counts, tasks);
}

std::string LemniscateRunnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0:
      return "Gauss Formula       (fastest)\n\n"
             "            Lemniscate = 8 * ArcSinlemn(1/2) + 4 * ArcSinLemn(7/23)\n";
    case 1:
      return "Sebah's Formula     (20% slower)\n\n"
             "            Lemniscate = 8 * ArcSinlemn(2/3) - 4 * ArcSinLemn(7/137)\n";
    default: return "";
  }
}

std::unique_ptr<ConstantFormula_B> LemniscateRunnable::get_B(s32_t index, const DigitCounts& counts,
                                                             u64_t tasks) const {
  // Index 1 passes true for Sebah's formula; index 0 passes false for Gauss.
  if (index != 0 && index != 1) return nullptr;
  return std::make_unique<Lemniscate_B>(index == 1, counts, tasks);
}

std::string CatalanRunnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0: return "Lupas Formula       (fastest)";
    case 1: return "Huvent's Formula    (20% slower)";
    default: return "";
  }
}

std::unique_ptr<ConstantFormula_B> CatalanRunnable::get_B(s32_t index, const DigitCounts& counts, u64_t tasks) const {
  if (index == 0) return std::make_unique<Catalan_Lupas_B>(counts, tasks);
  if (index == 1) return std::make_unique<Catalan_Huvent_B>(counts, tasks);
  return nullptr;
}

// For b = 20 the texts read "n = 2^19" for the refined method and "n = 2^20" for the plain one,
// the same exponents the factories pass.
std::string EulerGammaRunnable::get_algorithm(s32_t index, u64_t) const {
  switch (index) {
    case 0: return "Brent-McMillan with Refinement ( n = 2^" + std::to_string(b - 1) + " )";
    case 1: return "Brent-McMillan ( n = 2^" + std::to_string(b) + " )";
    default: return "";
  }
}

// Replaces any earlier b, including one given at construction, with the exponent chosen for the
// new precision.
void EulerGammaRunnable::prepare(u64_t words) { b = euler_exponent_for(words); }

std::string EulerGammaRunnable::precision_problem(u64_t words) const {
  // Both algorithms reach 4 * 2^b nats (the refined one runs its series at
  // b - 1 and doubles the reach with the correction).
  if (!euler_parameter_suffices((u32_t)b, words))
    return "The current parameter is too small to meet the target precision.";
  // A large b is refused only when it is above EULER_EXPONENT_ALWAYS and also more than
  // EULER_EXPONENT_SLACK past the exponent the precision would choose. An empty string means b can
  // be used.
  if (b > EULER_EXPONENT_ALWAYS && b > euler_exponent_for(words) + EULER_EXPONENT_SLACK)
    return "The current parameter is too large for the target precision.";
  return std::string();
}

std::unique_ptr<ConstantFormula_B> EulerGammaRunnable::get_B(s32_t index, const DigitCounts& counts,
                                                             u64_t tasks) const {
  if (!precision_problem(counts.precision).empty()) return nullptr;
  if (index == 0) return std::make_unique<EulerGamma_BM_B>(true, (u32_t)(b - 1), counts, tasks);
  if (index == 1) return std::make_unique<EulerGamma_BM_B>(false, (u32_t)b, counts, tasks);
  return nullptr;
}

// Returns the smallest b of at least 2 with 2^b >= x, so 4 x 2^b covers words x nats_per_word plus
// 40. For x = 1000 the loop stops at b = 10, since 2^9 = 512 < 1000 <= 1024.
s32_t euler_exponent_for(u64_t words) {
  const double x = 0.25 * nats_per_word * (double)words + 10;
  s32_t b = 2;
  while ((double)((u64_t)1 << b) < x) b++;
  return b;
}

// ---- Log(n) ---------------------------------------------------------------

LogRunnable::LogRunnable(u64_t n, u64_t words) : Runnable(2), n(n) { generate(words); }

// Both lists are cleared before make_log_formula refills them for n and the precision in nats, and
// any error it returns ends the program. Log_Machin_B objects point at these lists, so
// regenerating while one is in use changes the terms it reads.
void LogRunnable::generate(u64_t words) {
  // n must lie in 2 .. 2147483647, that is 2^31 - 1; any other value is fatal.
  if (n < 2 || n > 2147483647) kzp::fatal_error("Parameter out of range");
  formulas[0].clear();
  formulas[1].clear();
  const std::string err = make_log_formula(formulas, n, (double)words * nats_per_word);
  if (!err.empty()) {
    kzp::Console::println_labelled("Error", err);
    kzp::Console::newline();
    kzp::Console::set_colour('w');
    kzp::fatal_error("Please report this as a bug.");
  }
}

// The formulas are rebuilt for the new word count, because make_log_formula depends on the
// precision.
void LogRunnable::prepare(u64_t words) { generate(words); }

std::string LogRunnable::get_name() const { return "Log(" + std::to_string(n) + ")"; }

std::string LogRunnable::get_algorithm(s32_t index, u64_t words) const {
  if (index != 0 && index != 1) return "";
  return format_log_formula(n, formulas[index], words);
}

// The object keeps a pointer to formulas[index] rather than a copy, so this descriptor has to
// outlive it.
std::unique_ptr<ConstantFormula_B> LogRunnable::get_B(s32_t index, const DigitCounts& counts, u64_t tasks) const {
  if (index != 0 && index != 1) return nullptr;
  return std::make_unique<Log_Machin_B>(get_formula_name(index), get_formula_long_name(index), &formulas[index], counts,
                                        tasks);
}

std::string LogRunnable::get_formula_name(s32_t index) const {
  return index == 0 ? "Machin (primary)" : index == 1 ? "Machin (secondary)" : "";
}

// Any index other than 0 reads formulas[1]. A primary formula of 5 terms gives "Primary
// Machin-like Formula (5 terms)".
std::string LogRunnable::get_formula_long_name(s32_t index) const {
  const TermList& f = formulas[index == 0 ? 0 : 1];
  return std::string(index == 0 ? "Primary Machin-like Formula (" : "Secondary Machin-like Formula (") +
         std::to_string(f.count) + " terms)";
}

// ---- Lookup -----------------------------------------------------------------

bool is_perfect_square(u64_t n) {
  // The rounded root, then a correction of the double's error by integers.
  u64_t r = (u64_t)(std::sqrt((double)n) + 0.5);
  while (r > 0xFFFFFFFFull || (r != 0 && r * r > n)) r--;
  while (r < 0xFFFFFFFFull && (r + 1) * (r + 1) <= n) r++;
  // r is now the integer square root, held to at most 0xFFFFFFFF so r * r cannot overflow. For n =
  // 2^64 - 1 the double rounds up to 2^64 and r starts at 2^32. It is lowered to 4294967295, whose
  // square 2^64 - 2^33 + 1 is not n, so the result is false.
  return r * r == n;
}

std::unique_ptr<Runnable> make_SqrtRunnable(u64_t n) { return std::make_unique<SqrtRunnable>(n); }
std::unique_ptr<Runnable> make_GoldenRatioRunnable() { return std::make_unique<GoldenRatioRunnable>(); }
std::unique_ptr<Runnable> make_ArcCothRunnable(u64_t n) { return std::make_unique<ArcCothRunnable>(n); }
std::unique_ptr<Runnable> make_LogRunnable(u64_t n, u64_t words) { return std::make_unique<LogRunnable>(n, words); }
// The Euler descriptor is built with the exponent the precision chooses, while the override form
// below takes b as given.
std::unique_ptr<Runnable> make_EulerGamma_runnable(u64_t words) {
  return std::make_unique<EulerGammaRunnable>(euler_exponent_for(words));
}
std::unique_ptr<Runnable> make_EulerGamma_override(s32_t b) { return std::make_unique<EulerGammaOverrideRunnable>(b); }

}  // namespace tarnex
