// Minimal console facility over a terminal (to be completed).
#include "platform/console.h"
#include <cstdio>
#include <unistd.h>

namespace kzp {

// set_colour checks this before writing any escape sequence.
bool colours_enabled = true;
bool console_not_fresh = true;
std::vector<std::string> program_arguments;
std::string module_path;
std::string module_folder;

namespace Console {

// Upper-case letters give the bright colours and lower-case the normal ones; any other letter,
// such as 'w', gives the reset sequence.
static const char* ansi_for(char c) {
  switch (c) {
    case 'B': return "\x1b[94m";
    case 'G': return "\x1b[92m";
    case 'T': return "\x1b[96m";
    case 'R': return "\x1b[91m";
    case 'P': return "\x1b[95m";
    case 'Y': return "\x1b[93m";
    case 'b': return "\x1b[34m";
    case 'g': return "\x1b[32m";
    case 't': return "\x1b[36m";
    case 'r': return "\x1b[31m";
    case 'p': return "\x1b[35m";
    case 'y': return "\x1b[33m";
    default: return "\x1b[0m";
  }
}

void set_colour(char colour) {
  // A blank keeps the current colour, and no sequence is written when colours are off or standard
  // output is not a terminal.
  if (colour == ' ' || !colours_enabled || !isatty(1)) return;
  std::fputs(ansi_for(colour), stdout);
}
void reset_colour() { set_colour('w'); }

upL_t print(const std::string& text, char colour) {
  set_colour(colour);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed on each call so the text appears at once.
  std::fflush(stdout);
  return text.size();
}
upL_t print_wide(const std::u16string& text, char colour) {
  std::string s;
  // Each UTF-16 unit outside ASCII, including each half of a surrogate pair, becomes one '?'.
  for (char16_t c : text) s.push_back(c < 0x80 ? char(c) : '?');
  return print(s, colour);
}
upL_t println(const std::string& text, char colour) { return print(text + "\n", colour); }
upL_t println_wide(const std::u16string& text, char colour) { return print_wide(text + u"\n", colour); }
upL_t newline() { return print("\n", ' '); }
// Only switches colour; it does not wait.
void pause(char colour) { set_colour(colour); }

upL_t print_left(upL_t width, const std::string& text, char colour) {
  std::string s = text;
  // Pads on the right; text as wide or wider is printed as it is.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return print(s, colour);
}
upL_t print_right(upL_t width, const std::string& text, char colour) {
  std::string s = text;
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return print(s, colour);
}
upL_t print_padded(upL_t width, const std::string& label, const std::string& value, char colour) {
  // The label is printed in 'w' and the value in colour, then 'w' is restored; a blank colour
  // leaves colours untouched.
  if (colour != ' ') set_colour('w');
  std::string l = label;
  // Labels longer than width are cut, and the last byte is forced to a blank so label and value
  // stay apart.
  l.resize(width, ' ');
  l.back() = ' ';
  upL_t n = print(l, ' ');
  if (colour != ' ') set_colour(colour);
  n += print(value, ' ');
  if (colour != ' ') set_colour('w');
  return n;
}
upL_t println_padded(upL_t width, const std::string& label, const std::string& value, char colour) {
  upL_t n = print_padded(width, label, value, colour);
  return n + newline();
}
upL_t println_padded16(const std::string& label, const std::string& value, char colour) {
  return println_padded(16, label, value, colour);
}
upL_t print_labelled(const std::string& label, const std::string& value, char colour) {
  if (colour != ' ') set_colour('w');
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
upL_t println_labelled_s(const std::string& label, s64_t value, char colour) {
  return println_labelled(label, std::to_string(value), colour);
}

}  // namespace Console
}  // namespace kzp
