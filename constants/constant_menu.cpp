// The interactive choice of a constant, its parameter prompts, and the Log(n)
// formula generator screen, from the catalogue's rows. Reads repeat until the
// answer is in range, so every descriptor made here could also be made by
// get_runnable.
#include "constants/constant_catalogue.h"
#include "constants/formula_constants.h"
#include "constants/runnable.h"
#include "platform/console/console.h"
#include "platform/errors.h"

namespace tarnex {

using kzp::Console::newline;
using kzp::Console::println;
using kzp::Console::read_int_range;
using kzp::Console::set_colour;

namespace {

// The groups of the menu in their order, each in its constant's colour (the
// descriptors' get_color).
struct MenuGroup {
  const char* heading;
  char colour;
  bool white_after;  // the colour set back before the empty line that ends it
};
const MenuGroup MENU[MENU_GROUPS] = {
    {"Fast Constants:", 'P', true},
    {"Moderate Constants:", 'G', false},
    {"Slow Constants:", 'B', false},
};

}  // namespace

std::unique_ptr<Runnable> select_runnable(u32_t& id, u64_t& parameter, u64_t words) {
  println("Compute a Constant: (in ascending order of difficulty to compute)\n", 'w');
  println("  #         Constant                      Value        Approximate Difficulty*\n");
  for (int g = 0; g < MENU_GROUPS; g++) {
    println(MENU[g].heading, 'w');
    set_colour(MENU[g].colour);
    for (u32_t i = 0; i < constant_count(); i++) {
      const ConstantRow& row = constant_rows()[i];
      if (row.menu_group == g) println("  " + std::to_string(row.id) + "         " + row.menu_line);
    }
    if (MENU[g].white_after) set_colour('w');
    newline();
  }
  println("*Actual numbers will vary. Radix conversion = 1.00", 'w');
  newline();
  println("Enter your choice:");
  // Every ID is taken, also those the list does not show.
  id = (u32_t)read_int_range("option: ", 0, constant_count() - 1, 'T');
  return prompt_runnable(parameter, id, words);
}

std::unique_ptr<Runnable> prompt_runnable(u64_t& parameter, u32_t id, u64_t words) {
  parameter = 0;
  const ConstantRow* row = constant_row(id);
  if (row == nullptr) throw InvalidConstantException("get_runnable()", (kzp::s32_t)id, 0);
  const ConstantParameter* p = row->parameter;
  if (p == nullptr) return row->make(0, words);
  for (;;) {
    newline();
    println(p->title);
    parameter = read_int_range(p->prompt, p->min, p->max, 'T');
    newline();
    if (p->unsuitable == nullptr || !p->unsuitable(parameter)) return row->make(parameter, words);
    println(p->ask_again[0], 'Y');
    println(p->ask_again[1]);
    set_colour('w');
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
