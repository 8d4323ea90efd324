// The catalogue: descriptors by ID with their names, colours and algorithm
// texts, the parameter refusals, the Euler-Mascheroni exponent, the Log(n)
// descriptor and the interactive constant menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "constants/constant_catalogue.h"
#include "constants/runnable.h"
#include "constants/series_leaves.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using kzp::s32_t;
using kzp::u64_t;

// True for 64-bit words. Parameter ceilings and word counts below differ between the two word
// widths.
constexpr bool WIDE = sizeof(kzp::wtype) == 8;

// One descriptor's expected identity, as returned by get_runnable for an ID and parameter.
struct Expected {
  u32_t id;
  u64_t parameter;
  const char* name;
  const char* long_name;
  char colour;
  s32_t count;
};

TEST(Catalogue, DescriptorsByID) {
  // ID 10 shares ID 9's short name, and only its long name marks the parameter override.
  const std::vector<Expected> cases = {
      {0, 2, "Sqrt(2)", "Square Root of 2", 'P', 1},
      {1, 99, "Golden Ratio", "Golden Ratio", 'P', 1},
      {2, 0, "e", "e", 'G', 2},
      {3, 0, "Pi", "Pi", 'G', 2},
      {4, 65535, "ArcCoth(65535)", "ArcCoth(65535)", 'G', 1},
      {6, 0, "Zeta(3)", "Zeta(3) - Apery's Constant", 'G', 2},
      {7, 0, "Lemniscate", "Lemniscate Constant", 'G', 2},
      {8, 0, "Catalan", "Catalan's Constant", 'B', 2},
      {9, 0, "Euler's Constant", "Euler-Mascheroni Constant", 'B', 2},
      {10, 62, "Euler's Constant", "Euler-Mascheroni Constant (parameter override)", 'B', 2},
  };
  for (const Expected& c : cases) {
    std::unique_ptr<Runnable> r = get_runnable(c.id, c.parameter, 1000);
    SCOPED_TRACE(c.id);
    EXPECT_EQ(r->get_name(), c.name);
    EXPECT_EQ(r->get_long_name(), c.long_name);
    EXPECT_EQ(r->get_color(), c.colour);
    EXPECT_EQ(r->algorithm_count, c.count);
    // Every descriptor listed reports the same digit ceiling of 1,000,000,000,000,050.
    EXPECT_EQ(r->get_max_digits(), 1000000000000050ull);
  }
}

// Passes only when get_runnable throws InvalidConstantParameterException with exactly this message
// and code 0. Acceptance is reported as a failure, and any other exception type escapes and fails
// the calling test.
void expect_refused(u32_t id, u64_t parameter, const char* message) {
  try {
    get_runnable(id, parameter, 100);
    ADD_FAILURE() << "accepted ID " << id << " parameter " << parameter;
  } catch (const InvalidConstantParameterException& e) {
    EXPECT_STREQ(e.what(), message) << id << " " << parameter;
    EXPECT_EQ(e.code, 0);
  }
}

