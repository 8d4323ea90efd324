// The POSIX terminal beneath the console: raw writes, colour sequences, the
// cursor-position query, single-key reads and the window-size request.
#pragma once
#include "platform/types.h"

namespace kzp {
namespace Terminal {

// Writes all bytes to the file descriptor, retrying short and interrupted
// writes. Failures are dropped: console output never reports them.
void write_all(int fd, const char* data, upL_t bytes);

// The escape sequence that selects a console attribute (1 blue, 2 green,
// 4 red, 8 bright; 7 is the terminal's normal colour).
const char* colour_sequence(int attribute);

// True when standard output is a terminal. Asked each time: tests and
// callers may point standard output elsewhere while the program runs.
bool stdout_is_terminal();

// Asks the terminal on standard input/output where the cursor stands
// (1-based row and column). False when either is not a terminal or the
// terminal does not answer within a short time.
bool query_cursor_position(int& row, int& column);

// Waits for one key press on the terminal of standard input, without echo
// and without waiting for a line end. False when there is no terminal.
bool wait_for_key();

// For a signal handler (it calls only tcsetattr): gives the terminal of
// standard input back the settings that a single-key read or the cursor
// query replaced, when one is under way.
void restore_after_signal();

// Asks the terminal on standard output to resize its window.
bool request_window_size(upL_t columns, upL_t rows);

}  // namespace Terminal
}  // namespace kzp
