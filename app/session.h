// One configured computation of a constant: which constant and parameter,
// which algorithm, how many digits, where the digits go, and the record of
// one run. Every change goes through a setter that validates the value,
// derives the dependent settings and refreshes the derived kind's formula and
// memory plan, so that the screens always show current figures.
//
// A setter answers null when it took the value, else the message to show;
// the session is then unchanged.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "bench/validation/reports.h"
#include "bench/validation/validation_file.h"
#include "constants/runnable.h"
#include "digits/digit_reader.h"
#include "multiply/lookup_tables.h"
#include "numbers/run_context.h"
#include "platform/memory/large_heap.h"
#include "radix/digit_output.h"
#include "platform/system/clocks.h"
#include "platform/console/log_file.h"
#include "platform/types.h"
#include "storage/folder_lock.h"

namespace tarnex {

// The record of one run: what the reports and the validation file read, and
// the reader of the decimal digits just written.
struct ComputationResult {
  RunRecord record;
  std::unique_ptr<kzp::DigitReader> reader;
};

// The digit counts of a decimal or a hexadecimal request. The hexadecimal
// count that goes with d decimal digits is floor(d log16(10)) + 1; the
// decimal count of h hexadecimal digits is floor(h log10(16)). The precision
// is the hexadecimal count in words of this program, plus 2 guard words.
// Counts of 2^52 or more cannot be converted exactly (callers check first).
DigitCounts digit_counts_from_decimal(u64_t decimal);
DigitCounts digit_counts_from_hex(u64_t hex);
// Counts from 2^52 on are refused as out of range.
constexpr u64_t DIGIT_COUNT_LIMIT = u64_t(1) << 52;

class ComputationSession {
 public:
  ComputationSession();
  virtual ~ComputationSession();
  ComputationSession(const ComputationSession&) = delete;
  ComputationSession& operator=(const ComputationSession&) = delete;

  // Performs the computation.
  virtual void run() = 0;
  // Prints the settings screen; 1 when the computation can start.
  virtual int print_settings();
  // Rebuilds the formula and the memory plan after a change.
  virtual void refresh() = 0;
  // Shows the screen, reads one option and carries it out; 1 after a run.
  virtual int menu() = 0;

  const char* set_constant(kzp::s32_t id, u64_t parameter);
  const char* set_algorithm(kzp::s32_t index);
  const char* set_decimal_digits(u64_t d);
  // 0 disables hexadecimal output and changes nothing else.
  const char* set_hex_digits(u64_t h);
  // Takes a folder the digits can go to (can_write_digits_to); one that does
  // not exist yet is made when the run starts.
  const char* set_output_path(const std::string& path);
  // 0: text files; all ones: one compressed file; else compressed files of
  // that many digits.
  const char* set_digits_per_file(u64_t n);

  // Why the constant cannot be computed to the digits set (its parameter does
  // not suit them), or an empty text.
  std::string parameter_problem() const;
  // The settings screen's line for a computation without a formula: the
  // parameter's problem, or an algorithm this program lacks.
  void print_cannot_start() const;

  void refresh_names();
  // Rebuilds the descriptor from the ID, parameter and precision.
  void reload_constant();
  void clamp_algorithm();
  void clamp_digits();
  // Text output when either count is below the 1,000,000 that compression needs.
  void check_compression();
  // Menus until one of them has run the computation.
  void run_menu();

  // The settings' options 1 to 6.
  void select_constant();
  void algorithm_menu();
  void decimal_digits_menu();
  void hex_digits_menu();
  void output_path_menu();
  void output_format_menu();

  // Refuses the run (see require_writable_folder) unless the folders it will
  // write can be written: the working folder, which takes the validation file
  // and a swap run's checkpoint (and the digits by default), and the output
  // folder, made here when it does not exist yet and its parent can take it.
  // Every run calls it before anything is reserved. With made given, a new
  // output folder is made through it (and goes again, empty, unless kept).
  void require_writable_folders(kzp::MadeFolder* made = nullptr) const;