TEST(Catalogue, ParameterLimits) {
  const char* square = "This is a perfect square.";
  const char* range = "Parameter out of range";
  // Zero, one and the squares 4, 16 and 65535² = 4,294,836,225 are all refused with the square
  // message.
  for (u64_t n : {0ull, 1ull, 4ull, 16ull, 4294836225ull}) expect_refused(0, n, square);
  // The largest value of a word, 2^64 − 1 or 2^32 − 1, is accepted, as is the value just below it.
  const u64_t top_sqrt = WIDE ? 18446744073709551615ull : 4294967295ull;
  EXPECT_NO_THROW(get_runnable(0, top_sqrt, 100));
  EXPECT_NO_THROW(get_runnable(0, top_sqrt - 1, 100));
  if (WIDE) {
    expect_refused(0, 18446744065119617025ull, square);  // (2^32 - 1)^2
  } else {
    expect_refused(0, 4294967296ull, range);  // a radicand beyond one word is not cut
  }
  // ArcCoth accepts up to 2^32 − 1 with 64-bit words and 65,535 with 32-bit words. One more is
  // refused, and so is 1 at the low end.
  const u64_t top_arccoth = WIDE ? 4294967295ull : 65535;
  EXPECT_NO_THROW(get_runnable(4, top_arccoth, 100));
  expect_refused(4, top_arccoth + 1, range);
  expect_refused(4, 1, range);
  // Log's ceiling is 2^31 − 1 or 32,767, depending on word width, and n = 1 is refused.
  const u64_t top_log = WIDE ? 2147483647ull : 32767;
  expect_refused(5, top_log + 1, range);
  expect_refused(5, 1, range);
  // The override exponent ranges from 2 to 62, and both 1 and 63 are refused.
  EXPECT_NO_THROW(get_runnable(10, 2, 100));
  expect_refused(10, 63, range);
  expect_refused(10, 1, range);
  // An unknown ID throws a different exception type with code 1. Its detail lists the ID and the
  // parameter on indented lines.
  try {
    get_runnable(11, 7, 100);
    ADD_FAILURE();
  } catch (const InvalidConstantException& e) {
    EXPECT_EQ(e.detail, "    Constant ID: 11\n    Parameter:   7\n");
    EXPECT_STREQ(e.title, "Invalid Constant ID");
    EXPECT_STREQ(e.location, "get_runnable()");
    EXPECT_EQ(e.code, 1);
    // A copy keeps its own text.
    InvalidConstantException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
  }
}

TEST(Catalogue, AlgorithmTexts) {
  std::unique_ptr<Runnable> sqrt2 = get_runnable(0, 2, 100);
  EXPECT_EQ(sqrt2->get_algorithm(0, 1), "1st order Newton's Method");
  // Sqrt has a single algorithm text, so any index, here 7, returns it.
  EXPECT_EQ(sqrt2->get_algorithm(7, 1), "1st order Newton's Method");
  std::unique_ptr<Runnable> pi = get_runnable(3, 0, 100);
  EXPECT_EQ(pi->get_algorithm(0, 1), "Chudnovsky Formula      (fastest)\n");
  EXPECT_EQ(pi->get_algorithm(1, 1), "Ramanujan's Formula     (~40% slower)\n");
  EXPECT_EQ(pi->get_algorithm(2, 1).substr(0, 41), "Chudnovsky Formula      (reduced memory)\n");
  // Pi has texts for indices 0 to 3 only, and index 4 gives an empty string.
  EXPECT_EQ(pi->get_algorithm(4, 1), "");
  EXPECT_EQ(get_runnable(2, 0, 1)->get_algorithm(1, 1), "Taylor Series of exp(-1)   (same speed)");
  EXPECT_EQ(get_runnable(2, 0, 1)->get_algorithm(2, 1), "");
  EXPECT_EQ(get_runnable(4, 3, 1)->get_algorithm(5, 1), "Taylor Series of ArcCoth(x)");
  EXPECT_EQ(get_runnable(6, 0, 1)->get_algorithm(1, 1), "Amdeberhan-Zeilberger Formula (short)   (slightly slower)");
  EXPECT_EQ(
      get_runnable(7, 0, 1)->get_algorithm(1, 1),
      "Sebah's Formula     (20% slower)\n\n            Lemniscate = 8 * ArcSinlemn(2/3) - 4 * ArcSinLemn(7/137)\n");
  EXPECT_EQ(get_runnable(8, 0, 1)->get_algorithm(0, 1), "Lupas Formula       (fastest)");
  std::unique_ptr<Runnable> euler = get_runnable(10, 20, 1);
  // The refined variant runs at one exponent below the parameter: with 20, the refined text shows
  // 2^19 and the plain text 2^20.
  EXPECT_EQ(euler->get_algorithm(0, 1), "Brent-McMillan with Refinement ( n = 2^19 )");
  EXPECT_EQ(euler->get_algorithm(1, 1), "Brent-McMillan ( n = 2^20 )");
  EXPECT_EQ(euler->get_algorithm(2, 1), "");
}

