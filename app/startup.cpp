#include "app/startup.h"
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include "app/custom.h"
#include "app/identity.h"
#include "app/modes.h"
#include "bench/validation/validation_keys.h"
#include "platform/console/console.h"
#include "platform/system/cpu_features.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/system/interrupts.h"
#include "platform/system/system_info.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/checkpoint/resume.h"
#include "app/swap_session.h"

namespace tarnex {

using namespace kzp;
using CommandLine::Arguments;
using CommandLine::parse_scaled_int;

s32_t pause_setting = 0;
int run_exit_code = 0;

bool console_is_fresh() { return !kzp::console_not_fresh; }

//  Global options

int on_pause(Arguments& args) {
  pause_setting = s32_t(u32_t(u64_t(parse_scaled_int(args.take_value()))));
  fatal_exits_pause = pause_setting >= 0;
  return 0;
}

int on_colors(Arguments& args) {
  colours_enabled = parse_scaled_int(args.take_value()) > 0;
  return 0;
}

int on_PII(Arguments& args) {
  s64_t v = parse_scaled_int(args.take_value());
  if (v > 0) PII = true;
  if (v < 0) PII = false;
  return 0;
}

// A program started from a shell does not own its terminal: the height is
// read (so scripts written for other consoles still run) but the terminal's
// window is left as the user has it.
int on_height(Arguments& args) {
  (void)parse_scaled_int(args.take_value());
  return 0;
}

// The keys of the validation checksums are a setting rather than a constant
// of the program: "checksumkey:P0,P1[,G]" in hexadecimal.
int on_checksumkey(Arguments& args) {
  const u64_t at = args.cursor;
  if (const char* error = set_validation_keys(args.take_value()))
    fatal_error("Invalid checksum key: " + args.arguments[at] + "\n" + error);
  return 0;
}

const CommandLine::OptionTable<> global_options = {
    {"pause", on_pause}, {"colors", on_colors}, {"PII", on_PII}, {"height", on_height}, {"checksumkey", on_checksumkey},
};

}  // namespace tarnex

void kzp::CommandLine::Arguments::parse_global_options() {
  while (cursor < count()) {
    if (!dispatch(tarnex::global_options, false)) return;
  }
}

namespace tarnex {

bool set_console_size(s64_t width, s64_t height) {
  // A terminal cannot report the largest window it could show; it clamps the
  // request itself. Sizes are kept within what a window coordinate can hold.
  if (width <= 0 || height <= 0) return false;
  return Console::set_window_size(upL_t(std::min<s64_t>(width, 32767)), upL_t(std::min<s64_t>(height, 32767)));
}

// Work of the program runs below normal priority so that the machine stays
// usable. Threads started later inherit the niceness. Never raises priority.
static void lower_priority() {
  const int below_normal = 5;
  errno = 0;
  int current = getpriority(PRIO_PROCESS, 0);
  if (errno == 0 && current >= below_normal) return;
  (void)setpriority(PRIO_PROCESS, 0, below_normal);
}

void check_platform() {
  Environment::check_processor_features();
#if defined(TARNEX_X64)
  Environment::warn_imbalanced_processor_groups();
#endif
}

namespace {

// The command line a resume comes before, while the resume runs.
const Arguments* command_line = nullptr;

// Restores the computation from the loaded checkpoint and runs it to the end.
// A command line that asks for another computation is set aside for it, and
// the user is told so; one that asks for this very computation (the line that
// started it, run again) has its answer in the resume.
void resume_before_command_line(CheckpointFile& checkpoint) {
  std::unique_ptr<SwapSession> session = SwapSession::restore(checkpoint);
  // Its swap folders are known now: a failure names them.
  set_failure_note(resume_failure_note(checkpoint.folder, session->swap->config.path_folders()));
  if (command_line != nullptr && command_line->cursor < command_line->count() &&
      !asks_for_computation(*command_line, *session)) {
    Console::println("The command line is set aside: an unfinished computation in this folder is resumed first.", 'Y');
    Console::println("Start the program again once it has finished to run the command line.", 'Y');
    Console::set_colour('w');
    Console::newline();
  }
  session->run();
}

}  // namespace

bool resume_unfinished_computation(const Arguments& args) {
  kzp::set_resume_runner(resume_before_command_line);
  struct Forget {
    ~Forget() { command_line = nullptr; }
  } forget;
  command_line = &args;
  return kzp::resume_from_checkpoint(full_version_text);
}

static void start_up(Arguments& args) {
  args.parse_global_options();
  lower_priority();
  check_platform();
  // The unfinished computation of the working folder comes first. A
  // checkpoint that another live program holds is that program's running
  // computation: the command line goes ahead (and a swap run of it refuses).
  if (resume_unfinished_computation(args)) return;
  dispatch_mode(args);
}

int run_protected(Arguments& args, void (*body)(Arguments&)) {
  int exit_code = 0;
  run_exit_code = 0;
  try {
    body(args);
    exit_code = run_exit_code;
  } catch (const CommandLine::Refused&) {
    // The refusal has been reported in the option's own words.
    exit_code = 1;
  } catch (const CommandLine::CommandLineException& e) {
    print_error(std::string("Invalid command line: ") + e.what());
    exit_code = 1;
  } catch (const kz_exception& e) {
    if (!e.printed) e.print();  // print-and-throw errors were reported where they arose
    exit_code = 1;
  } catch (const std::bad_alloc&) {
    print_error("Memory Allocation Failure.");
    exit_code = 1;
  } catch (const std::exception& e) {
    Console::set_colour('R');
    Console::println_labelled("Uncaught std exception", e.what(), ' ');
    Console::set_colour('w');
    exit_code = 1;
  }
  if (exit_code != 0) print_failure_note();
  Console::reset_colour();
  Console::newline();
  // A program started from a shell never owns its terminal: only "pause:1"
  // (or any positive value) waits at the end.
  if (pause_setting > 0) Console::pause(' ');
  return exit_code;
}

int run_program(Arguments& args) {
  install_interrupt_handlers();
  return run_protected(args, start_up);
}

int run_program() {
  Arguments args;
  return run_program(args);
}

int run_program(int count, const char* const* utf8_texts) {
  Arguments args(count, utf8_texts);
  return run_program(args);
}

int run_program(int count, const char16_t* const* utf16_texts) {
  Arguments args(count, utf16_texts);
  return run_program(args);
}

}  // namespace tarnex
