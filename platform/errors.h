// Error reports and fatal exits.
//
// Every fatal exit pauses before the process ends (with a terminal to wait on),
// so that a window opened for the program stays readable, unless the user has
// asked never to pause (fatal_exits_pause). It then removes what is
// registered for removal on an interrupt (platform/system/interrupts.h).
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// False when the user asked never to pause ("pause:-1"): fatal exits then end
// without waiting for a key.
extern bool fatal_exits_pause;

// The assertion report of a failed check; ends the process with exit code 1.
[[noreturn]] void assertion_failure(const char* category, const char* location, const char* detail);
// The message in red, then exit_with_pause(1).
[[noreturn]] void fatal_error(const std::string& message);
// Resets the colour, pauses and ends the process through exit() with the code.
[[noreturn]] void exit_with_pause(int code);
// After a reported failure that a person can clear (a locked or missing file):
// "Re-attempting..." and a pause for a key before the caller tries again.
// Without a terminal on standard input nobody can clear it, so the process
// ends with exit_with_pause(1) instead of retrying forever.
void pause_before_retry(char colour);
// The bounded form for retries that must not end the process: prints
// "Re-attempting..." and, with a terminal on standard input, pauses for a key
// and answers true. Without a terminal it waits a little longer after each
// failure (attempt counts the failures so far, from 0) and answers false once
// a few attempts have failed, so that the caller gives up in its own words.
bool pause_for_retry(u32_t attempt, char colour);
// Delayed attempts without a terminal, and the first delay in milliseconds
// (doubled after each attempt). Tests shorten the delay.
constexpr u32_t UNATTENDED_RETRIES = 3;
void set_unattended_retry_delay(u32_t milliseconds);
// A line end, then the text in red; white again unless keep_colour.
void print_error(const std::string& text, bool keep_colour = false);

// A text that every failing end of the program prints after its error: the
// fatal exits above, and an exception that ends the run (print_failure_note).
// A resumed computation sets it while it runs, to say which file holds the
// computation and how to give it up; an empty text clears it.
void set_failure_note(const std::string& note);
// Prints the note, if any, in yellow.
void print_failure_note();

// The calling thread's last operating-system error code (errno).
s32_t last_error();
// Prints the last error code and its text.
void print_last_error();
// The text of an error code. The Raid-File report also names missing paths and
// disconnected devices; the plain report gives those the text of other codes.
const char* error_code_text(s32_t code, bool raid_report);

// The "Limit Exceeded" report; ends the process with exit code 1.
[[noreturn]] void fatal_limit_exceeded(const std::string& first, const std::string& second, const std::string& third);
// The hardware warning after an operation that needed retries.
void warn_reattempt_succeeded(u64_t attempts);
// The yellow error line; false (and nothing printed) when there is no text.
bool print_error_line(const char* text);

}  // namespace kzp
