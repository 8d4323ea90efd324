// Console output in colour letters, column layouts and number printers.
// (Core declarations; the owner of this file completes the facility.)
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {

// Global state recorded at start-up, before anything is printed.
extern bool colours_enabled;
extern bool console_not_fresh;
extern std::vector<std::string> program_arguments;
extern std::string module_path;
extern std::string module_folder;

namespace Console {

void set_colour(char colour);
void reset_colour();
upL_t print(const std::string& text, char colour = ' ');
upL_t print_wide(const std::u16string& text, char colour = ' ');
upL_t println(const std::string& text = "", char colour = ' ');
upL_t println_wide(const std::u16string& text, char colour = ' ');
upL_t newline();
void pause(char colour = ' ');

upL_t print_left(upL_t width, const std::string& text, char colour = ' ');
upL_t print_right(upL_t width, const std::string& text, char colour = ' ');
upL_t print_padded(upL_t width, const std::string& label, const std::string& value, char colour = ' ');
upL_t println_padded(upL_t width, const std::string& label, const std::string& value, char colour = ' ');
upL_t println_padded16(const std::string& label, const std::string& value, char colour = ' ');
upL_t print_labelled(const std::string& label, const std::string& value, char colour = ' ');
upL_t println_labelled(const std::string& label, const std::string& value, char colour = ' ');
upL_t println_labelled_s(const std::string& label, s64_t value, char colour = ' ');

}  // namespace Console
}  // namespace kzp
