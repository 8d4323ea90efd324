// Console output in colour letters, column layouts, number printers, line
// input, and the process environment recorded at start-up.
//
// Colour letters: 'B' 'G' 'T' 'R' 'P' 'Y' bright blue, green, cyan, red,
// magenta, yellow; the same letters in lower case the dark variants; any other
// character (by convention 'w') the terminal's normal colour; the blank ' '
// keeps the current colour. Every printer takes the colour letter last.
#pragma once
#include <string>
#include <vector>
#include "platform/text.h"
#include "platform/types.h"

namespace kzp {

// Global state recorded at start-up, before anything is printed.
extern bool colours_enabled;
extern bool console_not_fresh;
extern std::vector<std::string> program_arguments;
extern std::string module_path;
extern std::string module_folder;

// Fills the global state: console freshness, the arguments (program name
// first; UTF-8 texts when given, else the UTF-16 texts converted), the path
// and folder of the program file.
void init_arguments(int count, const char* const* utf8_texts, const char16_t* const* utf16_texts);
void init_arguments_wide(int count, const char16_t* const* utf16_texts);
void init_arguments_utf8(int count, const char* const* utf8_texts);
void load_module_path();
void load_module_folder();
// True when the console had been used before the program started: the cursor
// is not in the top left corner, or there is no terminal to ask.
bool console_was_used();

// The library's line that names how files are accessed.
upL_t print_file_io_module();

namespace Console {

// Where console output goes. The default writes to standard output and shows
// colour attributes as terminal colours (only on a terminal). Tests install
// their own sink to see the exact bytes and colour changes.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(const char* data, upL_t bytes) = 0;
  // Attribute numbers: 1 blue, 2 green, 4 red, 8 bright, combined; 7 normal.
  virtual void set_attribute(int attribute) = 0;
};
// Installs a sink (null: the default) and returns the previous one.
OutputSink* set_output_sink(OutputSink* sink);

// Where console input comes from. The default reads standard input.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Up to `bytes` bytes: the count read, 0 at the end of input, negative on
  // a failed read (errno tells why).
  virtual siL_t read(char* data, upL_t bytes) = 0;
};
// Installs a source (null: the default), drops any buffered input and
// returns the previous source.
InputSource* set_input_source(InputSource* source);

// Core output.
void set_colour(char colour);
void reset_colour();
upL_t print(const std::string& text, char colour = ' ');
upL_t print_wide(const std::u16string& text, char colour = ' ');
upL_t println(const std::string& text = "", char colour = ' ');
upL_t println_wide(const std::u16string& text, char colour = ' ');
upL_t newline();
// Waits for one key when standard input is a terminal; returns at once
// otherwise, so a fatal exit never hangs in a pipe or a test.
void pause(char colour = ' ');
// Asks the terminal for a window of width columns and height rows; false when
// there is no terminal to ask.
bool set_window_size(upL_t width, upL_t height);

// Layouts. Widths count bytes of the UTF-8 text.
upL_t print_left(upL_t width, const std::string& text, char colour = ' ');
upL_t print_right(upL_t width, const std::string& text, char colour = ' ');
upL_t print_padded(upL_t width, const std::string& label, const std::string& value, char colour = ' ');
upL_t print_padded16(const std::string& label, const std::string& value, char colour = ' ');
upL_t println_padded(upL_t width, const std::string& label, const std::string& value, char colour = ' ');
upL_t println_padded16(const std::string& label, const std::string& value, char colour = ' ');
upL_t print_labelled(const std::string& label, const std::string& value, char colour = ' ');
upL_t println_labelled(const std::string& label, const std::string& value, char colour = ' ');
upL_t clear_line(upL_t n);

// Number and value printers.
upL_t print_u(u64_t value, char colour = ' ');
void println_u(u64_t value, char colour = ' ');
upL_t print_s(s64_t value, char colour = ' ');
upL_t print_commas(u64_t value, char colour = ' ');
upL_t print_commas_s(s64_t value, char colour = ' ');
void println_commas(u64_t value, char colour = ' ');
void println_commas_s(s64_t value, char colour = ' ');
upL_t print_bytes(u64_t value, char colour = ' ');
void println_bytes(u64_t value, char colour = ' ');
upL_t print_commas_units(u64_t value, char colour = ' ');
void println_commas_units(u64_t value, char colour = ' ');
upL_t print_double(double x, int precision, char colour = ' ');
void println_double(double x, int precision, char colour = ' ');
void println_fixed(double x, int decimals, char colour = ' ');

upL_t print_right_s(upL_t width, s64_t value, char colour = ' ');
upL_t println_right_s(upL_t width, s64_t value, char colour = ' ');
upL_t print_right_commas(upL_t width, s64_t value, char colour = ' ');
upL_t println_right_commas(upL_t width, s64_t value, char colour = ' ');
upL_t println_right(upL_t width, const std::string& text, char colour = ' ');
upL_t print_right_fixed(upL_t width, double x, int decimals, char colour = ' ');
upL_t println_right_fixed(upL_t width, double x, int decimals, char colour = ' ');
upL_t println_left(upL_t width, const std::string& text, char colour = ' ');
upL_t print_double_left(upL_t width, double x, int precision, char colour = ' ');
upL_t println_left_double(upL_t width, double x, int precision, char colour = ' ');

// A double left-aligned in the width in the colour, then a unit text.
upL_t print_double_unit(upL_t width, const std::string& unit, double x, int precision, char colour = ' ');
upL_t print_double_unit16(const std::string& unit, double x, int precision, char colour = ' ');
upL_t println_double_unit(upL_t width, const std::string& unit, double x, int precision, char colour = ' ');
upL_t println_double_unit16(const std::string& unit, double x, int precision, char colour = ' ');

