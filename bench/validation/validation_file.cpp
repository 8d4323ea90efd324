/*
 * Assembles and writes the benchmark validation file. The ValidationFile constructor builds body
 * in a fixed order from a ValidationInput and its RunRecord. It takes the user line from
 * Username.txt, the block texts from the helpers here and the sanity block from sanity_block. It
 * then computes the checksums over the finished body and the two run times. write creates a new
 * file under a name from pick_path, writes body followed by checksum_section and syncs it, and
 * removes the file again if any step fails.
 */
#include "bench/validation/validation_file.h"
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include "bench/validation/checksums.h"
#include "bench/validation/sanity.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/parallel/parallel.h"
#include "platform/text.h"
#include "storage/raw_file.h"
#include "storage/swap_file.h"
#include "storage/text_reader.h"

namespace tarnex {

using namespace kzp;
using Environment::bytes_line;
using Environment::count_line;

namespace {

const char USER_FILE[] = "Username.txt";
const u64_t USER_FILE_MAX_BYTES = 1 << 20;  // a name and a line or two

std::string line(const std::string& label, const std::string& value) { return label + value + "\r\n"; }

// The first line that contains "Username:" anywhere decides, with lines starting with '#' skipped.
// Blanks after the tag are skipped and the value ends at the first byte below 32, so the CR of a
// CR LF line end is dropped while UTF-8 bytes are kept. Example: "Username:   abc\r" gives "abc".
// A tag with nothing after it gives the not-found text.
std::string user_from_text(const std::string& text) {
  size_t start = 0;
  // The bound is <= so that text after the last newline is still read; start passes the size only
  // after that.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    if (l.empty() || l[0] == '#') continue;
    const size_t tag = l.find("Username:");
    if (tag == std::string::npos) continue;
    // 9 is the length of "Username:".
    std::string value = l.substr(tag + 9);
    if (value.empty()) break;
    size_t i = 0;
    while (i < value.size() && value[i] == ' ') i++;
    size_t j = i;
    while (j < value.size() && (unsigned char)value[j] >= 32) j++;
    return value.substr(i, j - i);
  }
  return std::string("Tag not found in ") + USER_FILE;
}

}  // namespace

std::string read_user_name(const std::string& program_folder) {
  // The first of the two files that exists decides, even when it cannot be opened.
  const std::string candidates[2] = {program_folder + USER_FILE, program_folder + "../" + USER_FILE};
  for (const std::string& path : candidates) {
    if (!file_exists(path)) continue;
    std::string text;
    try {
      TextReader reader = open_user_text_file(path, true, USER_FILE_MAX_BYTES, "user name file");
      text = reader.read_all();
    } catch (const FileIO::FileException&) {
      return std::string("Unable to open, ") + USER_FILE;
    }
    return user_from_text(text);
  }
  return std::string(USER_FILE) + " not found.";
}

std::string system_info_text(const Environment::SystemInfo& info) {
  std::string s;
  s += line("Operating System:      ", info.os_version.empty() ? "Unable to Detect" : info.os_version);
  s += "\r\n";
  s += "Processor(s):\r\n";
  s += line("    Name:              ", info.processor.name.empty() ? "Unable to Detect" : info.processor.name);
  // count_line and bytes_line are appended without a line end, so they supply the CR LF.
  s += "    Logical Cores:     " + count_line((s64_t)info.processor.logical_processors);
  s += "    Physical Cores:    " + count_line((s64_t)info.processor.cores);
  s += "    Sockets:           " + count_line((s64_t)info.processor.sockets);
  s += "    NUMA Nodes:        " + count_line((s64_t)info.processor.numa_nodes);
  s += line("    Base Frequency:    ", info.processor.base_frequency == 0
                                           ? "Unable to Detect"
                                           : to_string_commas(info.processor.base_frequency) + " Hz");
  s += "\r\n";
  s += "Motherboard:\r\n";
  s += line("    Manufacturer:      ", info.board.manufacturer);
  s += line("    Model:             ", info.board.product);
  s += line("    Version:           ", info.board.version);
  s += line("    Serial Number:     ", info.board.serial_number);
  s += "\r\n";
  s += "Memory:\r\n";
  s += "    Usable Memory:     " + bytes_line(info.usable_memory);
  s += "    Total Memory:      " + bytes_line(info.installed_memory);
  for (const auto& m : info.modules)
    s += line("    DIMM:              ", to_string_bytes(m.capacity) + " - " + m.manufacturer + " - " + m.part_number);
  s += "\r\n";
  return s;
}

