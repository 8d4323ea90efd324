// The descriptors of the constants. A descriptor (Runnable) names its
// constant, lists its algorithms as menu texts, adapts itself to a precision
// and builds the formula object of a chosen algorithm. get_runnable turns a
// constant ID and its parameter into a descriptor through the catalogue's row
// of that ID (constants/constant_catalogue.h: the IDs, their words, parameter
// ranges and factories), refusing parameters the constant cannot take.
#pragma once
#include <memory>
#include <string>

#include "constants/formula.h"
#include "constants/log_formula_generator.h"
#include "platform/exceptions.h"

namespace tarnex {

namespace Runnables {

// A parameter the constant cannot take (code 0, "Generic Exception").
class InvalidConstantParameterException : public kzp::kz_exception {
 public:
  explicit InvalidConstantParameterException(const char* message);
  [[noreturn]] void raise() const override;
};

// An unknown constant ID (code 1, "Invalid Constant ID"), with the ID and the
// parameter as its detail lines.
class InvalidConstantException : public kzp::kz_exception {
 public:
  InvalidConstantException(const char* location, s64_t id, u64_t parameter);
  [[noreturn]] void raise() const override;
};

}  // namespace Runnables

using Runnables::InvalidConstantException;
using Runnables::InvalidConstantParameterException;

// The digit limit of every constant: 10^15 + 50.
constexpr u64_t MAX_DIGITS = 1000000000000050ull;

class Runnable {
 public:
  explicit Runnable(kzp::s32_t algorithm_count) : algorithm_count(algorithm_count) {}
  virtual ~Runnable() = default;
  Runnable(const Runnable&) = delete;
  Runnable& operator=(const Runnable&) = delete;

  virtual u64_t get_max_digits() const { return MAX_DIGITS; }
  // The colour letter of the constant's menu group.
  virtual char get_color() const { return 'G'; }
  virtual std::string get_name() const = 0;
  virtual std::string get_long_name() const { return get_name(); }
  // The menu text of an algorithm; the empty text past the constant's list.
  virtual std::string get_algorithm(kzp::s32_t index, u64_t words) const = 0;
  // Adapts the descriptor to a precision in words.
  virtual void prepare(u64_t words) {}
  // Why the descriptor cannot compute to a precision in words (its parameter
  // does not suit it), or an empty text. Its formulas are then not built.
  virtual std::string precision_problem(u64_t words) const { return std::string(); }
  // The formula of an algorithm, or none for an index without one.
  virtual std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const;
  virtual std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks,
                                                   u64_t budget, u64_t min_io) const;

  // The algorithms the menus and the command line offer: an index is valid
  // below it.
  kzp::s32_t algorithm_count;
};

class SqrtRunnable : public Runnable {
 public:
  explicit SqrtRunnable(u64_t n) : Runnable(1), n(n) {}
  char get_color() const override { return 'P'; }
  std::string get_name() const override;
  std::string get_long_name() const override;
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
  u64_t n;
};

class GoldenRatioRunnable : public Runnable {
 public:
  GoldenRatioRunnable() : Runnable(1) {}
  char get_color() const override { return 'P'; }
  std::string get_name() const override { return "Golden Ratio"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
  u64_t n = 0;
};

class ERunnable : public Runnable {
 public:
  ERunnable() : Runnable(2) {}
  std::string get_name() const override { return "e"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
};

class PiRunnable : public Runnable {
 public:
  PiRunnable() : Runnable(2) {}
  std::string get_name() const override { return "Pi"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  // Indices 2 and 3 (the reduced-memory records) are valid too: a checkpoint
  // of an earlier version may name them.
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
};

class ArcCothRunnable : public Runnable {
 public:
  explicit ArcCothRunnable(u64_t n) : Runnable(1), n(n) {}
  std::string get_name() const override;
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
  u64_t n;
};

class LogRunnable : public Runnable {
 public:
  // Generates both formulas for the precision; n outside 2 .. 2^31 - 1 and a
  // formula that cannot be made end the program.
  LogRunnable(u64_t n, u64_t words);
  std::string get_name() const override;
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  void prepare(u64_t words) override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
  // The names of the formula object of an algorithm.
  std::string get_formula_name(kzp::s32_t index) const;
  std::string get_formula_long_name(kzp::s32_t index) const;

  u64_t n;
  TermList formulas[2];  // primary, secondary

