/*
 * Prints the console report of a finished computation and checks its digits against a table.
 * print_summary and print_times show the constant, digit counts, dates, times, CPU use and the
 * last digits; spot_check searches a fixed folder list for the constant's table and compares
 * ten-digit groups read through a DigitReader; print_system_info prints the version, processor,
 * topology, memory and frequency lines.
 */
#include "bench/validation/reports.h"
#include <vector>
#include "constants/constant_catalogue.h"
#include "digits/digit_reader.h"
#include "digits/spot_check_table.h"
#include "platform/console/console.h"
#include "platform/system/os_info.h"
#include "platform/text.h"

namespace tarnex {

using namespace kzp;

void print_summary(const ReportConstant& c) {
  Console::println_padded(12, "Constant:", c.long_name, c.colour);
  Console::println_padded(12, "Algorithm:", c.algorithm, 'Y');
  Console::newline();
  Console::println_padded(22, "Decimal Digits:", to_string_commas(c.decimal), 'G');
  // A hexadecimal count of zero prints as Disabled.
  if (c.hex == 0)
    Console::println_padded(22, "Hexadecimal Digits:", "Disabled", 'g');
  else
    Console::println_padded(22, "Hexadecimal Digits:", to_string_commas(c.hex), 'G');
  Console::newline();
}

// Digits come in groups of ten, fifty to a line, each full line ending with the index of its last
// digit; e.g. 120 digits from index 1000 give lines ending 1050 and 1100, then 20 digits without
// an index.
void print_last_digits(const LastDigits& last, const std::string& long_name, char colour) {
  Console::print("Last Digits:  ");
  Console::println(long_name, colour);
  Console::set_colour('w');
  const std::string& d = last.digits;
  std::string text;
  for (size_t i = 0; i < d.size(); i++) {
    text += d[i];
    if ((i + 1) % 10 == 0) text += ' ';
    if ((i + 1) % 50 == 0) {
      Console::print(text, 'Y');
      Console::print(" :  ", 'w');
      Console::println(to_string_commas(last.index + i + 1), 'G');
      text.clear();
    }
  }
  if (!text.empty()) Console::println(text, 'Y');
  Console::println("", 'w');
}

void print_times(const ReportConstant& c, const RunRecord& record, const CpuUsageTimer& usage) {
  Console::newline();
  Console::println_padded(12, "Start Time:", record.start_date, 'Y');
  Console::println_padded(12, "End Time:", record.end_date, 'Y');
  Console::newline();
  Console::print("Total Computation Time:     ", 'G');
  Console::println_seconds(usage.wall_total(), 'Y');
  Console::print("Start-to-End Wall Time:     ", 'G');
  Console::println_seconds(record.wall_time, 'Y');
  Console::println("", 'w');
  usage.print();
  print_last_digits(record.last_digits, c.long_name, c.colour);
}

// The four places are tried under the program folder first, then relative to the working folder;
// an empty program folder skips the first four.
std::vector<std::string> spot_check_folders(const std::string& program_folder) {
  static const char* const places[4] = {"Binaries/Digits/", "Digits/", "../../Digits/", "../../../Digits/"};
  std::vector<std::string> folders;
  if (!program_folder.empty())
    for (const char* place : places) folders.push_back(program_folder + place);
  for (const char* place : places) folders.push_back(place);
  return folders;
}

s64_t spot_check(DigitReader& reader, u64_t digits, s32_t constant_id, u64_t parameter) {
  return spot_check(reader, digits, constant_id, parameter, Environment::executable_folder());
}

// Returns 0 when no check is possible, minus the position at the first mismatch, or the last
// position checked. Each entry reads the 10 digits just before its position and combines them as a
// decimal number; the loop stops at the first entry past digits.
s64_t spot_check(DigitReader& reader, u64_t digits, s32_t constant_id, u64_t parameter,
                 const std::string& program_folder) {
  const ConstantRow* row = constant_id < 0 ? nullptr : constant_row((u32_t)constant_id);
  if (row == nullptr) {
    Console::println_labelled("Spot Check", "Unavailable - Unrecognized constant.", 'Y');
    Console::set_colour('w');
    return 0;
  }
  const std::string file = digit_table_file(*row, parameter);
  std::unique_ptr<SpotCheckTable> table;
  for (const std::string& folder : spot_check_folders(program_folder)) {
    table = load_spot_check_table(folder + file);
    if (table) break;
  }
  if (!table) {
    Console::println_labelled("Spot Check", "Unavailable - Digit file not found.", 'Y');
    Console::set_colour('w');
    return 0;
  }
  Console::print("Spot Check: ");
  reader.set_raw_mode(true);
  u64_t last = 0;
  for (const auto& entry : *table) {
    const u64_t position = entry.first;
    if (position > digits) break;
    u8_t d[10];
    reader.read(position - 10, d, 10);
    u64_t value = 0;
    for (u8_t x : d) value = value * 10 + x;
    if (value != entry.second) {
      Console::print("Mismatch at ", 'R');
      Console::println(to_string_commas(position));
      Console::set_colour('w');
      return -(s64_t)position;
    }
    last = position;
  }
  // No entry was within the computed digits.
  if (last == 0) {
    Console::println("Unavailable - No suitable spot check entry.", 'Y');
    Console::set_colour('w');
    return 0;
  }
  Console::print("Good through ", 'G');
  Console::println(to_string_commas(last));
  Console::set_colour('w');
  return (s64_t)last;
}

// Zero means the count is unknown and prints as "?"; e.g. 16 gives "16 threads" and 1 gives "1
// thread".
std::string count_text(const std::string& noun, u64_t count) {
  if (count == 0) return "? " + noun + "s";
  if (count == 1) return "1 " + noun;
  return to_string_commas(count) + " " + noun + "s";
}

void print_system_info(const Environment::SystemInfo& info, const std::string& full_version) {
  Console::set_colour('t');
  Console::println_padded(22, "Version:", full_version, ' ');
  Console::println_padded(22, "Processor(s):", info.processor.name.empty() ? "Unable to Detect" : info.processor.name,
                          ' ');
  const auto& p = info.processor;
  Console::println_padded(22, "Topology:",
                          count_text("thread", p.logical_processors) + " / " + count_text("core", p.cores) + " / " +
                              count_text("socket", p.sockets) + " / " + count_text("NUMA node", p.numa_nodes),
                          ' ');
  // Installed memory is preferred, then usable memory, then a notice that neither was detected.
  if (info.installed_memory != 0)
    Console::println_padded(22, "Physical Memory:", to_string_u(info.installed_memory, FORMAT_COMMAS_UNITS), ' ');
  else if (info.usable_memory != 0)
    Console::println_padded(22, "Usable Memory:", to_string_u(info.usable_memory, FORMAT_COMMAS_UNITS), ' ');
  else
    Console::println_padded(22, "Memory:", "Unable to Detect", ' ');
  Console::println_padded(22, "CPU Base Frequency:",
                          p.base_frequency != 0 ? to_string_commas(p.base_frequency) + " Hz" : "Unable to Detect", ' ');
  Console::set_colour('w');
}

}  // namespace tarnex
