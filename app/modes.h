// The mode word after the global options, and the main menu shown without one.
#pragma once
#include <string>
#include "app/command_line.h"
#include "platform/types.h"

namespace tarnex {

// Runs the mode named by the current argument, or the main menu when none is
// left. An unknown word ends the program with "Invalid Parameter: <word>".
int dispatch_mode(kzp::CommandLine::Arguments& args);

void print_banner();
void main_menu();

int run_about_mode(kzp::CommandLine::Arguments& args);

// Prints the prompt and reads a number from standard input until it lies in
// [min, max], compared as unsigned numbers. The end of the input throws, as no
// answer can come any more.
kzp::s64_t read_choice(const std::string& prompt, kzp::u64_t min, kzp::u64_t max, char colour);

}  // namespace tarnex