TEST(Catalogue, EulerExponentFromPrecision) {
  // b: the smallest b >= 2 with 2^b >= (nats per word) words / 4 + 10.
  const u64_t scale = WIDE ? 1 : 2;  // the same nats in 32-bit words
  // Traced with 64-bit words at 44.361 nats each. For 0 words the target is 10, and 2^4 = 16 is
  // the first power of two reaching it, so b = 4. For 91 words, 4036.9 / 4 + 10 ≈ 1019.2 ≤ 1024 =
  // 2^10, so b = 10. For 92 words the target is about 1030.3, so b = 11.
  EXPECT_EQ(euler_exponent_for(0), 4);
  EXPECT_EQ(euler_exponent_for(91 * scale), 10);
  EXPECT_EQ(euler_exponent_for(92 * scale), 11);
  EXPECT_EQ(euler_exponent_for(1000000 * scale), 24);
  std::unique_ptr<Runnable> r = get_runnable(9, 0, 91 * scale);
  EXPECT_EQ(static_cast<EulerGammaRunnable*>(r.get())->b, 10);
  // prepare() recomputes the exponent from the new precision, replacing the one chosen at
  // construction.
  r->prepare(92 * scale);
  EXPECT_EQ(static_cast<EulerGammaRunnable*>(r.get())->b, 11);
  // The override keeps its parameter.
  std::unique_ptr<Runnable> o = get_runnable(10, 7, 0);
  // For ID 10 the exponent is the given parameter, which prepare() leaves unchanged.
  o->prepare(1000000);
  EXPECT_EQ(static_cast<EulerGammaRunnable*>(o.get())->b, 7);
}

