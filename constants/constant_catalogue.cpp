#include "constants/constant_catalogue.h"

namespace tarnex {

namespace {

// corvo keeps the parameter in one of its words: its ranges are narrower.
constexpr bool WIDE = sizeof(wtype) == 8;

constexpr ConstantParameter SQRT_N = {
    2,
    WIDE ? 18446744073709551615ull : 4294967295ull,
    "Square Root of n",
    "n = ",
    is_perfect_square,
    "This is a perfect square.",
    {"This number is a perfect square.", "Please choose something more interesting :)"},
};
constexpr ConstantParameter ARCCOTH_N = {2, WIDE ? 4294967295ull : 65535, "ArcCoth(n)", "n = "};
constexpr ConstantParameter LOG_N = {2, WIDE ? 2147483647 : 32767, "Log(n)", "n = "};
// The Brent-McMillan exponent b of n = 2^b.
constexpr ConstantParameter EULER_B = {
    .min = 2, .max = 62, .title = "Select a parameter:", .prompt = "n = 2^", .selects_digits = false};

template <class R>
std::unique_ptr<Runnable> plain(u64_t, u64_t) {
  return std::make_unique<R>();
}

// Parameter ranges and factories for every ID. The menu lines follow the ID
// and its column; the difficulties are the times relative to a radix
// conversion, for the first and the second algorithm.
// clang-format off
constexpr ConstantRow ROWS[] = {
    {0, {"sqrt", nullptr}, "sqrt", MENU_FAST,
     "Sqrt(n)                                         1.42",
     &SQRT_N, [](u64_t n, u64_t) { return make_SqrtRunnable(n); }},
    {1, {"phi", "goldenratio"}, "goldenratio", MENU_FAST,
     "Golden Ratio                = 1.618034...       1.42",
     nullptr, [](u64_t, u64_t) { return make_GoldenRatioRunnable(); }},
    {2, {"e", nullptr}, "e", MENU_MODERATE,
     "e                           = 2.718281...       4.02 / 4.02",
     nullptr, plain<ERunnable>},
    {3, {"pi", nullptr}, "pi", MENU_MODERATE,
     "Pi                          = 3.141592...       12.8 / 19.0",
     nullptr, plain<PiRunnable>},
    {4, {"arccoth", nullptr}, "arccoth", MENU_MODERATE,
     "ArcCoth(n)                                      6.25 - 72.8",
     &ARCCOTH_N, [](u64_t n, u64_t) { return make_ArcCothRunnable(n); }},
    {5, {"log", nullptr}, "log", MENU_MODERATE,
     "Log(n)                                        > 34.2",
     &LOG_N, [](u64_t n, u64_t words) { return make_LogRunnable(n, words); }},
    {6, {"apery", "zeta(3)"}, "zeta3", MENU_MODERATE,
     "Zeta(3) (Apery's Constant)  = 1.202056...       61.9 / 64.8",
     nullptr, plain<Zeta3Runnable>},
    {7, {"lemniscate", nullptr}, "lemniscate", MENU_MODERATE,
     "Lemniscate                  = 5.244115...       121. / 150.",
     nullptr, plain<LemniscateRunnable>},
    {8, {"catalan", nullptr}, "catalan", MENU_SLOW,
     "Catalan's Constant          = 0.915965...       279. / 313.",
     nullptr, plain<CatalanRunnable>},
    {9, {"gamma", nullptr}, "gamma", MENU_SLOW,
     "Euler-Mascheroni Constant   = 0.577215...       355. / 528.",
     nullptr, [](u64_t, u64_t words) { return make_EulerGamma_runnable(words); }},
    // The Euler-Mascheroni constant with the user's exponent: the menu takes
    // its ID but does not list it; its digits are checked against gamma's.
    {10, {"brent", nullptr}, "gamma", MENU_HIDDEN,
     nullptr,
     &EULER_B, [](u64_t b, u64_t) { return make_EulerGamma_override((kzp::s32_t)b); }},
};
// clang-format on

constexpr u32_t COUNT = sizeof(ROWS) / sizeof(ROWS[0]);

}  // namespace

const ConstantRow* constant_rows() { return ROWS; }
u32_t constant_count() { return COUNT; }

const ConstantRow* constant_row(u32_t id) { return id < COUNT ? &ROWS[id] : nullptr; }

const ConstantRow* constant_row_of_word(const std::string& word) {
  for (const ConstantRow& row : ROWS)
    for (const char* w : row.words)
      if (w != nullptr && word == w) return &row;
  return nullptr;
}

u64_t max_sqrt_parameter() { return SQRT_N.max; }
u64_t max_arccoth_parameter() { return ARCCOTH_N.max; }
u64_t max_log_parameter() { return LOG_N.max; }

std::string digit_table_file(const ConstantRow& row, u64_t parameter) {
  const bool selects = row.parameter == nullptr || row.parameter->selects_digits;
  return std::string(row.file_word) + "-" + std::to_string(selects ? parameter : 0) + ".txt";
}

const char* parameter_refusal(const ConstantRow& row, u64_t parameter) {
  static const char* const out_of_range = "Parameter out of range";
  const ConstantParameter* p = row.parameter;
  if (p == nullptr) return nullptr;
  // The order of the checks decides the text: 0 and 1 are perfect squares
  // rather than out of range for Sqrt(n).
  if (parameter > p->max) return out_of_range;
  if (p->unsuitable != nullptr && p->unsuitable(parameter)) return p->refusal;
  if (parameter < p->min) return out_of_range;
  return nullptr;
}

std::unique_ptr<Runnable> get_runnable(u32_t id, u64_t parameter, u64_t words) {
  const ConstantRow* row = constant_row(id);
  if (row == nullptr) throw InvalidConstantException("get_runnable()", (kzp::s32_t)id, parameter);
  if (const char* refusal = parameter_refusal(*row, parameter)) throw InvalidConstantParameterException(refusal);
  return row->make(parameter, words);
}

}  // namespace tarnex