std::string last_digits_text(const LastDigits& last) {
  std::string s = "Last Digits:\r\n";
  const std::string& d = last.digits;
  // Digits go in groups of ten separated by a blank, fifty to a line, and each line is closed by
  // the position of its last digit. Example: index 999,900 and 100 digits give two lines ending in
  // 999,950 and 1,000,000.
  for (size_t i = 0; i < d.size(); i++) {
    s += d[i];
    if ((i + 1) % 10 == 0) s += ' ';
    if ((i + 1) % 50 == 0) s += " :  " + to_string_commas(last.index + i + 1) + "\r\n";
  }
  // A partly filled last line still needs its line end, while a full one already has it. No digits
  // give only the title and a blank line.
  if (d.size() % 50 != 0) s += "\r\n";
  s += "\r\n";
  return s;
}

std::string digit_counts_text(const DigitCounters& counts, bool hex_enabled) {
  std::string s = "Dec Counts: {";
  for (int i = 0; i < 10; i++) s += (i ? "," : "") + std::to_string(counts.dec[i]);
  s += "}\r\n";
  if (hex_enabled) {
    s += "Hex Counts: {";
    for (int i = 0; i < 16; i++) s += (i ? "," : "") + std::to_string(counts.hex[i]);
    s += "}\r\n";
  }
  s += "\r\n";
  return s;
}

ValidationFile::ValidationFile(const ValidationInput& in, const std::string& program_folder) : name(in.name) {
  // The input's result, system and cpu_timer must be set, because they are used without a check.
  const RunRecord& r = *in.result;
  std::string& s = body;
  // The UTF-8 byte-order mark is part of body, so the checksums cover it.
  s = "\xEF\xBB\xBF";
  s += "Benchmark Validation File - DO NOT MODIFY\r\n\r\n";
  s += "Validation Version:    1.3\r\n\r\n";
  s += "Program:               tarnex v" + in.program_version + "\r\n";
  s += "Tuning:                " + in.tuning + "\r\n\r\n";
  s += "User:                  " + read_user_name(program_folder) + "\r\n\r\n";

  s += system_info_text(*in.system);

  s += line("Constant:              ", in.constant);
  s += line("Algorithm:             ", in.algorithm);
  s += line("Decimal Digits:        ", to_string_commas(in.decimal_digits));
  s += line("Hexadecimal Digits:    ", in.hex_digits == 0 ? "Disabled" : to_string_commas(in.hex_digits));

  s += line("Computation Mode:      ", in.swap_mode ? "Swap Mode" : "Ram Only");
  // Without a framework the line keeps an empty value.
  s += line("Threading Mode:        ", in.framework != nullptr ? in.framework->summary(in.tasks) : std::string());
  s += "Working Memory:        " + bytes_line(in.working_memory);
  s += "Total Memory:          " + bytes_line(in.total_memory);
  // The disk usage and swap configuration appear only in swap mode with a descriptor.
  if (in.swap_mode > 0 && in.swap != nullptr) {
    s += "\r\n";
    s += "Logical Peak Disk Usage:       " + bytes_line(in.swap->bytes_peak);
    s += "Logical Disk Bytes Read:       " + bytes_line(in.swap->bytes_read);
    s += "Logical Disk Bytes Written:    " + bytes_line(in.swap->bytes_written);
    s += "\r\n";
    s += in.swap_config;
  }
  s += "\r\n";

  TimeReport times;
  times.start_date = r.start_date;
  times.end_date = r.end_date;
  times.total_computation_time = r.total_computation_time;
  times.start_to_end_time = r.wall_time;
  // to_text appends the dates and both times to s.
  ComputationTimer::to_text(s, times, *in.cpu_timer);
  s += in.cpu_timer->to_text();
  s += "\r\n";

  s += last_digits_text(r.last_digits);
  s += digit_counts_text(r.counts, in.hex_digits != 0);
  s += "Binary Hash: Floor(bin * 10^dec) mod (2^61 - 1) = " + std::to_string(r.binary_hash) + "\r\n\r\n";

  // The static empty vector gives a reference that outlives the call when no samples were handed
  // in. With fewer than three samples, a contiguous run shows Unable to Validate.
  static const std::vector<ClockSample> no_samples;
  s += sanity_block(in.spot_check, in.contiguous, in.samples ? *in.samples : no_samples,
                    in.system->processor.base_frequency, r.wall_time);
  s += "\r\n";

  s += "Event Log:\r\n";
  s += in.event_log;
  s += "\r\n";
  s += "----";

  // The checksums are taken only after the body ends in "----". Any change to body after this
  // would no longer match checksum0 and checksum1.
  Checksums sums = compute_checksums(body, r.total_computation_time, r.wall_time);
  checksum0 = sums.checksum0;
  checksum1 = sums.checksum1;
  checksum_section = tarnex::checksum_section(sums);
}