// The override's parameter is checked against the digits before any formula
// is built: too small to reach the precision, or so large that the series'
// terms outgrow any machine; the formulas then are not made at all.
TEST(Catalogue, EulerOverrideParameterMustSuitThePrecision) {
  const std::string small = "The current parameter is too small to meet the target precision.";
  const std::string large = "The current parameter is too large for the target precision.";
  struct Case {
    u64_t b, words;
    const std::string* problem;  // null: none
  };
  // 60 words: some 1,000 digits (vesk) or 500 (corvo); the exponent they need is 10 or 9.
  const Case cases[] = {
      {4, 60, &small},         {10, 60, nullptr},
      {20, 60, nullptr},       {24, 60, nullptr},
      {40, 60, &large},        {62, 60, &large},
      {30, 1u << 24, nullptr}, {(u64_t)euler_exponent_for(1ull << 36), 1ull << 36, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("b = " + std::to_string(c.b) + ", " + std::to_string(c.words) + " words");
    std::unique_ptr<Runnable> r = get_runnable(10, c.b, c.words);
    EXPECT_EQ(r->precision_problem(c.words), c.problem ? *c.problem : std::string());
    if (c.problem != nullptr) {
      // A precision problem makes get_B return no formula at all.
      EXPECT_EQ(r->get_B(1, DigitCounts{c.words, 1000, 831}, 1), nullptr);
    }
  }
  // An exponent that suits the precision does build a formula, which shows the nullptr above comes
  // from the check.
  EXPECT_NE(get_runnable(10, 10, 60)->get_B(1, DigitCounts{60, 1000, 831}, 1), nullptr);
  // The catalogue's own choice always suits.
  for (u64_t w : {60ull, 100000ull}) EXPECT_EQ(get_runnable(9, 0, w)->precision_problem(w), "");
}

TEST(Catalogue, EulerParameterTooSmallIsRefused) {
  // Any exponent the catalogue chooses is enough.
  for (u64_t w : {0ull, 91ull, 1000ull, 123456789ull}) EXPECT_TRUE(euler_parameter_suffices(euler_exponent_for(w), w));
  // Exponent 62 passes at a billion words, so euler_parameter_suffices reports only whether the
  // exponent is too small.
  EXPECT_TRUE(euler_parameter_suffices(62, 1000000000));
  // 1000 64-bit words (44,361 nats) against b = 13 (32,768 nats).
  const u64_t words = WIDE ? 1000 : 2000;
  kzp_test::ScopedCapture capture;
  try {
    // The refusal is both thrown and printed, together with its target and limit lines.
    check_euler_parameter(13, words);
    ADD_FAILURE() << "a too small parameter was accepted";
  } catch (const InvalidConstantParameterException& e) {
    EXPECT_STREQ(e.what(), "The current parameter is too small to meet the target precision.");
  }
  const std::string& text = capture.sink.text;
  EXPECT_NE(text.find("The current parameter is too small to meet the target precision.\n"), std::string::npos);
  EXPECT_NE(text.find("Target: 19,265\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Limit:  14,230\n"), std::string::npos) << text;
  // One step up, exponent 14, passes at the same word count.
  EXPECT_NO_THROW(check_euler_parameter(14, words));
}

TEST(Catalogue, LogDescriptor) {
  // Capture starts first, because building the Log descriptor prints its formula-generation
  // progress.
  kzp_test::ScopedCapture capture;
  std::unique_ptr<Runnable> r = get_runnable(5, 10, 1000000);
  LogRunnable* log = static_cast<LogRunnable*>(r.get());
  EXPECT_EQ(r->get_name(), "Log(10)");
  EXPECT_EQ(r->get_long_name(), "Log(10)");
  EXPECT_EQ(r->algorithm_count, 2);
  EXPECT_EQ(log->get_formula_name(0), "Machin (primary)");
  EXPECT_EQ(log->get_formula_name(1), "Machin (secondary)");
  // Short names exist for indices 0 and 1 only. The long-name call at index 5 still yields the
  // secondary text.
  EXPECT_EQ(log->get_formula_name(2), "");
  EXPECT_EQ(log->get_formula_long_name(0), "Primary Machin-like Formula (4 terms)");
  EXPECT_EQ(log->get_formula_long_name(5), "Secondary Machin-like Formula (4 terms)");
  EXPECT_EQ(r->get_algorithm(0, 0).substr(0, 10), "Log[10] = ");
  EXPECT_EQ(r->get_algorithm(2, 0), "");
  EXPECT_NE(capture.sink.text.find("Generating Primary Formula...       "), std::string::npos);
  EXPECT_NE(capture.sink.text.find("Generating Secondary Formula...     "), std::string::npos);
  // verify_log_formula returns 0 for each of the two generated formulas with n = 10.
  for (int i = 0; i < 2; i++) EXPECT_EQ(verify_log_formula(log->formulas[i], 10), 0);
  // The largest n of this program is accepted.
  EXPECT_NO_THROW(get_runnable(5, max_log_parameter(), 1000));
  // The constructor rejects n = 1 fatally, so it runs in a death-test child. The child must end
  // with exit code 1 and print the out-of-range text.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        LogRunnable bad(1, 100);
      },
      ::testing::ExitedWithCode(1), "Parameter out of range");
}

// Feeds the console one answer per line.
class Answers : public kzp::Console::InputSource {
 public:
  explicit Answers(std::string text) : text_(std::move(text)) {}
  // Hands out up to the requested bytes and drops them from the front. Once the text is used up,
  // read returns 0.
  kzp::siL_t read(char* data, kzp::upL_t bytes) override {
    const kzp::upL_t n = std::min<kzp::upL_t>(bytes, text_.size());
    text_.copy(data, n);
    text_.erase(0, n);
    return (kzp::siL_t)n;
  }

