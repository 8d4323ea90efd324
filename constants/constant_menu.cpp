// The interactive choice of a constant, its parameter prompts, and the Log(n)
// formula generator screen. Reads repeat until the answer is in range, so
// every descriptor made here could also be made by get_runnable.
#include "constants/formula_constants.h"
#include "constants/runnable.h"
#include "platform/console/console.h"
#include "platform/errors.h"

namespace tarnex {

using kzp::Console::newline;
using kzp::Console::println;
using kzp::Console::read_int_range;
using kzp::Console::set_colour;

std::unique_ptr<Runnable> select_runnable(u32_t& id, u64_t& parameter, u64_t words) {
  println("Compute a Constant: (in ascending order of difficulty to compute)\n", 'w');
  println("  #         Constant                      Value        Approximate Difficulty*\n");
  println("Fast Constants:", 'w');
  set_colour('P');
  println("  0         Sqrt(n)                                         1.42");
  println("  1         Golden Ratio                = 1.618034...       1.42");
  set_colour('w');
  newline();
  println("Moderate Constants:", 'w');
  set_colour('G');
  println("  2         e                           = 2.718281...       4.02 / 4.02");
  println("  3         Pi                          = 3.141592...       12.8 / 19.0");
  println("  4         ArcCoth(n)                                      6.25 - 72.8");
  println("  5         Log(n)                                        > 34.2");
  println("  6         Zeta(3) (Apery's Constant)  = 1.202056...       61.9 / 64.8");
  println("  7         Lemniscate                  = 5.244115...       121. / 150.");
  newline();
  println("Slow Constants:", 'w');
  set_colour('B');
  println("  8         Catalan's Constant          = 0.915965...       279. / 313.");
  println("  9         Euler-Mascheroni Constant   = 0.577215...       355. / 528.");
  newline();
  println("*Actual numbers will vary. Radix conversion = 1.00", 'w');
  newline();
  println("Enter your choice:");
  // 10 (the Euler-Mascheroni constant with its parameter) is not listed.
  id = (u32_t)read_int_range("option: ", 0, 10, 'T');
  return prompt_runnable(parameter, id, words);
}

std::unique_ptr<Runnable> prompt_runnable(u64_t& parameter, u32_t id, u64_t words) {
  parameter = 0;
  switch (id) {
    case 0:
      for (;;) {
        newline();
        println("Square Root of n");
        const u64_t n = read_int_range("n = ", 2, max_sqrt_parameter(), 'T');
        parameter = n;
        newline();
        if (!is_perfect_square(n)) return make_SqrtRunnable(n);
        println("This number is a perfect square.", 'Y');
        println("Please choose something more interesting :)");
        set_colour('w');
      }
    case 1: return make_GoldenRatioRunnable();
    case 2: return std::make_unique<ERunnable>();
    case 3: return std::make_unique<PiRunnable>();
    case 4: {
      newline();
      println("ArcCoth(n)");
      parameter = read_int_range("n = ", 2, max_arccoth_parameter(), 'T');
      newline();
      return make_ArcCothRunnable(parameter);
    }
    case 5: {
      newline();
      println("Log(n)");
      parameter = read_int_range("n = ", 2, max_log_parameter(), 'T');
      newline();
      return make_LogRunnable(parameter, words);
    }
    case 6: return std::make_unique<Zeta3Runnable>();
    case 7: return std::make_unique<LemniscateRunnable>();
    case 8: return std::make_unique<CatalanRunnable>();
    case 9: return make_EulerGamma_runnable(words);
    case 10: {
      newline();
      println("Select a parameter:");
      parameter = read_int_range("n = 2^", 2, 62, 'T');
      newline();
      return make_EulerGamma_override((kzp::s32_t)parameter);
    }
    default: throw InvalidConstantException("get_runnable()", (kzp::s32_t)id, 0);
  }
}

void print_log_formula() {
  println("\nLog(n)", 'w');
  const u64_t n = read_int_range("n = ", 2, 2147483647, 'T');
  println("\nDecimal Digits");
  const u64_t digits = read_int_range("dec = ", 1, ~(u64_t)0, 'T');
  println("\n");
  TermList formulas[2];
  const std::string err = make_log_formula(formulas, n, (double)digits * 2.302585092994046);
  if (!err.empty()) {
    kzp::Console::println_labelled("Error", err, 'Y');
    newline();
    set_colour('w');
    kzp::fatal_error("Please report this as a bug.");
  }
  // The costs are shown at the precision in words of those digits.
  const double words_per_digit = sizeof(wtype) == 8 ? 0.051905126482615034 : 0.10381025296523007;
  const u64_t words = (u64_t)((double)digits * words_per_digit);
  println("\n");
  println("Primary Formula:\n");
  kzp::Console::print("        ");
  kzp::Console::print(format_log_formula(n, formulas[0], words), 'T');
  set_colour('w');
  println("Secondary Formula:\n");
  kzp::Console::print("        ");
  kzp::Console::print(format_log_formula(n, formulas[1], words), 'T');
  set_colour('w');
}

}  // namespace tarnex
