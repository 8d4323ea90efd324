// The console reports of a computation: the summary before it, the times and
// last digits after it, the spot check of the written digits against a table
// of known digits, and the system screen.
#pragma once
#include <string>
#include <vector>
#include "bench/validation/validation_file.h"
#include "platform/system/clocks.h"
#include "platform/system/system_info.h"
#include "platform/types.h"

namespace kzp {
class DigitReader;
}

namespace tarnex {

// The constant as the reports show it.
struct ReportConstant {
  std::string long_name;
  char colour = 'G';
  std::string algorithm;   // the formula's long name
  kzp::u64_t decimal = 0;  // digits computed
  kzp::u64_t hex = 0;      // 0: hexadecimal output disabled
};

void print_summary(const ReportConstant& c);
// Start and end dates, the two times, CPU use and the last digits.
void print_times(const ReportConstant& c, const RunRecord& record, const kzp::CpuUsageTimer& usage);
void print_last_digits(const LastDigits& last, const std::string& long_name, char colour);

// Where the tables of known digits are looked for, in this order: beside the
// program (its folder with Binaries/Digits/, Digits/, ../../Digits/ and
// ../../../Digits/; the third is the source tree's Digits/ for a program built
// in build/<program>/), then the same four from the working folder. An empty
// program folder (not known) gives the working folder's four only.
std::vector<std::string> spot_check_folders(const std::string& program_folder);

// Compares the digits that the reader holds with the first table
// "<word>-<parameter>.txt" found in spot_check_folders: +n good through digit
// n, -n mismatch at digit n, 0 no check possible. Without a folder, the
// running program's.
kzp::s64_t spot_check(kzp::DigitReader& reader, kzp::u64_t digits, kzp::s32_t constant_id, kzp::u64_t parameter);
kzp::s64_t spot_check(kzp::DigitReader& reader, kzp::u64_t digits, kzp::s32_t constant_id, kzp::u64_t parameter,
                      const std::string& program_folder);

// "? threads" for 0, "1 thread", "12 threads".
std::string count_text(const std::string& noun, kzp::u64_t count);
// The system screen.
void print_system_info(const kzp::Environment::SystemInfo& info, const std::string& full_version);

}  // namespace tarnex