 private:
  void generate(u64_t words);
};

class Zeta3Runnable : public Runnable {
 public:
  Zeta3Runnable() : Runnable(2) {}
  std::string get_name() const override { return "Zeta(3)"; }
  std::string get_long_name() const override { return "Zeta(3) - Apery's Constant"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
};

class LemniscateRunnable : public Runnable {
 public:
  LemniscateRunnable() : Runnable(2) {}
  std::string get_name() const override { return "Lemniscate"; }
  std::string get_long_name() const override { return "Lemniscate Constant"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
};

class CatalanRunnable : public Runnable {
 public:
  CatalanRunnable() : Runnable(2) {}
  char get_color() const override { return 'B'; }
  std::string get_name() const override { return "Catalan"; }
  std::string get_long_name() const override { return "Catalan's Constant"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
};

// Brent-McMillan with n = 2^b: b from the precision, or (the override) the
// user's b.
class EulerGammaRunnable : public Runnable {
 public:
  explicit EulerGammaRunnable(kzp::s32_t b) : Runnable(2), b(b) {}
  char get_color() const override { return 'B'; }
  std::string get_name() const override { return "Euler's Constant"; }
  std::string get_long_name() const override { return "Euler-Mascheroni Constant"; }
  std::string get_algorithm(kzp::s32_t index, u64_t words) const override;
  void prepare(u64_t words) override;
  // A b whose reach 4 * 2^b nats falls short of the precision, or one so far
  // beyond the exponent the precision needs that the series' terms (2^b of
  // them and more) outgrow any machine.
  std::string precision_problem(u64_t words) const override;
  // 0: with refinement (exponent b - 1), 1: plain (exponent b).
  std::unique_ptr<ConstantFormula_B> get_B(kzp::s32_t index, const DigitCounts& counts, u64_t tasks) const override;
  std::unique_ptr<ConstantFormula_S> get_S(kzp::s32_t index, const DigitCounts& counts, u64_t tasks, u64_t budget,
                                           u64_t min_io) const override;
  kzp::s32_t b;
};

class EulerGammaOverrideRunnable : public EulerGammaRunnable {
 public:
  explicit EulerGammaOverrideRunnable(kzp::s32_t b) : EulerGammaRunnable(b) {}
  std::string get_long_name() const override { return "Euler-Mascheroni Constant (parameter override)"; }
  void prepare(u64_t words) override {}
};

// The smallest b >= 2 with 2^b >= 0.25 * (nats per word) * words + 10: the
// Brent-McMillan reach 4 * 2^b nats then covers the precision.
kzp::s32_t euler_exponent_for(u64_t words);
// How far a chosen b may exceed that exponent: each step doubles the terms of
// the series, so 8 steps already ask for 256 times the work. Up to 2^24 (some
// 60 million terms, seconds of work) any b is taken.
constexpr kzp::s32_t EULER_EXPONENT_SLACK = 8;
constexpr kzp::s32_t EULER_EXPONENT_ALWAYS = 24;

// The parameter range of the parametrised constants in this program (from
// their catalogue rows).
u64_t max_sqrt_parameter();
u64_t max_arccoth_parameter();
u64_t max_log_parameter();

// The descriptor of a constant ID with its parameter, for a precision in
// words; refuses what the constant cannot take.
std::unique_ptr<Runnable> get_runnable(u32_t id, u64_t parameter, u64_t words);
// Descriptors without any check of the argument.
std::unique_ptr<Runnable> make_SqrtRunnable(u64_t n);
std::unique_ptr<Runnable> make_GoldenRatioRunnable();
std::unique_ptr<Runnable> make_ArcCothRunnable(u64_t n);
std::unique_ptr<Runnable> make_LogRunnable(u64_t n, u64_t words);
std::unique_ptr<Runnable> make_EulerGamma_runnable(u64_t words);
std::unique_ptr<Runnable> make_EulerGamma_override(kzp::s32_t b);

// True when n is the square of an integer (exact for every 64-bit n).
bool is_perfect_square(u64_t n);

// The interactive constant menu: the list of constants, the chosen ID, then
// the parameter prompt of that constant. Both write the ID and the parameter
// (0 for constants without one).
std::unique_ptr<Runnable> select_runnable(u32_t& id, u64_t& parameter, u64_t words);
std::unique_ptr<Runnable> prompt_runnable(u64_t& parameter, u32_t id, u64_t words);

// The "Log(n) Formula Generator" of the advanced options: asks for n and a
// digit count and shows both formulas with their costs.
void print_log_formula();

}  // namespace tarnex
