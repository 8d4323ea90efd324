// Program start-up: global options, the platform checks, the hand-over to the
// mode or main menu, and the outermost catcher with the end-of-run pause.
#pragma once
#include <string>
#include <vector>
#include "app/command_line.h"
#include "platform/types.h"

namespace tarnex {

// Process-wide settings, written only while the global options are read.
// ("colors" sets the console's colours_enabled, "PII" the system
// description's PII flag.)
extern kzp::s32_t pause_setting;  // > 0 always pause at the end; 0 only on a fresh console; < 0 never

// The exit code of a run that ended without an exception: 0 unless a mode
// reported that it could not do what it was asked (set_run_failed).
extern int run_exit_code;
inline void set_run_failed() { run_exit_code = 1; }

// The console's cursor stood in the top left corner when the program started.
bool console_is_fresh();

extern const kzp::CommandLine::OptionTable<> global_options;
int on_pause(kzp::CommandLine::Arguments& args);
int on_colors(kzp::CommandLine::Arguments& args);
int on_PII(kzp::CommandLine::Arguments& args);
int on_height(kzp::CommandLine::Arguments& args);
int on_checksumkey(kzp::CommandLine::Arguments& args);

// Asks the terminal for a window of width x height characters; false when
// there is no terminal or the size is not positive.
bool set_console_size(kzp::s64_t width, kzp::s64_t height);

// Start-up checks of the processor and the operating system against what this
// build needs, and of the processor groups (warnings only).
void check_platform();

// Hands over to an unfinished computation of the working folder; true when one
// was resumed and finished. The command line's words after the global options
// (args at its cursor) are set aside for it, with a notice, unless they ask for
// that same computation.
bool resume_unfinished_computation(const kzp::CommandLine::Arguments& args);

// Runs the body as the outermost level: library and standard exceptions are
// reported; then the colour is reset, a line ends and the end-of-run pause is
// made when asked for. Answers 0 when the body returned, 1 when it ended in an
// exception, so that scripts can tell.
int run_protected(kzp::CommandLine::Arguments& args, void (*body)(kzp::CommandLine::Arguments&));

int run_program(kzp::CommandLine::Arguments& args);
int run_program();
int run_program(int count, const char* const* utf8_texts);
int run_program(int count, const char16_t* const* utf16_texts);

}  // namespace tarnex