  // The digit files the run will write (digit_output_file: the decimal
  // digits, and the hexadecimal ones when asked for) are the run's while locks
  // holds them. A file another live program holds refuses the run
  // (refuse_busy_file, exit code 1). Every run calls it before anything is
  // made or reserved, a resume too.
  void hold_digit_files(kzp::NameLocks& locks) const;

  // The start marks of a run: epoch milliseconds, date text, the log's time
  // origin and the first clock sample.
  void mark_start();
  // The end marks: a last clock sample, the end date, the times.
  void finish_timer();

  // The constant's name lines and digit counts as the reports show them.
  ReportConstant report_constant() const;
  // The end of every run once its digits are written: the framework rebuilt,
  // the end marks, the times, the spot check, the system and the validation
  // file from in, which holds the mode's own fields (tasks, memory, swap,
  // contiguity); the rest comes from the session. A spot-check mismatch marks
  // the run failed (exit code 1); its files stay.
  void finish_run(kzp::BasicParallelizer& fw, ValidationInput& in);

  // The start of every run's computation: the working memory (work) and the
  // lookup tables of set (in a block of their own, built there), each
  // reserved with its console line and log entries.
  struct RunBlocks {
    explicit RunBlocks(kzp::BasicAllocator* allocator) : work(allocator), tables(allocator) {}
    kzp::LargeHeapBuffer work;
    kzp::LargeHeapBuffer tables;
    kzp::LookupTableEntry entry;
  };
  void reserve_blocks(RunBlocks& blocks, kzp::BasicParallelizer& fw, upL_t tasks, u64_t work_bytes,
                      const kzp::LookupTableSet& set, u64_t table_bytes);
  // What the run lends its formula, in memory or over swap: the tables built
  // in blocks, the framework and task count, the status line, the event log
  // and the timers.
  void lend_resources(kzp::RunResources& r, RunBlocks& blocks, kzp::BasicParallelizer& fw, upL_t tasks,
                      kzp::StatusLine& status);
  // "<name>:  <time since t0>" between empty lines, once the formula has
  // computed the constant.
  void print_compute_time(const kzp::WallClock& t0) const;
  // What the reports need of the digits written: the last digits, the counts,
  // the hash, and the reader for the spot check.
  void keep_output(kzp::OutputDigitStats& stats);

  kzp::s32_t constant_id = 3;
  u64_t parameter = 0;
  kzp::s32_t algorithm = 0;
  DigitCounts digits;
  std::string output_path;
  u64_t digits_per_file = 0;
  std::unique_ptr<Runnable> runnable;
  char color = 'G';
  std::string name;
  std::string long_name;

  // The run's record: dates, milliseconds since 1970, CPU use and clock
  // samples (ComputationTimer keeps them together), the event log and the
  // result.
  kzp::ComputationTimer timer;
  kzp::WallClock computation_start;
  kzp::LogFile log;
  ComputationResult result;

  // The formula object the derived kind owns; null from a change of constant
  // until the next refresh.
  ConstantFormula* formula = nullptr;
};

// The probe of a writable folder: an unnamed file is made in it, or where the
// file system has none a new file is made and deleted again. A file that is
// there already is never touched (another name is tried).
bool check_output_path(const std::string& path);

// Where the digits can go: a folder that exists and can be written (the
// working folder for the empty path), or a new one whose parent folder exists
// and can be written. The command line's "-o" and the settings menu both take
// a folder by this rule; the run makes a new one (require_writable_folders).
bool can_write_digits_to(const std::string& path);

// Refuses the command line (exit code 1) with "Error: Unable to write to
// path." and the folder (the working folder when empty) when the probe cannot
// be made there.
void require_writable_folder(const std::string& folder);

// A folder as the messages name it: the working folder's own path for the
// empty one.
std::string shown_folder(const std::string& folder);
// "Error: Unable to write to path." and the path it is about, on a line of
// its own.
void report_unwritable_path(const std::string& shown);

// The size of the digit output in bytes: for compressed output hex / 2 +
// decimal / 19 x 8, for text output decimal + hex.
u64_t output_bytes(const DigitCounts& digits, u64_t digits_per_file);

}  // namespace tarnex