std::string ValidationFile::pick_path(const std::string& folder) const {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
  const std::string stem = join_path(folder, name + " - " + stamp);
  std::string path = stem + ".txt";
  // Suffixes count up from 2 until neither check finds the path: "<name> - <stamp> (2).txt", then
  // (3), and so on.
  for (int k = 2; file_exists(path) || access(path.c_str(), F_OK) == 0; k++)
    path = stem + " (" + std::to_string(k) + ").txt";
  return path;
}

std::string ValidationFile::write(const std::string& folder) const {
  // Made new, never opened over an existing file: a second run that ends in
  // the same second gets the next free name.
  std::string path;
  int fd = -1;
  // pick_path and open are separate steps, so O_EXCL refuses a file made in between, and EEXIST
  // picks again. Attempt 100 raises, so at most 101 opens are tried. Any other error raises at
  // once.
  for (int attempt = 0; fd < 0; attempt++) {
    path = pick_path(folder);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && (errno != EEXIST || attempt >= 100))
      FileIO::FileException(errno, nullptr, path, "Unable to create file.").raise();
  }
  auto put = [fd](const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      // Each write call gets at most 1 GiB (0x40000000 bytes). A short write continues from where
      // it stopped, and an interrupted call is repeated.
      const size_t chunk = std::min<size_t>(text.size() - done, 0x40000000);
      const ssize_t n = ::write(fd, text.data() + done, chunk);
      if (n < 0 && errno == EINTR) continue;
      // A return of zero counts as failure, so the loop cannot spin without progress.
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return true;
  };
  bool written = put(body) && put(checksum_section);
  // A failure that leaves errno at 0 is reported as a full disk (ENOSPC).
  int error = written ? 0 : (errno != 0 ? errno : ENOSPC);
  // EINVAL from fdatasync is not counted as a failure; any other error is.
  if (written && fdatasync(fd) != 0 && errno != EINVAL) {
    written = false;
    error = errno;
  }
  // A close error counts only when the writes succeeded, so the first error is the one reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(path.c_str());
    FileIO::FileException(error, nullptr, path, "Unable to write file.").raise();
  }
  // The path is printed only for a file that was written in full, synced and closed.
  Console::print("Validation File: ", 'G');
  Console::println(path, 'P');
  Console::set_colour('w');
  return path;
}

}  // namespace tarnex