 private:
  std::string text_;
};

// Runs the interactive menu once against scripted answers. capture is declared first, so it is
// built before the menu prints. id and parameter start at 99, so any value the menu leaves in them
// is visible.
struct MenuRun {
  kzp_test::ScopedCapture capture;
  Answers answers;
  u32_t id = 99;
  u64_t parameter = 99;
  std::unique_ptr<Runnable> runnable;
  explicit MenuRun(const std::string& input) : answers(input) {
    kzp::Console::set_input_source(&answers);
    runnable = select_runnable(id, parameter, 100);
    // The console is reset to no input source, so the local answers are not used after they are
    // gone.
    kzp::Console::set_input_source(nullptr);
  }
};

TEST(ConstantMenu, ScreenWithItsColours) {
  // <7> white, <13> 'P', <10> 'G', <9> 'B'.
  const std::string screen =
      "<7>Compute a Constant: (in ascending order of difficulty to compute)\n\n"
      "  #         Constant                      Value        Approximate Difficulty*\n\n"
      "<7>Fast Constants:\n<13>"
      "  0         Sqrt(n)                                         1.42\n"
      "  1         Golden Ratio                = 1.618034...       1.42\n<7>\n"
      "<7>Moderate Constants:\n<10>"
      "  2         e                           = 2.718281...       4.02 / 4.02\n"
      "  3         Pi                          = 3.141592...       12.8 / 19.0\n"
      "  4         ArcCoth(n)                                      6.25 - 72.8\n"
      "  5         Log(n)                                        > 34.2\n"
      "  6         Zeta(3) (Apery's Constant)  = 1.202056...       61.9 / 64.8\n"
      "  7         Lemniscate                  = 5.244115...       121. / 150.\n\n"
      "<7>Slow Constants:\n<9>"
      "  8         Catalan's Constant          = 0.915965...       279. / 313.\n"
      "  9         Euler-Mascheroni Constant   = 0.577215...       355. / 528.\n\n"
      "<7>*Actual numbers will vary. Radix conversion = 1.00\n\n"
      "Enter your choice:\n<7>option: ";
  MenuRun m("3\n");
  // sink.log keeps the colour tags, while sink.text, used below, holds the same output without
  // them.
  EXPECT_EQ(m.capture.sink.log.substr(0, screen.size()), screen);
}

TEST(ConstantMenu, ChoicesAndPrompts) {
  {
    MenuRun m("11\n3\n");  // 11 is out of range and asked again
    EXPECT_EQ(m.id, 3u);
    EXPECT_EQ(m.parameter, 0u);
    EXPECT_EQ(m.runnable->get_name(), "Pi");
    const std::string& t = m.capture.sink.text;
    EXPECT_EQ(t.find("Compute a Constant: (in ascending order of difficulty to compute)\n\n"), 0u);
    EXPECT_NE(t.find("  9         Euler-Mascheroni Constant   = 0.577215...       355. / 528.\n\n"), std::string::npos);
    // "option: " twice in a row shows the prompt was repeated after the refused choice 11.
    EXPECT_NE(t.find("Enter your choice:\noption: option: "), std::string::npos);
  }
  {
    MenuRun m("0\n16\n1\n3\n");  // a perfect square, then 1 (below range), then 3
    EXPECT_EQ(m.id, 0u);
    EXPECT_EQ(m.parameter, 3u);
    EXPECT_EQ(m.runnable->get_name(), "Sqrt(3)");
    const std::string& t = m.capture.sink.text;
    EXPECT_NE(t.find("This number is a perfect square.\nPlease choose something more interesting :)\n"),
              std::string::npos);
    // The square message appears only once: 16 triggers it, while 1 is refused for being below the
    // range.
    EXPECT_EQ(t.find("perfect square", t.find("perfect square") + 20), std::string::npos);
  }
  {
    MenuRun m("10\n63\n1\n62\n");
    EXPECT_EQ(m.id, 10u);
    EXPECT_EQ(m.parameter, 62u);
    EXPECT_NE(m.capture.sink.text.find("Select a parameter:\nn = 2^"), std::string::npos);
    // Parameter 62 is the top of the override's range and shows in the plain algorithm's text.
    EXPECT_EQ(m.runnable->get_algorithm(1, 0), "Brent-McMillan ( n = 2^62 )");
  }
  {
    MenuRun m("4\n7\n");
    EXPECT_EQ(m.runnable->get_name(), "ArcCoth(7)");
    EXPECT_EQ(m.parameter, 7u);
  }
  // Constants that take no parameter leave it at 0.
  for (const char* in : {"1\n", "2\n", "6\n", "7\n", "8\n", "9\n"}) {
    MenuRun m(in);
    EXPECT_EQ(m.parameter, 0u) << in;
  }
  try {
    u64_t p = 5;
    prompt_runnable(p, 12, 100);
    ADD_FAILURE();
  } catch (const InvalidConstantException& e) {
    // The detail reports parameter 0, not the 5 held in p on entry.
    EXPECT_EQ(e.detail, "    Constant ID: 12\n    Parameter:   0\n");
  }
}