upL_t print_padded_commas(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t print_padded_commas16(const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_commas(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_commas16(const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_s(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t print_padded_bytes(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_bytes(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_bytes16(const std::string& label, s64_t value, char colour = ' ');
upL_t print_padded_commas_units(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t print_padded_commas_units16(const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_commas_units(upL_t width, const std::string& label, s64_t value, char colour = ' ');
upL_t println_padded_commas_units16(const std::string& label, s64_t value, char colour = ' ');
upL_t print_padded_commas_unit(upL_t width, const std::string& label, s64_t value, const std::string& unit,
                               char colour = ' ');
upL_t print_padded_commas_unit16(const std::string& label, s64_t value, const std::string& unit, char colour = ' ');
// Unsigned forms of the padded and labelled number printers: a size, count or
// time of 2^63 or more is shown as the number it is, never as a negative one.
upL_t print_padded_commas_u(upL_t width, const std::string& label, u64_t value, char colour = ' ');
upL_t print_padded_commas16_u(const std::string& label, u64_t value, char colour = ' ');
upL_t println_padded_commas_u(upL_t width, const std::string& label, u64_t value, char colour = ' ');
upL_t println_padded_commas16_u(const std::string& label, u64_t value, char colour = ' ');
upL_t print_padded_bytes_u(upL_t width, const std::string& label, u64_t value, char colour = ' ');
upL_t println_padded_bytes_u(upL_t width, const std::string& label, u64_t value, char colour = ' ');
upL_t println_padded_bytes16_u(const std::string& label, u64_t value, char colour = ' ');
upL_t print_labelled_commas_u(const std::string& label, u64_t value, char colour = ' ');
upL_t println_labelled_commas_u(const std::string& label, u64_t value, char colour = ' ');
upL_t print_padded_double(upL_t width, const std::string& label, double x, int precision, char colour = ' ');
upL_t println_padded_double(upL_t width, const std::string& label, double x, int precision, char colour = ' ');
upL_t print_padded_double16(const std::string& label, double x, int precision, char colour = ' ');
upL_t println_padded_double16(const std::string& label, double x, int precision, char colour = ' ');
upL_t print_padded_wide(upL_t width, const std::string& label, const std::u16string& value, char colour = ' ');
upL_t print_padded_wide16(const std::string& label, const std::u16string& value, char colour = ' ');
upL_t println_padded_wide(upL_t width, const std::string& label, const std::u16string& value, char colour = ' ');
upL_t println_padded_wide16(const std::string& label, const std::u16string& value, char colour = ' ');
// The number with comma groups, a blank and the unit, as a padded line.
upL_t println_count(upL_t width, const std::string& label, s64_t number, const std::string& unit, char colour = ' ');
upL_t println_count16(const std::string& label, s64_t number, const std::string& unit, char colour = ' ');

upL_t print_labelled_s(const std::string& label, s64_t value, char colour = ' ');
upL_t println_labelled_s(const std::string& label, s64_t value, char colour = ' ');
upL_t print_labelled_commas(const std::string& label, s64_t value, char colour = ' ');
upL_t println_labelled_commas(const std::string& label, s64_t value, char colour = ' ');
upL_t print_labelled_bytes(const std::string& label, s64_t value, char colour = ' ');
upL_t println_labelled_bytes(const std::string& label, s64_t value, char colour = ' ');
upL_t print_labelled_commas_units(const std::string& label, s64_t value, char colour = ' ');
upL_t println_labelled_commas_bytes(const std::string& label, s64_t value, char colour = ' ');

// Machine words as "{1,2,3}".
void print_array(const wtype* values, upL_t count, char colour = ' ');
void println_array(const wtype* values, upL_t count, char colour = ' ');

// Line input. The typed text is echoed in the colour; unless the colour is
// the blank, white is set again once the line has been read. At the end of
// the input (or a failed read) the dialogue cannot go on: the program reports
// it and ends with exit code 1. The number readers take a whole answer (blanks
// around it allowed; an empty answer is 0); any other text is asked again
// after "Please enter a number.". A number whose digits, or digits times its
// unit, pass 2^64 - 1 is never taken modulo 2^64 for another one: it lies
// outside every range and every reader asks again, printing nothing for it.
std::u16string read_line_wide(char colour = ' ');
std::string read_line(char colour = ' ');
std::u16string prompt_line_wide(const std::string& label, char colour = ' ');
std::string prompt_line(const std::string& label, char colour = ' ');
s64_t read_int(char colour = ' ');
s64_t prompt_int(const std::string& prompt, char colour = ' ');
// The first answer v with min <= v <= max. The ranges are unsigned: an
// answer typed with a minus sign, or past 2^64 - 1, lies outside every one and
// is asked again, like any other answer outside the range (nothing is printed
// for it).
u64_t read_int_range(const std::string& prompt, u64_t min, u64_t max, char colour = ' ');
s64_t read_count(char colour = ' ');
s64_t prompt_count(const std::string& prompt, char colour = ' ');
// As read_int_range, for a count: digits with comma groups and one unit
// letter (K M G T P E powers of 1024, m b t powers of 1000).
u64_t read_count_range(const std::string& prompt, u64_t min, u64_t max, char colour = ' ');
// A size: digits, a fraction, a unit of a power of 1024 (the fraction times
// the unit rounded to whole bytes); the whole size must stay within 2^64 - 1.
u64_t read_size_value(char colour = ' ');
u64_t read_size(const std::string& prompt, char colour = ' ');
// A size as read_size reads it, except that an answer past 2^64 - 1 is
// handed back instead of asked again: false, with the answer as typed
// (without the blanks around it) in typed.
bool read_size_or_text(const std::string& prompt, char colour, u64_t& value, std::string& typed);

}  // namespace Console
}  // namespace kzp
