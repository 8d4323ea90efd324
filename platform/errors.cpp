// Error reports and fatal exits.
#include "platform/errors.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/system/interrupts.h"

namespace kzp {

bool fatal_exits_pause = true;

namespace {

std::mutex failure_note_lock;
std::string failure_note;

// Every fatal exit comes here before it ends: the note, then the pause.
void pause_before_exit() {
  print_failure_note();
  if (fatal_exits_pause) Console::pause(' ');
}

// Reports end the process through exit(); whatever is still buffered must
// reach the console first. The files of a run that nothing can resume (and
// the folders made for them) go as on an interrupt: an exit unwinds nothing.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  remove_registered_paths();
  std::exit(code);
}

// Texts for codes outside the named ones: "Unknown Error, See:" and a reference
// to the system's list of error numbers. Built once, so that every text handed
// out is static and can be kept in an exception's message.
constexpr int UNKNOWN_TEXT_CODES = 256;
const char* unknown_error_text(s32_t code) {
  static std::string texts[UNKNOWN_TEXT_CODES];
  static std::string out_of_range;
  static std::once_flag built;
  std::call_once(built, [] {
    for (int c = 0; c < UNKNOWN_TEXT_CODES; c++) {
      texts[c] = std::string("Unknown Error, See:\nerrno(3) - ") + std::strerror(c);
    }
    out_of_range = "Unknown Error, See:\nerrno(3)";
  });
  if (code >= 0 && code < UNKNOWN_TEXT_CODES) return texts[code].c_str();
  return out_of_range.c_str();
}

}  // namespace

const char* error_code_text(s32_t code, bool raid_report) {
  switch (code) {
    case ENOENT:
      if (raid_report) return "Path does not exist.";
      break;
    case EACCES:
    case EPERM: return "Access Denied";
    case ENOMEM: return "Not Enough Memory";
    case EIO:
      // The system does not say which way a transfer failed.
      return "Read Fault";
    case ENOSPC:
    case EDQUOT: return "Disk is Full";
    case EWOULDBLOCK:
      // A file held by another writer (the advisory lock of the file layer).
      return "The file is being used by another process.";
    case ENODEV:
    case ENXIO:
      if (raid_report) return "The device has been disconnected.";
      break;
    default: break;
  }
  return unknown_error_text(code);
}

void assertion_failure(const char* category, const char* location, const char* detail) {
  Console::set_colour('R');
  Console::print("\n\n");
  Console::print_wide(u"FATAL ERROR: Assertion Failure");
  Console::print("\n\n");
  Console::print(std::string(category ? category : "") + (location ? location : ""));
  Console::print("\n\n");
  Console::print(detail ? detail : "");
  Console::print("\n\n\n");
  Console::print_wide(
      u"If this error shows up consistantly with the current options,\n"
      u"please report it as a bug.\n"
      u"\n"
      u"If this error comes and goes with the current options,\n"
      u"please check your hardware for reliability issues.\n"
      u"Are you overclocking?\n"
      u"\n"
      u"Terminating Program...\n");
  Console::set_colour('w');
  pause_before_exit();
  end_process(1);
}

void fatal_error(const std::string& message) {
  Console::println("\n", ' ');
  Console::println(message, 'R');
  Console::println("\n", 'w');
  exit_with_pause(1);
}

void exit_with_pause(int code) {
  Console::reset_colour();
  pause_before_exit();
  end_process(code);
}

void pause_before_retry(char colour) {
  // A retry only helps once someone has cleared the cause. Without a terminal
  // to wait on, the same failure would repeat forever: end the run.
  if (!isatty(0)) exit_with_pause(1);
  Console::println("Re-attempting...", colour);
  Console::pause(colour);
}

namespace {
std::atomic<u32_t> unattended_delay_ms{1000};
}

void set_unattended_retry_delay(u32_t milliseconds) { unattended_delay_ms = milliseconds; }

bool pause_for_retry(u32_t attempt, char colour) {
  if (isatty(0)) {
    Console::println("Re-attempting...", colour);
    Console::pause(colour);
    return true;
  }
  // Nobody can clear the cause, but a busy or briefly unplugged drive may
  // come back by itself: a few attempts, further apart each time.
  if (attempt >= UNATTENDED_RETRIES) return false;
  Console::println("Re-attempting...", colour);
  Console::set_colour('w');
  std::this_thread::sleep_for(std::chrono::milliseconds(u64_t(unattended_delay_ms.load()) << attempt));
  return true;
}

void set_failure_note(const std::string& note) {
  std::lock_guard<std::mutex> guard(failure_note_lock);
  failure_note = note;
}

void print_failure_note() {
  std::string note;
  {
    std::lock_guard<std::mutex> guard(failure_note_lock);
    note = failure_note;
  }
  if (note.empty()) return;
  Console::newline();
  Console::println(note, 'Y');
  Console::set_colour('w');
}

void print_error(const std::string& text, bool keep_colour) {
  Console::newline();
  Console::println(text, 'R');
  if (!keep_colour) Console::set_colour('w');
}

s32_t last_error() { return errno; }

void print_last_error() {
  s32_t code = last_error();
  Console::println("", 'R');
  Console::println_labelled_s("Linux Error Code", code, ' ');
  Console::print("    ");
  Console::print(error_code_text(code, false));
  Console::println("", 'w');
}

void fatal_limit_exceeded(const std::string& first, const std::string& second, const std::string& third) {
  Console::print("\n\n");
  Console::print("FATAL ERROR: Limit Exceeded");
  Console::print("\n\n");
  Console::print(first);
  Console::print(second);
  Console::print("\n\n");
  Console::print(third);
  Console::print("\n");
  pause_before_exit();
  end_process(1);
}

void warn_reattempt_succeeded(u64_t attempts) {
  Console::set_colour('R');
  Console::print("\n");
  Console::print("Succeeded after " + std::to_string(attempts) +
                 " re-attempt(s). Please check your hardware for stability.");
  Console::print("\n\n");
  Console::set_colour('w');
}

bool print_error_line(const char* text) {
  if (text == nullptr) return false;
  Console::println_labelled("Error", text, 'Y');
  Console::newline();
  Console::set_colour('w');
  return true;
}

}  // namespace kzp
