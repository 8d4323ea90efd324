// Console output: colours, layouts, number printers and the process
// environment.
#include "platform/console/console.h"
#include <algorithm>
#include <array>
#include <unistd.h>
#include "platform/errors.h"
#include "platform/console/terminal.h"

namespace kzp {

// Start-up state shared with the rest of the program; init_arguments fills console_not_fresh,
// program_arguments and both module strings.
bool colours_enabled = true;
bool console_not_fresh = true;
std::vector<std::string> program_arguments;
std::string module_path;
std::string module_folder;

namespace Console {

////////////////////////////////////////////////////////////////////////////////
// The output sink

namespace {

// Default sink: bytes go to descriptor 1 through Terminal::write_all, and attributes become escape
// sequences from Terminal::colour_sequence.
class StandardOutput : public OutputSink {
 public:
  void write(const char* data, upL_t bytes) override { Terminal::write_all(1, data, bytes); }
  void set_attribute(int attribute) override {
    // Escape sequences only mean something to a terminal.
    if (!Terminal::stdout_is_terminal()) return;
    const char* sequence = Terminal::colour_sequence(attribute);
    // The length is taken with char_traits, so the terminating null is not written.
    Terminal::write_all(1, sequence, std::char_traits<char>::length(sequence));
  }
};

// Both are constinit, so they are set before any dynamic initialisation runs.
constinit StandardOutput standard_output;
constinit OutputSink* output_sink = &standard_output;

// Console attributes of the letters 'B' to 'y'; every other letter selects 7.
constexpr std::array<u8_t, 56> make_attribute_table() {
  // The 56 entries cover 'B' (index 0) through 'y' (index 55). Each entry starts at 7 and the
  // twelve colour letters overwrite theirs, so 'r' becomes 4 and 'R' becomes 12.
  std::array<u8_t, 56> table{};
  for (auto& a : table) a = 7;
  const char letters[] = "BGTRPYbgtrpy";
  const u8_t attributes[] = {9, 10, 11, 12, 13, 14, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 12; i++) table[letters[i] - 'B'] = attributes[i];
  return table;
}
// Built at compile time, so lookups need no start-up work.
constexpr std::array<u8_t, 56> ATTRIBUTES = make_attribute_table();

int attribute_of(char letter) {
  // Letters outside 'B'..'y' would index outside the table, so they get 7 directly; 'w' is inside
  // the table and gets 7 from it.
  if (letter < 'B' || letter > 'y') return 7;
  return ATTRIBUTES[letter - 'B'];
}

// Most UTF-16 units handed to one write.
constexpr upL_t CHUNK_UNITS = 4096;

}  // namespace

// Null restores the standard sink. The previous sink is returned so a caller can put it back,
// except that the standard sink comes back as null, which also restores it when passed in again.
OutputSink* set_output_sink(OutputSink* sink) {
  OutputSink* previous = output_sink;
  output_sink = sink ? sink : &standard_output;
  return previous == &standard_output ? nullptr : previous;
}

////////////////////////////////////////////////////////////////////////////////
// Core output

void set_colour(char colour) {
  // A blank keeps the current attribute; with colours off, nothing reaches the sink.
  if (colour == ' ' || !colours_enabled) return;
  output_sink->set_attribute(attribute_of(colour));
}

void reset_colour() { set_colour('w'); }

upL_t print_wide(const std::u16string& text, char colour) {
  // The colour is applied before the empty check, so an empty print still changes colour.
  set_colour(colour);
  if (text.empty()) return 0;
  // The terminal takes UTF-8: convert each chunk as it is written. A chunk
  // never ends between the two halves of a surrogate pair, which would turn
  // both halves into replacement characters.
  upL_t position = 0;
  while (position < text.size()) {
    // Each pass takes up to CHUNK_UNITS units, and fewer at the end of the text.
    upL_t units = std::min(CHUNK_UNITS, text.size() - position);
    upL_t last = position + units - 1;
    // Example: with 5000 units and a high surrogate at index 4095, the first chunk takes 4095
    // units and the pair starts the next chunk. A high surrogate that is the last unit of the
    // text, or a one-unit chunk, is left as it is.
    if (units > 1 && position + units < text.size() && text[last] >= 0xD800 && text[last] <= 0xDBFF) units--;
    std::string bytes = utf16_to_utf8(text.substr(position, units));
    output_sink->write(bytes.data(), bytes.size());
    position += units;
  }
  // Returns the count of UTF-16 units, not of UTF-8 bytes written.
  return text.size();
}

// Every narrow print goes through the UTF-8 to UTF-16 conversion and back, so its count is also in
// UTF-16 units.
upL_t print(const std::string& text, char colour) { return print_wide(utf8_to_utf16(text), colour); }

upL_t println(const std::string& text, char colour) { return print(text + "\n", colour); }

upL_t println_wide(const std::u16string& text, char colour) { return print_wide(text + u"\n", colour); }

// The newline is printed with a blank colour, so it keeps the colour in force.
upL_t newline() { return print("\n", ' '); }

void pause(char colour) {
  set_colour(colour);
  // Nobody can press a key for a pipe, a file or a test: never wait there.
  if (!isatty(0)) return;
  print("Press any key to continue . . . ", ' ');
  // Waits for one key, then ends the prompt's line.
  Terminal::wait_for_key();
  newline();
}

bool set_window_size(upL_t width, upL_t height) {
  // A zero dimension is refused without asking the terminal.
  if (width == 0 || height == 0) return false;
  return Terminal::request_window_size(width, height);
}

////////////////////////////////////////////////////////////////////////////////
// Layouts

upL_t print_left(upL_t width, const std::string& text, char colour) {
  // The colour is set here and the text printed with a blank, so the colour stays in force after
  // the call.
  set_colour(colour);
  std::string s = text;
  // Example: width 5 and "ab" give "ab   "; text as wide or wider is printed whole and never cut.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return print(s, ' ');
}

upL_t print_right(upL_t width, const std::string& text, char colour) {
  set_colour(colour);
  std::string s = text;
  // Spaces go in front: width 5 and "42" give "   42".
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return print(s, ' ');
}

namespace {

// The label made exactly `width` bytes long with its last byte a blank, so
// that at least one blank always separates label and value.
std::string padded_label(upL_t width, const std::string& label) {
  // Width zero is treated as one, so back() always has a byte; the label then prints as a single
  // blank.
  if (width == 0) width = 1;
  std::string l = label;
  // A longer label is cut to width: width 16 and a 20-byte label keep its first 15 bytes and one
  // blank.
  l.resize(width, ' ');
  l.back() = ' ';
  return l;
}

template <typename PrintValue>
upL_t padded(upL_t width, const std::string& label, char colour, PrintValue print_value) {
  // Label in 'w', value in colour, then back to 'w'; a blank colour leaves the current colour for
  // all three parts.
  if (colour != ' ') set_colour('w');
  upL_t n = print(padded_label(width, label), ' ');
  if (colour != ' ') set_colour(colour);
  // print_value prints with a blank colour, so it keeps the value's colour set just before.
  n += print_value();
  if (colour != ' ') set_colour('w');
  return n;
}

}  // namespace

upL_t print_padded(upL_t width, const std::string& label, const std::string& value, char colour) {
  return padded(width, label, colour, [&] { return print(value, ' '); });
}
upL_t print_padded16(const std::string& label, const std::string& value, char colour) {
  return print_padded(16, label, value, colour);
}
upL_t println_padded(upL_t width, const std::string& label, const std::string& value, char colour) {
  // The newline comes after the colour has gone back to 'w', when a colour was given.
  upL_t n = print_padded(width, label, value, colour);
  return n + newline();
}
upL_t println_padded16(const std::string& label, const std::string& value, char colour) {
  return println_padded(16, label, value, colour);
}

upL_t print_labelled(const std::string& label, const std::string& value, char colour) {
  if (colour != ' ') set_colour('w');
  // Label and value are separated by ": " and not padded to a width.
  upL_t n = print(label + ": ", ' ');
  if (colour != ' ') set_colour(colour);
  n += print(value, ' ');
  if (colour != ' ') set_colour('w');
  return n;
}
upL_t println_labelled(const std::string& label, const std::string& value, char colour) {
  upL_t n = print_labelled(label, value, colour);
  return n + newline();
}

// A carriage return, n blanks and another return bring the cursor back to the line's start over n
// blank columns; the count returned is n + 2.
upL_t clear_line(upL_t n) {
  std::string s = "\r";
  s.append(n, ' ');
  s += '\r';
  return print(s, ' ');
}

////////////////////////////////////////////////////////////////////////////////
// Number and value printers

upL_t print_u(u64_t value, char colour) { return print(to_string_u(value), colour); }
// The void forms drop the count that println returns.
void println_u(u64_t value, char colour) { println(to_string_u(value), colour); }
upL_t print_s(s64_t value, char colour) { return print(to_string_s(value), colour); }
upL_t print_commas(u64_t value, char colour) { return print(to_string_commas(value), colour); }
upL_t print_commas_s(s64_t value, char colour) { return print(to_string_commas_s(value), colour); }
void println_commas(u64_t value, char colour) { println(to_string_commas(value), colour); }
void println_commas_s(s64_t value, char colour) { println(to_string_commas_s(value), colour); }
upL_t print_bytes(u64_t value, char colour) { return print(to_string_bytes(value), colour); }
void println_bytes(u64_t value, char colour) { println(to_string_bytes(value), colour); }
upL_t print_commas_units(u64_t value, char colour) { return print(to_string_u(value, FORMAT_COMMAS_UNITS), colour); }
void println_commas_units(u64_t value, char colour) { println(to_string_u(value, FORMAT_COMMAS_UNITS), colour); }
upL_t print_double(double x, int precision, char colour) { return print(to_string_double(x, precision), colour); }
void println_double(double x, int precision, char colour) { println(to_string_double(x, precision), colour); }
void println_fixed(double x, int decimals, char colour) { println(to_string_fixed(x, decimals), colour); }

// Right-aligned number printers format the value first, so the width pads the formatted text.
upL_t print_right_s(upL_t width, s64_t value, char colour) { return print_right(width, to_string_s(value), colour); }
upL_t println_right_s(upL_t width, s64_t value, char colour) {
  return println_right(width, to_string_s(value), colour);
}
upL_t print_right_commas(upL_t width, s64_t value, char colour) {
  return print_right(width, to_string_commas_s(value), colour);
}
upL_t println_right_commas(upL_t width, s64_t value, char colour) {
  return println_right(width, to_string_commas_s(value), colour);
}
// The newline is printed after the padded text with a blank colour, so it takes the colour that
// print_right left in force.
upL_t println_right(upL_t width, const std::string& text, char colour) {
  upL_t n = print_right(width, text, colour);
  return n + newline();
}
upL_t print_right_fixed(upL_t width, double x, int decimals, char colour) {
  return print_right(width, to_string_fixed(x, decimals), colour);
}
upL_t println_right_fixed(upL_t width, double x, int decimals, char colour) {
  return println_right(width, to_string_fixed(x, decimals), colour);
}
upL_t println_left(upL_t width, const std::string& text, char colour) {
  upL_t n = print_left(width, text, colour);
  return n + newline();
}
upL_t print_double_left(upL_t width, double x, int precision, char colour) {
  return print_left(width, to_string_double(x, precision), colour);
}
upL_t println_left_double(upL_t width, double x, int precision, char colour) {
  return println_left(width, to_string_double(x, precision), colour);
}

upL_t print_double_unit(upL_t width, const std::string& unit, double x, int precision, char colour) {
  upL_t n = print_left(width, to_string_double(x, precision), colour);
  // The number is left-aligned in colour, then the unit follows in 'w'; with a blank colour, the
  // unit keeps whatever colour is in force.
  if (colour != ' ') set_colour('w');
  return n + print(unit, ' ');
}
upL_t print_double_unit16(const std::string& unit, double x, int precision, char colour) {
  return print_double_unit(16, unit, x, precision, colour);
}
upL_t println_double_unit(upL_t width, const std::string& unit, double x, int precision, char colour) {
  upL_t n = print_left(width, to_string_double(x, precision), colour);
  if (colour != ' ') set_colour('w');
  return n + println(unit, ' ');
}
upL_t println_double_unit16(const std::string& unit, double x, int precision, char colour) {
  return println_double_unit(16, unit, x, precision, colour);
}

upL_t print_padded_commas(upL_t width, const std::string& label, s64_t value, char colour) {
  return print_padded(width, label, to_string_commas_s(value), colour);
}
upL_t print_padded_commas16(const std::string& label, s64_t value, char colour) {
  return print_padded_commas(16, label, value, colour);
}
upL_t println_padded_commas(upL_t width, const std::string& label, s64_t value, char colour) {
  return println_padded(width, label, to_string_commas_s(value), colour);
}
upL_t println_padded_commas16(const std::string& label, s64_t value, char colour) {
  return println_padded_commas(16, label, value, colour);
}
upL_t println_padded_s(upL_t width, const std::string& label, s64_t value, char colour) {
  return println_padded(width, label, to_string_s(value), colour);
}
upL_t print_padded_bytes(upL_t width, const std::string& label, s64_t value, char colour) {
  return print_padded(width, label, to_string_bytes_s(value), colour);
}
upL_t println_padded_bytes(upL_t width, const std::string& label, s64_t value, char colour) {
  return println_padded(width, label, to_string_bytes_s(value), colour);
}
upL_t println_padded_bytes16(const std::string& label, s64_t value, char colour) {
  return println_padded_bytes(16, label, value, colour);
}
upL_t print_padded_commas_units(upL_t width, const std::string& label, s64_t value, char colour) {
  return print_padded(width, label, to_string_s(value, FORMAT_COMMAS_UNITS), colour);
}
upL_t print_padded_commas_units16(const std::string& label, s64_t value, char colour) {
  return print_padded_commas_units(16, label, value, colour);
}
upL_t println_padded_commas_units(upL_t width, const std::string& label, s64_t value, char colour) {
  return println_padded(width, label, to_string_s(value, FORMAT_COMMAS_UNITS), colour);
}
upL_t println_padded_commas_units16(const std::string& label, s64_t value, char colour) {
  return println_padded_commas_units(16, label, value, colour);
}
upL_t print_padded_commas_unit(upL_t width, const std::string& label, s64_t value, const std::string& unit,
                               char colour) {
  // The unit is joined to the number with one blank before the padded value is printed.
  return print_padded(width, label, to_string_commas_s(value) + " " + unit, colour);
}
upL_t print_padded_commas_unit16(const std::string& label, s64_t value, const std::string& unit, char colour) {
  return print_padded_commas_unit(16, label, value, unit, colour);
}
upL_t print_padded_commas_u(upL_t width, const std::string& label, u64_t value, char colour) {
  return print_padded(width, label, to_string_commas(value), colour);
}
upL_t print_padded_commas16_u(const std::string& label, u64_t value, char colour) {
  return print_padded_commas_u(16, label, value, colour);
}
upL_t println_padded_commas_u(upL_t width, const std::string& label, u64_t value, char colour) {
  return println_padded(width, label, to_string_commas(value), colour);
}
upL_t println_padded_commas16_u(const std::string& label, u64_t value, char colour) {
  return println_padded_commas_u(16, label, value, colour);
}
upL_t print_padded_bytes_u(upL_t width, const std::string& label, u64_t value, char colour) {
  return print_padded(width, label, to_string_bytes(value), colour);
}
upL_t println_padded_bytes_u(upL_t width, const std::string& label, u64_t value, char colour) {
  return println_padded(width, label, to_string_bytes(value), colour);
}
upL_t println_padded_bytes16_u(const std::string& label, u64_t value, char colour) {
  return println_padded_bytes_u(16, label, value, colour);
}
upL_t print_padded_double(upL_t width, const std::string& label, double x, int precision, char colour) {
  return print_padded(width, label, to_string_double(x, precision), colour);
}
upL_t println_padded_double(upL_t width, const std::string& label, double x, int precision, char colour) {
  return println_padded(width, label, to_string_double(x, precision), colour);
}
upL_t print_padded_double16(const std::string& label, double x, int precision, char colour) {
  return print_padded_double(16, label, x, precision, colour);
}
upL_t println_padded_double16(const std::string& label, double x, int precision, char colour) {
  return println_padded_double(16, label, x, precision, colour);
}
upL_t print_padded_wide(upL_t width, const std::string& label, const std::u16string& value, char colour) {
  // Same layout as print_padded, but the value skips the UTF-8 conversion and is written from
  // UTF-16 directly.
  return padded(width, label, colour, [&] { return print_wide(value, ' '); });
}
upL_t print_padded_wide16(const std::string& label, const std::u16string& value, char colour) {
  return print_padded_wide(16, label, value, colour);
}
upL_t println_padded_wide(upL_t width, const std::string& label, const std::u16string& value, char colour) {
  upL_t n = print_padded_wide(width, label, value, colour);
  return n + newline();
}
upL_t println_padded_wide16(const std::string& label, const std::u16string& value, char colour) {
  return println_padded_wide(16, label, value, colour);
}
upL_t println_count(upL_t width, const std::string& label, s64_t number, const std::string& unit, char colour) {
  // Number and unit are joined with one blank and printed as the padded value.
  return println_padded(width, label, to_string_commas_s(number) + " " + unit, colour);
}
upL_t println_count16(const std::string& label, s64_t number, const std::string& unit, char colour) {
  return println_count(16, label, number, unit, colour);
}

upL_t print_labelled_s(const std::string& label, s64_t value, char colour) {
  return print_labelled(label, to_string_s(value), colour);
}
upL_t println_labelled_s(const std::string& label, s64_t value, char colour) {
  return println_labelled(label, to_string_s(value), colour);
}
upL_t print_labelled_commas(const std::string& label, s64_t value, char colour) {
  return print_labelled(label, to_string_commas_s(value), colour);
}
upL_t println_labelled_commas(const std::string& label, s64_t value, char colour) {
  return println_labelled(label, to_string_commas_s(value), colour);
}
upL_t print_labelled_commas_u(const std::string& label, u64_t value, char colour) {
  return print_labelled(label, to_string_commas(value), colour);
}
upL_t println_labelled_commas_u(const std::string& label, u64_t value, char colour) {
  return println_labelled(label, to_string_commas(value), colour);
}
upL_t print_labelled_bytes(const std::string& label, s64_t value, char colour) {
  return print_labelled(label, to_string_bytes_s(value), colour);
}
upL_t println_labelled_bytes(const std::string& label, s64_t value, char colour) {
  return println_labelled(label, to_string_bytes_s(value), colour);
}
upL_t print_labelled_commas_units(const std::string& label, s64_t value, char colour) {
  return print_labelled(label, to_string_s(value, FORMAT_COMMAS_UNITS), colour);
}
// Uses FORMAT_COMMAS_UNITS, as print_labelled_commas_units does.
upL_t println_labelled_commas_bytes(const std::string& label, s64_t value, char colour) {
  return println_labelled(label, to_string_s(value, FORMAT_COMMAS_UNITS), colour);
}

void print_array(const wtype* values, upL_t count, char colour) {
  // The colour is set once and the whole list printed with a blank colour: "{1,2,3}" with no
  // spaces, and zero values give "{}".
  set_colour(colour);
  std::string s = "{";
  for (upL_t i = 0; i < count; i++) {
    if (i > 0) s += ',';
    s += std::to_string(values[i]);
  }
  s += '}';
  print(s, ' ');
}
void println_array(const wtype* values, upL_t count, char colour) {
  print_array(values, count, colour);
  newline();
}

}  // namespace Console

////////////////////////////////////////////////////////////////////////////////
// The process environment

upL_t print_file_io_module() { return Console::println_padded16("File IO", "Linux", 'G'); }

bool console_was_used() {
  int row = 0, column = 0;
  // A terminal that does not answer counts as used.
  if (!Terminal::query_cursor_position(row, column)) return true;
  // A cursor at row 1, column 1 means nothing has been printed yet; any other position counts as
  // used.
  return row != 1 || column != 1;
}

void init_arguments(int count, const char* const* utf8_texts, const char16_t* const* utf16_texts) {
  // Taken before anything else is printed, since the query reads the cursor position.
  console_not_fresh = console_was_used();
  program_arguments.clear();
  for (int i = 0; i < count; i++) {
    // UTF-8 texts are used when given; otherwise each UTF-16 text is converted to UTF-8.
    if (utf8_texts) {
      program_arguments.emplace_back(utf8_texts[i]);
    } else {
      program_arguments.push_back(utf16_to_utf8(std::u16string(utf16_texts[i])));
    }
  }
  // The path must be loaded first, because load_module_folder derives the folder from it.
  load_module_path();
  load_module_folder();
}

// Both entry points call init_arguments with the other array null.
void init_arguments_wide(int count, const char16_t* const* utf16_texts) { init_arguments(count, nullptr, utf16_texts); }

void init_arguments_utf8(int count, const char* const* utf8_texts) { init_arguments(count, utf8_texts, nullptr); }

void load_module_path() {
  // The link names the running program; a name as long as the buffer may
  // have been cut, so the buffer doubles until it is not filled.
  std::string buffer(520, '\0');
  while (true) {
    // readlink writes no terminating null and returns the number of bytes placed.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // No result ends the program through exit_with_pause with code 1.
    if (n <= 0) {
      print_error("Failed to retrieve path.");
      exit_with_pause(1);
    }
    // A result shorter than the buffer means the whole name fitted; the buffer goes from 520 bytes
    // to 1040, 2080 and so on.
    if ((upL_t)n < buffer.size()) {
      buffer.resize((upL_t)n);
      break;
    }
    // The longer buffer is refilled from scratch on the next read.
    buffer.assign(buffer.size() * 2, '\0');
  }
  module_path = buffer;
}

void load_module_folder() {
  module_folder = module_path;
  // Drops characters up to the last '/' or '\\' and keeps the separator: "/opt/app/run" becomes
  // "/opt/app/", and a path with no separator leaves an empty folder.
  while (!module_folder.empty() && module_folder.back() != '/' && module_folder.back() != '\\')
    module_folder.pop_back();
}

}  // namespace kzp
