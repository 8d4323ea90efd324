/*
 * Holds the settings of one computation and the steps every run shares. The setters check a value
 * against the constant's descriptor (runnable), derive the digit counts and precision, reset
 * compression when the counts get too small, and call the derived refresh so the formula and
 * memory figures stay current. A refused value leaves everything unchanged. Runs use the shared
 * steps: the folder and file checks before anything is reserved, reserve_blocks and lend_resources
 * to set up the computation, and keep_output then finish_run once the digits are written.
 */
#include "app/session.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include "app/command_line.h"
#include "app/identity.h"
#include "app/settings_menus.h"
#include "app/startup.h"
#include "numbers/digit_counts.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/parallel/parallel.h"
#include "platform/system/system_info.h"
#include "platform/text.h"
#include "storage/raw_file.h"

namespace tarnex {

using namespace kzp;

namespace {

// Hexadecimal digits in one word of this program.
constexpr u64_t HEX_PER_WORD = 2 * sizeof(wtype);
constexpr u64_t COMPRESSION_MINIMUM = 1000000;

}  // namespace

DigitCounts digit_counts_from_decimal(u64_t decimal) {
  const u64_t hex = DecToHex(decimal);
  return DigitCounts{hex / HEX_PER_WORD + 2, decimal, hex};
}

// With 8-byte words (16 hex digits each), 1,000,000 hex digits give a precision of 62,500 + 2 =
// 62,502 words.
DigitCounts digit_counts_from_hex(u64_t hex) { return DigitCounts{hex / HEX_PER_WORD + 2, HexToDec(hex), hex}; }

u64_t output_bytes(const DigitCounts& d, u64_t digits_per_file) {
  // Compressed output counts half a byte per hex digit and 8 bytes per 19 decimal digits, dividing
  // first: 1,000,000 decimal digits and no hex give 52,631 × 8 = 421,048 bytes. Text output takes
  // one byte per digit.
  if (digits_per_file != 0) return d.hex / 2 + d.decimal / 19 * 8;
  return d.decimal + d.hex;
}

//  Construction

ComputationSession::ComputationSession() {
  digits = digit_counts_from_decimal(50000000);
  // Built at the default digits' precision; the clamps after it read its algorithm count and digit
  // limit. No refresh here, since refresh belongs to the derived kind (RamSession calls it from
  // its own constructor).
  runnable = get_runnable((u32_t)constant_id, parameter, digits.precision);
  refresh_names();
  clamp_algorithm();
  clamp_digits();
  check_compression();
}

ComputationSession::~ComputationSession() = default;

//  Setters

const char* ComputationSession::set_constant(s32_t id, u64_t p) {
  // The same constant and parameter with a descriptor present is accepted without rebuilding
  // anything.
  if (id == constant_id && p == parameter && runnable) return nullptr;
  std::unique_ptr<Runnable> r;
  // The new descriptor goes into a local first, so a refused ID or parameter leaves the current
  // constant in place.
  try {
    r = get_runnable((u32_t)id, p, digits.precision);
  } catch (const InvalidConstantParameterException& e) {
    return e.message != nullptr ? e.message : "Parameter out of range";
  } catch (const InvalidConstantException&) {
    return "Invalid Constant ID";
  }
  runnable = std::move(r);
  constant_id = id;
  parameter = p;
  formula = nullptr;
  // The old algorithm index may exceed the new constant's count; it is clamped before refresh uses
  // it.
  clamp_algorithm();
  refresh_names();
  refresh();
  return nullptr;
}

const char* ComputationSession::set_algorithm(s32_t index) {
  if (index == algorithm) return nullptr;
  if (index < 0 || index >= runnable->algorithm_count) return "Invalid Algorithm";
  algorithm = index;
  refresh();
  return nullptr;
}

const char* ComputationSession::set_decimal_digits(u64_t d) {
  // Beyond 2^52 the conversions of counts are no longer exact: a range error
  // like any other count that cannot be computed.
  if (d >= DIGIT_COUNT_LIMIT || d < 100 || d > runnable->get_max_digits()) return "# of digits is out of range";
  digits = digit_counts_from_decimal(d);
  // The descriptor is prepared for the new precision before check_compression may reset
  // digits_per_file and refresh rebuilds the formula.
  runnable->prepare(digits.precision);
  check_compression();
  refresh();
  return nullptr;
}

const char* ComputationSession::set_hex_digits(u64_t h) {
  // Only the hex count is cleared: precision stays the one derived from the decimal digits and no
  // refresh runs. check_compression is not needed either, since with hex at 0 it looks only at the
  // unchanged decimal count.
  if (h == 0) {
    digits.hex = 0;
    return nullptr;
  }
  // Tested before the conversion, which is exact only below the limit.
  if (h >= DIGIT_COUNT_LIMIT) return "# of digits is out of range";
  const DigitCounts c = digit_counts_from_hex(h);
  // The decimal count, floor(h log10 16), must itself be in range: h = 83 gives 99 decimal digits
  // and is refused, while h = 84 gives 101 and is taken.
  if (c.decimal < 100 || c.decimal > runnable->get_max_digits()) return "# of digits is out of range";
  digits = c;
  runnable->prepare(digits.precision);
  check_compression();
  refresh();
  return nullptr;
}

const char* ComputationSession::set_output_path(const std::string& path) {
  if (!can_write_digits_to(path)) return "Unable to write to path.";
  output_path = path;
  return nullptr;
}

const char* ComputationSession::set_digits_per_file(u64_t n) {
  // Compression of either kind needs both counts (hex only when enabled) at 1,000,000 or more; all
  // ones also passes the per-file test below.
  if (n != 0) {
    if (digits.decimal < COMPRESSION_MINIMUM || (digits.hex != 0 && digits.hex < COMPRESSION_MINIMUM))
      return "Too few digits to compress.";
    if (n < COMPRESSION_MINIMUM) return "Too few digits per file.";
  }
  digits_per_file = n;
  return nullptr;
}

std::string ComputationSession::parameter_problem() const { return runnable->precision_problem(digits.precision); }

void ComputationSession::print_cannot_start() const {
  // An empty problem means the parameter suits the digits, so what is missing is the algorithm
  // itself.
  const std::string problem = parameter_problem();
  Console::println(
      "        Cannot Start: " + (problem.empty() ? "This algorithm cannot be run in this version." : problem), 'R');
  Console::set_colour('w');
}

void ComputationSession::refresh_names() {
  color = runnable->get_color();
  name = runnable->get_name();
  long_name = runnable->get_long_name();
}

void ComputationSession::reload_constant() {
  // Leaves formula null and runs no refresh, so the screens show no algorithm until one is run.
  runnable = get_runnable((u32_t)constant_id, parameter, digits.precision);
  formula = nullptr;
  refresh_names();
}

void ComputationSession::clamp_algorithm() {
  if (algorithm < 0 || algorithm >= runnable->algorithm_count) algorithm = 0;
}

void ComputationSession::clamp_digits() {
  // Keeps the decimal count between 100 and the descriptor's limit, recomputing hex and precision
  // with it; a count already in range is left alone.
  if (digits.decimal < 100) {
    digits = digit_counts_from_decimal(100);
  } else if (digits.decimal > runnable->get_max_digits()) {
    digits = digit_counts_from_decimal(runnable->get_max_digits());
  }
}

void ComputationSession::check_compression() {
  if (digits.decimal < COMPRESSION_MINIMUM || (digits.hex != 0 && digits.hex < COMPRESSION_MINIMUM))
    digits_per_file = 0;
}

void ComputationSession::run_menu() {
  do Console::newline();
  while (menu() == 0);
}

//  Settings screen

int ComputationSession::print_settings() {
  Console::println("Custom Compute a Constant\n", 'P');
  Console::println("Current Settings: (select option # to change setting)\n", 'w');
  Console::println_padded(20, "  1     Constant:", long_name, color);
  Console::println_padded(20, "  2     Algorithm:", formula != nullptr ? formula->get_long_name() : std::string(), 'Y');
  Console::newline();
  Console::println_padded(32, "  3     Decimal Digits:", to_string_commas(digits.decimal), 'G');
  if (digits.hex == 0)
    Console::println_padded(32, "  4     Hexadecimal Digits:", "Disabled", 'g');
  else
    Console::println_padded(32, "  4     Hexadecimal Digits:", to_string_commas(digits.hex), 'G');
  Console::newline();
  Console::println_padded(28, "  5     Write Digits To:", output_path.empty() ? "Default Path" : output_path, 'T');
  Console::print_padded(28, "  6     Compress Output:", "", 'w');
  if (digits_per_file == 0) {
    Console::println("None - Write digits to a text file.", 'T');
  } else if (digits_per_file == ~u64_t(0)) {
    Console::println("Compress digits into one .kqd file.", 'T');
  } else {
    Console::print("Compress with ", 'T');
    Console::print_commas(digits_per_file, 'Y');
    Console::println(" digits per file.", 'T');
  }
  Console::set_colour('w');
  Console::newline();
  // The base screen always allows a start; the derived screen decides after adding its own lines.
  return 1;
}

void ComputationSession::finish_run(BasicParallelizer& fw, ValidationInput& in) {
  fw.rebuild();
  finish_timer();
  LogFile::log(&log, "End Computation");
  print_times(report_constant(), result.record, timer.usage);
  // The spot check runs only when a reader of the written decimal digits was kept. Without one the
  // result is 0, which is not negative and so not a failure.
  const s64_t spot = result.reader ? spot_check(*result.reader, digits.decimal, constant_id, parameter) : 0;
  Console::newline();
  Environment::SystemInfo system;
  system.detect();
  print_system_info(system, full_version_build);
  Console::newline();

  in.program_version = version_text;
  in.tuning = build_description;
  in.name = name;
  in.constant = long_name;
  in.algorithm = formula->get_long_name();
  in.framework = &fw;
  in.decimal_digits = digits.decimal;
  in.hex_digits = digits.hex;
  in.result = &result.record;
  in.system = &system;
  in.cpu_timer = &timer.usage;
  in.samples = &timer.samples;
  in.event_log = log.text;
  in.spot_check = spot;
  ValidationFile file(in, module_folder);
  file.write();
  // Digits that disagree with the known ones are a failed run: the files stay,
  // the validation file records the mismatch, and the exit code says so.
  if (spot < 0) set_run_failed();
}

void ComputationSession::reserve_blocks(RunBlocks& blocks, BasicParallelizer& fw, upL_t tasks, u64_t work_bytes,
                                        const LookupTableSet& set, u64_t table_bytes) {
  LogFile::log(&log, "Reserving Working Memory");
  const std::string work_text =
      blocks.work.allocate(&fw, tasks, "Reserving Working Memory...         ", (upL_t)work_bytes, 64);
  // The block is requested with 64-byte alignment; one not even aligned to a pointer's size ends
  // the program with a fatal error instead of running on it.
  if (((uintptr_t)blocks.work.data & (sizeof(void*) - 1)) != 0) fatal_error("Alignment Error");
  LogFile::log(&log, "Reserving Working Memory: " + work_text);

  LogFile::log(&log, "Constructing Twiddle Tables");
  // With no tables the block still gets 64 bytes, so build always has a buffer to work in.
  const std::string table_text = blocks.tables.allocate(&fw, tasks, "Constructing Twiddle Tables...      ",
                                                        (upL_t)(table_bytes != 0 ? table_bytes : 64), 64);
  // The tables are built inside the block just reserved, and entry then describes them for
  // lend_resources.
  LookupTableBuffer::build(blocks.entry, blocks.tables.data, set);
  LogFile::log(&log, "Constructing Twiddle Tables: " + table_text);
}

void ComputationSession::lend_resources(RunResources& r, RunBlocks& blocks, BasicParallelizer& fw, upL_t tasks,
                                        StatusLine& status) {
  // Only addresses are stored, so blocks, the session's log and timers, and status must outlive
  // the formula's use of r.
  r.tables = &blocks.entry.tables;
  r.framework = &fw;
  r.tasks = tasks;
  r.status = &status;
  r.log = &log;
  r.usage = &timer.usage;
  r.samples = &timer.samples;
}

void ComputationSession::print_compute_time(const WallClock& t0) const {
  Console::newline();
  Console::print(name, 'G');
  Console::print(":  ");
  Console::println_seconds(WallClock::seconds(WallClock::now(), t0), 'Y');
  Console::set_colour('w');
  Console::newline();
}

void ComputationSession::keep_output(OutputDigitStats& stats) {
  RunRecord& r = result.record;
  r.last_digits.index = stats.last_digits.first;
  r.last_digits.digits = stats.last_digits.text;
  r.counts = stats.counts;
  r.binary_hash = stats.binary_hash;
  result.reader = std::move(stats.reader);
}

ReportConstant ComputationSession::report_constant() const {
  ReportConstant c;
  c.long_name = long_name;
  c.colour = color;
  c.algorithm = formula != nullptr ? formula->get_long_name() : std::string();
  c.decimal = digits.decimal;
  c.hex = digits.hex;
  return c;
}

//  Start and end of a run

void ComputationSession::mark_start() {
  timer.start_ms = system_time_ms();
  timer.start_date = time_string();
  log.start = WallClock::now().ticks;
  timer.samples.push_back(ClockSample::take());
}

void ComputationSession::finish_timer() {
  // CPU use is stopped before the timer computes its report, whose figures are copied below.
  timer.usage.stop();
  timer.finish();
  RunRecord& r = result.record;
  r.start_date = timer.report.start_date;
  r.end_date = timer.report.end_date;
  r.total_computation_time = timer.report.total_computation_time;
  r.wall_time = timer.report.start_to_end_time;
}

//  The writable-folder probe

std::string shown_folder(const std::string& folder) {
  // The empty path names the working folder. Its absolute path is shown, or a placeholder when
  // getcwd fails, for example on a path longer than the buffer.
  if (!folder.empty()) return folder;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string("(the working folder)");
}

void report_unwritable_path(const std::string& shown) {
  Console::print_labelled("Error", "Unable to write to path.", 'Y');
  Console::newline();
  Console::println(shown, 'w');
  Console::newline();
  Console::set_colour('w');
}

void require_writable_folder(const std::string& folder) {
  if (check_output_path(folder)) return;
  report_unwritable_path(shown_folder(folder));
  CommandLine::refuse();
}

void ComputationSession::require_writable_folders(MadeFolder* made) const {
  require_writable_folder("");
  if (output_path.empty()) return;
  // A new folder (can_write_digits_to) is made now: where it cannot be, the
  // check below says so.
  if (made != nullptr)
    (void)made->make(output_path, false);
  else
    (void)create_directory_utf8(output_path);
  // Whether the folder was made is not checked; the probe that follows refuses the run when the
  // folder is missing or unwritable.
  require_writable_folder(output_path);
}

void ComputationSession::hold_digit_files(NameLocks& locks) const {
  const DigitOutputSettings settings{output_path, digits_per_file};
  // The file names carry the formula's short name, so a formula must be set before this call.
  const std::string suffix = formula->get_name();
  std::vector<std::string> files{digit_output_file(name, suffix, settings, 10)};
  if (digits.hex != 0) files.push_back(digit_output_file(name, suffix, settings, 16));
  // A non-empty answer names a file held elsewhere, and the run is refused.
  if (const std::string busy = locks.take(files); !busy.empty()) refuse_busy_file(busy);
}

namespace {

bool folder_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds a path's last component ("." for a bare name).
std::string parent_folder(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes are trimmed first: "a/b/" gives "a", "/x" gives "/", and "x" gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool can_write_digits_to(const std::string& path) {
  if (folder_exists(path)) return check_output_path(path);
  // A file of that name can be neither a folder nor a new one's place, so the path is refused.
  if (file_exists(path)) return false;
  const std::string parent = parent_folder(path);
  // Otherwise only one new level is allowed: the direct parent must exist and take the probe.
  return folder_exists(parent) && check_output_path(parent);
}

bool check_output_path(const std::string& path) {
  // Every run probes its working folder: an unnamed file leaves nothing
  // behind whenever the program ends, a kill between creating a named probe
  // and deleting it included. File systems without unnamed files get the
  // named probe.
  const int unnamed = ::open(path.empty() ? "." : path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    ::close(unnamed);
    return true;
  }
  // The probe is made new (O_EXCL), so an existing file of that name, which
  // may be somebody's data, is never opened or deleted: another name is tried.
  const std::string folder = path;
  // Up to 100 names are tried: the fixed name first, then names carrying this process's ID and the
  // attempt number.
  for (int k = 0; k < 100; k++) {
    const std::string probe_name =
        k == 0 ? "pathcheck.ksf" : "pathcheck-" + std::to_string(getpid()) + "-" + std::to_string(k) + ".ksf";
    const std::string probe = join_path(folder, probe_name);
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // A taken name moves on to the next one; any other failure means the folder cannot be
      // written.
      if (errno == EEXIST) continue;
      return false;
    }
    if (::close(fd) != 0) {
      print_error("Unable to close file.");
      exit_with_pause(1);
    }
    // Deleting is retried while it fails for any reason other than the file being gone. If
    // pause_for_retry declines, the probe file stays and the folder still counts as writable.
    for (u32_t attempt = 0; ::unlink(probe.c_str()) != 0 && errno != ENOENT; attempt++) {
      print_error("Unable to delete file.");
      Console::println(probe);
      Console::newline();
      if (!pause_for_retry(attempt, 'w')) break;
    }
    return true;
  }
  return false;
}

}  // namespace tarnex