// The rows as the settings, checkpoints, command lines and digit tables of
// earlier runs know them: an ID never moves and a word never changes.
struct KnownRow {
  // The fixed constant ID.
  u32_t id;
  // The words that select this constant, in table order.
  std::vector<std::string> words;
  // The word used in the digit table's file name.
  const char* file_word;
  // Whether the constant is listed in the menu, that is, its group is not MENU_HIDDEN.
  bool listed;
};

TEST(Catalogue, RowsKeepTheirIDsWordsAndRanges) {
  const std::vector<KnownRow> known = {
      {0, {"sqrt"}, "sqrt", true},
      {1, {"phi", "goldenratio"}, "goldenratio", true},
      {2, {"e"}, "e", true},
      {3, {"pi"}, "pi", true},
      {4, {"arccoth"}, "arccoth", true},
      {5, {"log"}, "log", true},
      {6, {"apery", "zeta(3)"}, "zeta3", true},
      {7, {"lemniscate"}, "lemniscate", true},
      {8, {"catalan"}, "catalan", true},
      {9, {"gamma"}, "gamma", true},
      // The exponent form computes gamma: its digits are checked against gamma's.
      {10, {"brent"}, "gamma", false},
  };
  // The catalogue must hold exactly these eleven rows, so a new row must be added here as well.
  ASSERT_EQ(constant_count(), known.size());
  for (const KnownRow& k : known) {
    SCOPED_TRACE(k.id);
    const ConstantRow* row = constant_row(k.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, k.id);
    EXPECT_STREQ(row->file_word, k.file_word);
    EXPECT_EQ(row->menu_group != MENU_HIDDEN, k.listed);
    std::vector<std::string> words;
    for (const char* w : row->words)
      if (w != nullptr) words.push_back(w);
    EXPECT_EQ(words, k.words);
    // Every word resolves back to this very row pointer.
    for (const std::string& w : k.words) EXPECT_EQ(constant_row_of_word(w), row) << w;
    // The menu's range is the one get_runnable takes: its ends accepted, one
    // beyond them refused.
    if (const ConstantParameter* p = row->parameter) {
      EXPECT_NO_THROW(get_runnable(k.id, p->min, 100));
      EXPECT_NO_THROW(get_runnable(k.id, p->max, 100));
      EXPECT_THROW(get_runnable(k.id, p->min - 1, 100), InvalidConstantParameterException);
      // One past the maximum is tried only when the maximum is below the top of u64_t, since
      // adding 1 there would wrap to 0.
      if (p->max != ~u64_t(0)) {
        EXPECT_THROW(get_runnable(k.id, p->max + 1, 100), InvalidConstantParameterException);
      }
    }
  }
  EXPECT_EQ(constant_row(11), nullptr);
  // Lookup needs an exact word: "zeta3" is only a file word, "Pi" differs in case from "pi", and
  // neither the empty word nor "sqrt:2" is a word.
  for (const char* w : {"zeta3", "Pi", "", "sqrt:2"}) EXPECT_EQ(constant_row_of_word(w), nullptr) << w;
}

