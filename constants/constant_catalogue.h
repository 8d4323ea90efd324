// The catalogue of constants: one row per constant ID holding what the
// program knows of a constant outside its formulas. The menu, the command
// line, get_runnable, the end-of-run reports and the benchmarks all read
// these rows, so a constant is added by adding its row (and its descriptor).
//
// The IDs are stored in settings and checkpoint files: a row never changes
// its ID, and the rows stand in the order of their IDs with none missing.
#pragma once
#include <memory>
#include <string>

#include "constants/runnable.h"

namespace tarnex {

// The parameter of a parametrised constant: the range the command line and
// the menu accept, and the prompt of the menu.
struct ConstantParameter {
  u64_t min = 0;
  u64_t max = 0;
  const char* title = nullptr;   // the prompt's heading line ("ArcCoth(n)")
  const char* prompt = nullptr;  // what precedes the input ("n = ")
  // A value in range that the constant still cannot take, or null: the
  // catalogue's refusal, and the menu's two lines before it asks again.
  bool (*unsuitable)(u64_t value) = nullptr;
  const char* refusal = nullptr;
  const char* ask_again[2] = {nullptr, nullptr};
  // False for a parameter that changes how the constant is computed but not
  // its digits (the exponent of a formula): the tables of known digits are
  // those of parameter 0.
  bool selects_digits = true;
};

struct ConstantRow {
  u32_t id;
  // The words of the command line ("custom pi", "custom zeta(3)"); the second
  // one may be null.
  const char* words[2];
  // The name of its tables of known digits (digit_table_file); a row
  // computing another row's constant names that row's tables.
  const char* file_word;
  // The menu group (MENU_FAST, MENU_MODERATE, MENU_SLOW) and the line of the
  // constant in it; MENU_HIDDEN for an ID the menu accepts but does not list.
  int menu_group;
  const char* menu_line;
  // Null for a constant without a parameter (any parameter given is ignored).
  const ConstantParameter* parameter;
  // The descriptor, with no check of the parameter; words is the precision.
  std::unique_ptr<Runnable> (*make)(u64_t parameter, u64_t words);
};

enum ConstantMenuGroup : int { MENU_HIDDEN = -1, MENU_FAST = 0, MENU_MODERATE, MENU_SLOW, MENU_GROUPS };

// Every row, by ID from 0.
const ConstantRow* constant_rows();
u32_t constant_count();
// The row of an ID, or null for an unknown one.
const ConstantRow* constant_row(u32_t id);
// The row of a command word (matched exactly), or null.
const ConstantRow* constant_row_of_word(const std::string& word);
// The file of the row's known digits for the parameter:
// "<file_word>-<parameter>.txt", parameter 0 where it selects no digits.
std::string digit_table_file(const ConstantRow& row, u64_t parameter);
// Why a row cannot take the parameter (a refusal text), or null.
const char* parameter_refusal(const ConstantRow& row, u64_t parameter);

}  // namespace tarnex
