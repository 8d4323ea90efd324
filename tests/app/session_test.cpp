/*
 * Exercises the settings objects behind the menus, each setter returning nullptr on success or an
 * error string. A ComputationSession whose refresh only counts checks the digit setters,
 * compression limits, constant changes and output path checks. The tests assert that a refused
 * setting leaves the values as they were and refreshes nothing, while an accepted one refreshes
 * once. RamSession, the memory-cap prompt, the benchmark size screens and copy_session_settings
 * are driven directly or through scripted console answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include "app/benchmark.h"
#include "app/custom.h"
#include "app/ram_session.h"
#include "app/session.h"
#include "app/settings_menus.h"
#include "platform/system/os_info.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/scripted_console.h"
#include "tests/storage/temp_folder.h"

using namespace tarnex;
using kzp::u64_t;

namespace {

// A session whose refresh only counts.
struct CountingSession : ComputationSession {
  // The tests compare this count before and after each setter, which shows whether a change
  // rebuilt the computation.
  int refreshes = 0;
  void run() override {}
  void refresh() override { refreshes++; }
  int menu() override { return 1; }
};

// The precision column is only checked when the word type is 64 bits wide.
constexpr bool X64 = sizeof(kzp::wtype) == 8;

}  // namespace

TEST(Session, DigitCountsAndTheirLimits) {
  CountingSession s;
  EXPECT_EQ(s.digits.decimal, 50000000u);
  EXPECT_EQ(s.digits.hex, 41524102u);
  if (X64) {
    EXPECT_EQ(s.digits.precision, 2595258u);
  }

  struct Case {
    bool hex;  // set the hexadecimal count, else the decimal one
    u64_t value;
    const char* error;
    u64_t decimal, hex_digits, precision64;
  };
  // Setting either count derives the other. 1,000,000 decimal digits give 830,483 hex digits, and
  // 1,000,000 hex digits give 1,204,119 decimal. The lowest accepted counts are 100 decimal and 84
  // hex, so 99 and 83 are refused.
  const Case cases[] = {
      {false, 100, nullptr, 100, 84, 7},
      {false, 99, "# of digits is out of range", 0, 0, 0},
      {false, 1000000, nullptr, 1000000, 830483, 51907},
      {true, 1000000, nullptr, 1204119, 1000000, 62502},
      {true, 83, "# of digits is out of range", 0, 0, 0},
      {true, 84, nullptr, 101, 84, 7},
      {false, 1000000000000051ull, "# of digits is out of range", 0, 0, 0},
      // Beyond 2^52 a count cannot be converted exactly: a range error, not a stop.
      {false, u64_t(1) << 52, "# of digits is out of range", 0, 0, 0},
      {true, u64_t(1) << 52, "# of digits is out of range", 0, 0, 0},
      {false, ~u64_t(0), "# of digits is out of range", 0, 0, 0},
  };
  // All cases share one session, so a refused case must leave the previous case's values in place.
  for (const auto& c : cases) {
    const DigitCounts before = s.digits;
    const int refreshes = s.refreshes;
    const char* e = c.hex ? s.set_hex_digits(c.value) : s.set_decimal_digits(c.value);
    if (c.error) {
      ASSERT_NE(e, nullptr) << c.value;
      EXPECT_STREQ(e, c.error) << c.value;
      EXPECT_EQ(s.digits.decimal, before.decimal);
      EXPECT_EQ(s.refreshes, refreshes);
      continue;
    }
    EXPECT_EQ(e, nullptr) << c.value;
    EXPECT_EQ(s.digits.decimal, c.decimal);
    EXPECT_EQ(s.digits.hex, c.hex_digits);
    if (X64) {
      EXPECT_EQ(s.digits.precision, c.precision64);
    }
    // An accepted set refreshes exactly once, even though both counts change.
    EXPECT_EQ(s.refreshes, refreshes + 1);
  }
  // Hexadecimal output off: nothing else changes, no refresh.
  ASSERT_EQ(s.set_decimal_digits(1000000), nullptr);
  const int refreshes = s.refreshes;
  const u64_t precision = s.digits.precision;
  EXPECT_EQ(s.set_hex_digits(0), nullptr);
  EXPECT_EQ(s.digits.hex, 0u);
  EXPECT_EQ(s.digits.decimal, 1000000u);
  EXPECT_EQ(s.digits.precision, precision);
  EXPECT_EQ(s.refreshes, refreshes);
}

TEST(Session, CompressionNeedsAMillionDigits) {
  CountingSession s;
  ASSERT_EQ(s.set_decimal_digits(1000000), nullptr);  // 830,483 hexadecimal digits
  // ~0 digits per file asks for compression, and 830,483 hex digits are below the million it
  // needs.
  EXPECT_STREQ(s.set_digits_per_file(~u64_t(0)), "Too few digits to compress.");
  s.set_hex_digits(0);
  // With decimal output only, 100,000 per file is refused, while a million, or ~0, is accepted.
  EXPECT_STREQ(s.set_digits_per_file(100000), "Too few digits per file.");
  EXPECT_EQ(s.set_digits_per_file(~u64_t(0)), nullptr);
  EXPECT_EQ(s.set_digits_per_file(1000000), nullptr);
  EXPECT_EQ(s.digits_per_file, 1000000u);
  // The digit setter itself resets digits_per_file to 0, so setting 0 afterwards is still
  // accepted.
  ASSERT_EQ(s.set_decimal_digits(999999), nullptr);  // back to text output
  EXPECT_EQ(s.digits_per_file, 0u);
  EXPECT_EQ(s.set_digits_per_file(0), nullptr);
}

TEST(Session, ConstantAndAlgorithmChanges) {
  kzp_test::ScopedCapture capture;
  CountingSession s;
  EXPECT_EQ(s.set_constant(3, 0), nullptr);  // the same: nothing happens
  EXPECT_EQ(s.refreshes, 0);
  ASSERT_EQ(s.set_algorithm(1), nullptr);
  EXPECT_EQ(s.refreshes, 1);
  EXPECT_STREQ(s.set_algorithm(2), "Invalid Algorithm");  // Pi has two algorithms
  // Constant 0 takes its parameter as the number under the root, so 4 is refused.
  EXPECT_STREQ(s.set_constant(0, 4), "This is a perfect square.");
  EXPECT_STREQ(s.set_constant(5, 1), "Parameter out of range");
  EXPECT_STREQ(s.set_constant(11, 0), "Invalid Constant ID");
  // None of the three refused changes moved the session off constant 3.
  EXPECT_EQ(s.constant_id, 3);
  EXPECT_EQ(s.name, "Pi");
  // Sqrt(2) has one algorithm: the index falls back to 0.
  ASSERT_EQ(s.set_constant(0, 2), nullptr);
  EXPECT_EQ(s.algorithm, 0);
  EXPECT_EQ(s.name, "Sqrt(2)");
  EXPECT_EQ(s.long_name, "Square Root of 2");
  EXPECT_EQ(s.color, 'P');
  // Only the algorithm change and the switch to Sqrt(2) refreshed; the refused calls and the no-op
  // added nothing.
  EXPECT_EQ(s.refreshes, 2);
}

TEST(Session, OutputSizeForTheSettingsScreen) {
  // The aggregate order is precision, decimal, hex, matching the 1,000,000-digit row of the table
  // above.
  DigitCounts d{51907, 1000000, 830483};
  // With no compression, the output is the sum of both digit counts: 1,000,000 + 830,483.
  EXPECT_EQ(output_bytes(d, 0), 1830483u);
  EXPECT_EQ(output_bytes(d, ~u64_t(0)), 836289u);  // 415,241 + 52,631 x 8
}

TEST(Session, OutputPathProbeTouchesNoOtherFile) {
  storage_test::TempFolder t;
  // The path is accepted with or without a trailing slash, and the probe leaves nothing behind.
  EXPECT_TRUE(check_output_path(t.path));
  EXPECT_TRUE(check_output_path(t.path + "/"));
  EXPECT_TRUE(storage_test::list(t.path).empty());
  // A file that happens to carry the probe's name is somebody's: kept.
  storage_test::write_bytes(t / "pathcheck.ksf", "data");
  EXPECT_TRUE(check_output_path(t.path));
  EXPECT_EQ(storage_test::read_bytes(t / "pathcheck.ksf"), "data");
  EXPECT_EQ(storage_test::list(t.path).size(), 1u);
  EXPECT_FALSE(check_output_path(t / "missing"));
  ::chmod(t.path.c_str(), 0500);
  if (::geteuid() != 0) {
    EXPECT_FALSE(check_output_path(t.path));
  }
  ::chmod(t.path.c_str(), 0700);

  CountingSession s;
  // A path whose parent is missing is refused by the setter.
  EXPECT_STREQ(s.set_output_path(t / "missing/x"), "Unable to write to path.");
  EXPECT_EQ(s.set_output_path(t.path), nullptr);
  EXPECT_EQ(s.output_path, t.path);
}

// "Write Digits To" takes what "-o" takes: a writable folder, or a new one
// whose parent is a writable folder, made only once a run starts. A folder
// under a missing one, a file, or a folder under a file is asked again.
TEST(Session, WriteDigitsToTakesANewFolderUnderAnExistingOne) {
  storage_test::TempFolder t;
  storage_test::write_bytes(t / "file", "data");
  CountingSession s;
  const std::string refused[] = {t / "missing/new", t / "file", t / "file/new"};
  std::string answers;
  for (const std::string& path : refused) answers += path + "\n";
  // Three refused answers come first, then an accepted one. The menu keeps asking until it gets a
  // usable path, so the script must be used up exactly at the fourth answer.
  storage_test::Scripted scripted(answers + t / "new" + "\n");
  s.output_path_menu();
  EXPECT_TRUE(scripted.input.finished());
  EXPECT_EQ(s.output_path, t / "new");
  const std::string& text = scripted.text();
  size_t errors = 0;
  for (size_t at = text.find("Error: Unable to write to path."); at != std::string::npos;
       at = text.find("Error: Unable to write to path.", at + 1))
    errors++;
  EXPECT_EQ(errors, std::size(refused)) << text;
  // The menu does not create the new folder; it appears only after require_writable_folders.
  EXPECT_EQ(storage_test::list(t.path), std::vector<std::string>{"file"});
  s.require_writable_folders();
  struct stat st;
  ASSERT_EQ(::stat((t / "new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(RamSession, TasksFrameworkAndAllocator) {
  kzp_test::ScopedCapture capture;
  RamSession s;
  ASSERT_EQ(s.set_constant(0, 2), nullptr);
  ASSERT_NE(s.formula_b, nullptr);
  EXPECT_EQ(s.formula, s.formula_b.get());
  EXPECT_GT(s.memory_needed(), s.formula_b->memory_bytes);  // the tables count too
  // Zero tasks is raised to one, and the formula receives the same count.
  s.set_tasks(0);
  EXPECT_EQ(s.tasks, 1u);
  EXPECT_EQ(s.formula_b->tasks, 1u);
  const ConstantFormula_B* before = s.formula_b.get();
  s.set_tasks(1);  // the same: no refresh
  EXPECT_EQ(s.formula_b.get(), before);
  const u64_t need = s.memory_needed();
  // Changing the allocator leaves the memory estimate as it was.
  s.set_allocator(kzp::allocators[0]);
  EXPECT_EQ(s.memory_needed(), need);
  // Framework keys are matched by name, and an unknown key is refused with an error string.
  EXPECT_STREQ(s.set_framework("fast"), "Unknown framework.");
  EXPECT_EQ(s.set_framework("spawn"), nullptr);
  EXPECT_EQ(s.framework_in_use().key(), "spawn");
}

// A memory limit entered above what the program can count with is lowered to
// its cap: 0x77fffff1 bytes in corvo.
TEST(SettingsPrompts, MemoryCapOfThisProgram) {
  const u64_t cap = X64 ? 0x77FFFFFFFFFFFFF1ull : 0x77fffff1u;
  EXPECT_EQ(kzp::Environment::MEMORY_CAP, cap);
  struct Case {
    const char* answer;
    u64_t vesk, corvo;
  };
  const Case cases[] = {
      {"768M", u64_t(768) << 20, u64_t(768) << 20},
      {"1.875G", 0x78000000u, 0x77fffff1u},  // the cap + 15
      {"3G", u64_t(3) << 30, 0x77fffff1u},
      {"7.5E", 0x77FFFFFFFFFFFFF1ull, 0x77fffff1u},
  };
  // Answers carry binary suffixes. 768M stays under both caps, 3G is clamped only in corvo, and
  // 7.5E (0x7800000000000000) is clamped in both builds.
  for (const Case& c : cases) {
    storage_test::Scripted script(std::string(c.answer) + "\n");
    EXPECT_EQ(prompt_memory_cap(), X64 ? c.vesk : c.corvo) << c.answer;
    EXPECT_NE(script.text().find("Please Select a Memory Cap:"), std::string::npos);
  }
}

// The benchmark's size screens list the size presets in their order and
// choose their rows.
TEST(BenchmarkSession, SizeScreensChooseThePresetRows) {
  BenchmarkSession s;
  {
    // Rows are numbered from 1, so answer 6 selects index 5, the "1b" preset.
    storage_test::Scripted script("6\n");
    ASSERT_TRUE(s.select_decimal_size());
    EXPECT_EQ(s.benchmark_size, &kzp::decimal_size_presets()[5]);
    EXPECT_STREQ(s.benchmark_size->name, "1b");
    const std::string& text = script.text();
    const size_t first = text.find("  1             25,000,000 ");
    const size_t last = text.find(" 16      2,500,000,000,000 ");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(last, std::string::npos) << text;
    EXPECT_LT(first, last);
  }
  {
    // Answer 0 leaves the decimal screen with false. On the binary screen the row number is the
    // power of two, as row 20 shows 1,048,576, so 37 picks 2^37, the last preset.
    storage_test::Scripted script("0\n37\n");
    EXPECT_FALSE(s.select_decimal_size());
    s.select_binary_size();
    EXPECT_EQ(s.benchmark_size, &kzp::binary_size_presets().back());
    EXPECT_EQ(s.benchmark_size->size, u64_t(1) << 37);
    EXPECT_NE(script.text().find(" 20    1M   -         1,048,576 "), std::string::npos) << script.text();
  }
}

TEST(CustomComputation, CopyClampsWhatTheDestinationCannotTake) {
  kzp_test::ScopedCapture capture;
  CountingSession limit;
  const u64_t max = limit.runnable->get_max_digits();  // Pi's
  struct Case {
    const char* what;
    kzp::s32_t algorithm;
    DigitCounts digits;
    u64_t per_file;
    // expected
    kzp::s32_t algorithm_after;
    DigitCounts digits_after;
    u64_t per_file_after;
  };
  // The destination takes the source's values only where it can. Fewer than 100 decimal digits
  // rise to 100, and more than Pi's maximum fall to it. An algorithm Pi lacks becomes 0. At
  // 1,100,000 decimal digits there are too few hex digits to compress, so digits_per_file is
  // cleared.
  const Case cases[] = {
      {"too few digits", 1, digit_counts_from_decimal(50), 0, 1, digit_counts_from_decimal(100), 0},
      {"too few digits, hexadecimal off", 0, DigitCounts{3, 20, 0}, 0, 0, digit_counts_from_decimal(100), 0},
      {"more than the constant allows", 0, digit_counts_from_decimal(max + 1), 0, 0, digit_counts_from_decimal(max), 0},
      {"an algorithm Pi does not have", 7, digit_counts_from_decimal(5000), 0, 0, digit_counts_from_decimal(5000), 0},
      {"compressed, a million each", 0, digit_counts_from_decimal(2000000), 1000000, 0,
       digit_counts_from_decimal(2000000), 1000000},
      {"compressed, too few hexadecimal digits", 0, digit_counts_from_decimal(1100000), 1000000, 0,
       digit_counts_from_decimal(1100000), 0},
  };
  for (const Case& c : cases) {
    CountingSession source, destination;
    source.algorithm = c.algorithm;
    source.digits = c.digits;
    source.digits_per_file = c.per_file;
    copy_session_settings(destination, source);
    EXPECT_EQ(destination.algorithm, c.algorithm_after) << c.what;
    EXPECT_EQ(destination.digits.decimal, c.digits_after.decimal) << c.what;
    EXPECT_EQ(destination.digits.hex, c.digits_after.hex) << c.what;
    EXPECT_EQ(destination.digits.precision, c.digits_after.precision) << c.what;
    EXPECT_EQ(destination.digits_per_file, c.per_file_after) << c.what;
    // Every copy refreshes the destination once, whether or not anything was clamped.
    EXPECT_EQ(destination.refreshes, 1) << c.what;
  }
  // Onto itself: nothing happens.
  CountingSession s;
  s.digits = DigitCounts{3, 20, 0};
  copy_session_settings(s, s);
  // The out-of-range counts are left as they were, so no clamping ran.
  EXPECT_EQ(s.digits.decimal, 20u);
  EXPECT_EQ(s.refreshes, 0);
}
