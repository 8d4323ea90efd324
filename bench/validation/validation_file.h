// The benchmark validation file (format 1.3): a text record of a finished
// computation closed by a checksum section that the validator verifies.
//
//   EF BB BF  header, user, system, constant, mode and memory, times, CPU
//             use, last digits, digit counts, binary hash, sanity block,
//             event log, "----"                      <- the signed body
//   CR LF CR LF "Checksum0: " ... CR LF "Checksum1: " ... CR LF
//
// Every line ends in CR LF.
#pragma once
#include <string>
#include <vector>
#include "digits/digit_counters.h"
#include "platform/system/clocks.h"
#include "platform/system/system_info.h"
#include "platform/types.h"

namespace kzp {
class BasicParallelizer;
class SwapDescriptor;
}  // namespace kzp

namespace tarnex {

// The last kept decimal digits and the number of digits before the first.
struct LastDigits {
  kzp::u64_t index = 0;
  std::string digits;
};

// A run's result as the session keeps it.
struct RunRecord {
  std::string start_date;
  std::string end_date;
  double total_computation_time = 0;  // seconds by the run's CPU-usage timer
  double wall_time = 0;               // seconds from start to end
  LastDigits last_digits;
  kzp::DigitCounters counts;
  kzp::u64_t binary_hash = 0;  // floor(x 10^dec) mod 2^61 - 1
};

// What a run hands to the validation file after its reports.
struct ValidationInput {
  std::string program_version;  // "1.0.0 Build 1000"
  std::string tuning;           // the build's description
  std::string name;             // short name of the constant: the file's name
  std::string constant;         // long name
  std::string algorithm;
  int swap_mode = 0;
  kzp::u64_t tasks = 1;
  kzp::u64_t working_memory = 0;
  kzp::u64_t total_memory = 0;
  const kzp::BasicParallelizer* framework = nullptr;
  const kzp::SwapDescriptor* swap = nullptr;  // swap runs only
  std::string swap_config;                    // the swap configuration text (swap runs)
  kzp::u64_t decimal_digits = 0;
  kzp::u64_t hex_digits = 0;  // 0: hexadecimal output disabled
  const RunRecord* result = nullptr;
  const kzp::Environment::SystemInfo* system = nullptr;
  const kzp::CpuUsageTimer* cpu_timer = nullptr;
  const std::vector<kzp::ClockSample>* samples = nullptr;
  std::string event_log;
  kzp::s64_t spot_check = 0;
  bool contiguous = true;
};

// The user line: the value of "Username:" in "Username.txt", looked for in
// the program's folder, then the folder above it; otherwise the reason.
std::string read_user_name(const std::string& program_folder);

// The text blocks of the file, each ending in CR LF.
std::string system_info_text(const kzp::Environment::SystemInfo& info);
std::string last_digits_text(const LastDigits& last);
std::string digit_counts_text(const kzp::DigitCounters& counts, bool hex_enabled);

class ValidationFile {
 public:
  explicit ValidationFile(const ValidationInput& input, const std::string& program_folder);

  std::string name;
  std::string body;  // from the byte-order mark through "----"
  std::string checksum0;
  std::string checksum1;
  std::string checksum_section;

  // The path of a file written now: name, " - ", the local date and time as
  // YYYYMMDD-hhmmss, ".txt", in the working folder. When that file exists
  // (another run ended in the same second) " (2)", " (3)", ... go before
  // ".txt": a file is never replaced.
  std::string pick_path(const std::string& folder = std::string()) const;
  // Writes a new file in the folder (the working folder when empty), prints
  // "Validation File: " and its path, and answers the path. A file that
  // cannot be made or written in full throws FileIO::FileException; a partly
  // written file is removed.
  std::string write(const std::string& folder = std::string()) const;
};

}  // namespace tarnex