// The tables of known digits a run is checked against: the parameter names
// the table where it selects the digits, and the exponent of the
// Euler-Mascheroni formula does not.
TEST(Catalogue, DigitTableFiles) {
  struct Case {
    u32_t id;
    u64_t parameter;
    const char* file;
  };
  // The file name is the file word, a dash and the parameter. ID 10 always uses gamma-0.txt,
  // whatever its exponent.
  const Case cases[] = {
      {3, 0, "pi-0.txt"},      {0, 2, "sqrt-2.txt"},   {5, 10, "log-10.txt"},
      {4, 2, "arccoth-2.txt"}, {6, 0, "zeta3-0.txt"},  {9, 0, "gamma-0.txt"},
      {10, 40, "gamma-0.txt"}, {10, 2, "gamma-0.txt"}, {10, 62, "gamma-0.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(digit_table_file(*constant_row(c.id), c.parameter), c.file) << c.id;
}

struct Built {
  u32_t id;
  u64_t parameter;
  s32_t index;
  // An empty name means get_B must return no formula for that index.
  const char* name;  // empty: no formula for this index
  const char* long_name;
};

TEST(Catalogue, FormulaFactoriesAndNames) {
  const std::vector<Built> cases = {
      {0, 2, 0, "Newton", "Newton's Method"},
      {0, 2, 7, "Newton", "Newton's Method"},
      {1, 0, 3, "Newton", "Newton's Method"},
      {2, 0, 0, "exp(1)", "Taylor Series of exp(1)"},
      {2, 0, 1, "exp(-1)", "Taylor Series of exp(-1)"},
      {2, 0, 5, "exp(-1)", "Taylor Series of exp(-1)"},
      {3, 0, 0, "Chudnovsky", "Chudnovsky Formula"},
      {3, 0, 1, "Ramanujan", "Ramanujan's Formula"},
      {3, 0, 2, "Chudnovsky", "Chudnovsky Formula (reduced memory)"},
      {3, 0, 3, "Ramanujan", "Ramanujan's Formula (reduced memory)"},
      {3, 0, 4, "", ""},
      {4, 7, 3, "Taylor", "Taylor Series"},
      {5, 10, 0, "Machin (primary)", "Primary Machin-like Formula (4 terms)"},
      {5, 10, 1, "Machin (secondary)", "Secondary Machin-like Formula (4 terms)"},
      {5, 10, 2, "", ""},
      {6, 0, 0, "AZ (long)", "Amdeberhan-Zeilberger (long)"},
      {6, 0, 1, "AZ (short)", "Amdeberhan-Zeilberger (short)"},
      {6, 0, 2, "", ""},
      {7, 0, 0, "Gauss", "Gauss Formula"},
      {7, 0, 1, "Sebah", "Sebah's formula"},
      {8, 0, 0, "Lupas", "Lupas Formula"},
      {8, 0, 1, "Huvent", "Huvent's Formula"},
      {8, 0, -1, "", ""},
      {10, 10, 0, "Brent-McMillan (refined)", "Brent-McMillan with Refinement ( n = 2^9 )"},
      {10, 10, 1, "Brent-McMillan", "Brent-McMillan ( n = 2^10 )"},
      {10, 10, 2, "", ""},
  };
  kzp_test::ScopedCapture capture;
  // The second field is the decimal digit count, which the built formula keeps in counts.decimal.
  const DigitCounts counts{10, 100, 0};
  for (const Built& c : cases) {
    std::unique_ptr<Runnable> r = get_runnable(c.id, c.parameter, 10);
    std::unique_ptr<ConstantFormula_B> f = r->get_B(c.index, counts, 0);
    SCOPED_TRACE(std::to_string(c.id) + " index " + std::to_string(c.index));
    // Checks for an empty name by its first character.
    if (*c.name == 0) {
      EXPECT_FALSE(f);
      continue;
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->get_name(), c.name);
    EXPECT_EQ(f->get_long_name(), c.long_name);
    EXPECT_EQ(f->tasks, 1u);  // 0 is kept as 1
    EXPECT_EQ(f->counts.decimal, 100u);
    EXPECT_GT(f->memory_bytes, 0u);
  }
  // No formula prints nothing; swap formulas are not built in memory's place.
  EXPECT_EQ(capture.sink.text.find("Function not implemented"), std::string::npos);
  // Sqrt(n) and the golden ratio have their one swap algorithm, and no other.
  for (u32_t id : {0u, 1u}) {
    std::unique_ptr<Runnable> r = get_runnable(id, 2, 10);
    std::unique_ptr<ConstantFormula_S> s = r->get_S(0, counts, 1, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_long_name(), "Newton's Method");
    EXPECT_GT(s->disk_bytes, 0u);
    EXPECT_FALSE(r->get_S(1, counts, 1, 0, 0));
  }
  EXPECT_EQ(capture.sink.text.find("Function not implemented"), std::string::npos);
  // A constant without a swap form says so.
  struct MemoryOnly : Runnable {
    MemoryOnly() : Runnable(1) {}
    std::string get_name() const override { return "x"; }
    std::string get_algorithm(s32_t, u64_t) const override { return ""; }
  };
  EXPECT_FALSE(MemoryOnly().get_S(0, counts, 1, 0, 0));
  EXPECT_NE(capture.sink.text.find("Runnable::get_S() - Function not implemented"), std::string::npos);
}

TEST(Catalogue, MemoryEstimatesGrowWithTheDigits) {
  // The decimal output joins every estimate: more digits at the same
  // precision ask for more memory.
  for (u32_t id : {0u, 3u, 7u}) {
    std::unique_ptr<Runnable> r = get_runnable(id, 2, 1000);
    // Both estimates use the same 1000-word precision and differ only in decimal output, 100
    // against 100,000 digits.
    const u64_t few = r->get_B(0, {1000, 100, 0}, 1)->memory_bytes;
    const u64_t many = r->get_B(0, {1000, 100000, 0}, 1)->memory_bytes;
    EXPECT_GT(many, few) << id;
  }
}

TEST(LogFormulaScreen, ShowsBothFormulasForAnyN) {
  kzp_test::ScopedCapture capture;
  // The first answer is n = 10 and the second is the decimal digit count.
  Answers answers("10\n1000000\n");
  kzp::Console::set_input_source(&answers);
  print_log_formula();
  kzp::Console::set_input_source(nullptr);
  const std::string& t = capture.sink.text;
  EXPECT_EQ(t.find("\nLog(n)\nn = "), 0u) << t;
  EXPECT_NE(t.find("\nDecimal Digits\ndec = "), std::string::npos);
  const size_t primary = t.find("Primary Formula:\n\n        Log[10] = \n");
  const size_t secondary = t.find("Secondary Formula:\n\n        Log[10] = \n");
  ASSERT_NE(primary, std::string::npos) << t;
  ASSERT_NE(secondary, std::string::npos) << t;
  // Each term is searched from the start of its own heading. The secondary heading is printed
  // after the primary one, so the primary term is only checked as appearing somewhere after the
  // primary heading.
  EXPECT_NE(t.find("                    + 478 * ArcCoth[251]\n", primary), std::string::npos);
  EXPECT_NE(t.find("                    + 180 * ArcCoth[99]\n", secondary), std::string::npos);
}

}  // namespace
