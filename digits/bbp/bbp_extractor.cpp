/*
 * Runs the interactive BBP digit extractor: the menu loop shows the settings, edits one field per
 * choice, and on option 0 hands the chosen formula's terms to run. run prints the plan, sums every
 * term into one fixed-point accumulator through accumulate_term, which drives one worker queue per
 * term, times the summation and prints the result as hexadecimal digits. The words field follows
 * digits only through select_digits, and each run recomputes its own word count from digits.
 */
#include "digits/bbp/bbp_extractor.h"
#include "digits/bbp/bbp_kernels.h"
#include "digits/bbp/bbp_work_queue.h"
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/system/os_info.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"

namespace kzp {

BBPDigitExtractor::BBPDigitExtractor() {
  // A zero processor count falls back to one thread so the default run has a worker.
  threads = Threads::active_processors();
  if (threads == 0) threads = 1;
}

void BBPDigitExtractor::print_settings() const {
  Console::println("tarnex BBP v2.0.4\n", 'G');
  Console::println("Current Settings: (select option # to change setting)\n", 'w');
  Console::newline();
  if (formula == BBP_PLOUFFE) {
    Console::println_padded(24, "  1     Formula:", "Plouffe's 4-term BBP", 'Y');
    print_formula_plouffe('t');
  } else {
    Console::println_padded(24, "  1     Formula:", "Bellard's 7-term BBP", 'Y');
    print_formula_bellard('t');
  }
  Console::newline();
  Console::println_padded_commas(30, "  2     Hexadecimal Offset:", (s64_t)offset, 'G');
  Console::println_padded_commas(30, "  3     Digits to Compute :", (s64_t)digits, 'G');
  // Precision is shown in hex digits, 8 per word: the default 6 words give 48.
  Console::println_padded_commas(30, "        Internal Precision:", (s64_t)(8 * words), 'G');
  Console::newline();
  Console::print_padded_commas(30, "  4     Multi-Threading:", (s64_t)threads, 'T');
  Console::println(threads == 1 ? " thread" : " threads", 'T');
  Console::newline();
  Console::newline();
  Console::println("  0     Start Computation!", 'w');
  Console::newline();
  Console::newline();
}

void BBPDigitExtractor::select_formula() {
  Console::println("Select the formula:", ' ');
  Console::newline();
  Console::println_padded(8, "   0", "Plouffe's 4-term BBP", 'Y');
  print_formula_plouffe('t');
  Console::newline();
  Console::println_padded(8, "   1", "Bellard's 7-term BBP  (~43% faster)", 'Y');
  print_formula_bellard('t');
  Console::newline();
  // The range check keeps formula at 0 or 1, the two BBPFormula values.
  formula = (s32_t)Console::read_int_range("option: ", 0, 1, 'T');
}

void BBPDigitExtractor::select_offset() {
  Console::println("Select the hexadecimal offset: (limit: 2^46 - 1)", ' ');
  // The upper bound keeps every modulus of the kernels below 2^49.
  offset = Console::read_int_range("Offset: ", 0, BBP_MAX_OFFSET, 'T');
}

void BBPDigitExtractor::select_digits() {
  Console::println("Select the # of digits to compute after the offset:", ' ');
  digits = Console::read_int_range("Digits: ", BBP_MIN_DIGITS, BBP_MAX_DIGITS, 'T');
  // Only this choice refreshes words; e.g. 32 digits give (32 + 23) / 8 = 6 words.
  update_precision();
}

void BBPDigitExtractor::select_threads() {
  Console::println("Select the # of threads to use:", 'w');
  threads = Console::read_int_range("Threads: ", 1, BBP_MAX_THREADS, 'T');
}

void BBPDigitExtractor::menu() {
  for (;;) {
    Console::println("\n\n\n", ' ');
    print_settings();
    const u64_t option = Console::read_int_range("option: ", 0, 4, 'T');
    Console::newline();
    switch (option) {
      case 0:
        // Option 0 lowers the process priority, runs once and leaves the menu; any formula other
        // than Plouffe's takes Bellard's path.
        Environment::lower_process_priority();
        Console::println("\n", ' ');
        if (formula != BBP_PLOUFFE)
          run_bellard(offset, digits, threads);
        else
          run_plouffe(offset, digits, threads);
        return;
      case 1: select_formula(); break;
      case 2: select_offset(); break;
      case 3: select_digits(); break;
      case 4: select_threads(); break;
    }
  }
}

FixedPointWords run_plouffe(u64_t offset, u64_t digits, u64_t threads) {
  Console::println_labelled("Formula", " Plouffe's 4-term BBP", 'G');
  Console::newline();
  // The term list and count come from the offset and digits, and the words from bbp_words(digits),
  // not from the menu's words field.
  return BBPDigitExtractor::run(bbp_terms(BBP_PLOUFFE, offset), offset, digits,
                                bbp_terms_needed(BBP_PLOUFFE, offset, digits), bbp_words(digits), threads);
}

FixedPointWords run_bellard(u64_t offset, u64_t digits, u64_t threads) {
  Console::println_labelled("Formula", " Bellard's 7-term BBP", 'G');
  Console::newline();
  return BBPDigitExtractor::run(bbp_terms(BBP_BELLARD, offset), offset, digits,
                                bbp_terms_needed(BBP_BELLARD, offset, digits), bbp_words(digits), threads);
}

void accumulate_term(FixedPointWords& accumulator, const BBPTerm& term, u64_t terms_needed, u64_t threads) {
  StatusLine line(0.1, false, 79);
  Console::print("Frac( 1/(", ' ');
  Console::print_u((u64_t)term.mul, ' ');
  Console::print("k + ", ' ');
  Console::print_u((u64_t)term.add, ' ');
  Console::print(") * 2^(", ' ');
  Console::print_s(term.step, ' ');
  Console::print("k + ", ' ');
  Console::print_s(term.base, ' ');
  Console::println(") )", ' ');

  // The kernel's result length matches the accumulator, so each partial sum adds to it word for
  // word.
  const BBPKernel kernel(accumulator.size());
  StatusScope scope(&line);
  scope.push("Summing...  ", 'w', 2);
  // The queue covers k from 0 to terms_needed - 1 on the given threads and returns their combined
  // sum.
  BBPWorkQueue queue(kernel, term, 0, (s64_t)terms_needed, threads);
  FixedPointWords sum = queue.run(line);
  // Negative terms are subtracted from the accumulator rather than summed with a sign.
  if (term.positive)
    accumulator.add(sum);
  else
    accumulator.sub(sum);
  scope.print_time('T');
  Console::newline();
}

void print_digit_legend() {
  Console::print("Green", 'g');
  Console::println(" = Requested digits that should be correct.", 'w');
  Console::print("Red  ", 'r');
  Console::println(" = Extra working precision. May not be correct.", 'w');
  Console::newline();
}

void print_result_digits(u64_t offset, const std::string& hex, u64_t digits) {
  Console::print("Hexadecimal Digits starting from: 16^-", ' ');
  Console::println_u(offset + 1, ' ');
  // Group g covers hex digits 8g to 8g + 7, the last one clipped to the string; every eighth group
  // starts a new indented line.
  for (upL_t g = 0; g * 8 < hex.size(); g++) {
    if (g % 8 == 0) {
      Console::newline();
      Console::print("  ", ' ');
    }
    const upL_t begin = g * 8, end = begin + 8 < hex.size() ? begin + 8 : hex.size();
    // green_end clamps the requested count into the group: with digits = 12, group 1 (digits 8 to
    // 15) prints 4 green and 4 red; with the defaults, 32 of 48 digits, groups 0 to 3 are green
    // and 4 to 5 red.
    const upL_t green_end = digits < begin ? begin : (digits < end ? (upL_t)digits : end);
    if (green_end > begin) Console::print(hex.substr(begin, green_end - begin), 'g');
    if (end > green_end) Console::print(hex.substr(green_end, end - green_end), 'r');
    Console::print(" ", ' ');
  }
  Console::println("\n", 'w');
}

FixedPointWords BBPDigitExtractor::run(const std::vector<BBPTerm>& terms, u64_t offset, u64_t digits,
                                       u64_t terms_needed, u64_t words, u64_t threads) {
  Console::println_padded_commas(22, "Hexadecimal Offset: ", (s64_t)offset, 'G');
  Console::println_padded_commas(22, "Digits to Compute: ", (s64_t)digits, 'G');
  Console::newline();
  Console::println_padded_commas(12, "Threads: ", (s64_t)threads, 'Y');
  Console::newline();
  Console::println_padded_commas(22, "Terms Needed: ", (s64_t)terms_needed, 'G');
  Console::print_padded_commas(22, "Internal Precision: ", (s64_t)(8 * words), 'G');
  Console::println(" Hexadecimal Digits", ' ');
  Console::newline();

  Console::println_labelled("Start Time", time_string(), 'Y');
  Console::newline();
  // Both clocks cover the summation of the terms only, not the report after it.
  const WallClock start = WallClock::now();
  CpuUsageTimer usage;
  usage.start();

  FixedPointWords accumulator(words);
  for (const BBPTerm& term : terms) accumulate_term(accumulator, term, terms_needed, threads);

  usage.stop();
  Console::println_labelled("End Time", time_string(), 'Y');
  Console::newline();
  Console::print("Total Time:    ", ' ');
  Console::println_seconds(WallClock::seconds(WallClock::now(), start), 'G');
  Console::newline();
  usage.print();
  Console::newline();

  print_digit_legend();
  // Digits past the requested count come from the guard digits that bbp_words adds, so they print
  // red.
  print_result_digits(offset, accumulator.to_hex(), digits);
  return accumulator;
}

}  // namespace kzp
