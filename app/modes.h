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
// The I/O performance analysis: mode "benchio", and main-menu entry 2.
int run_benchio_mode(kzp::CommandLine::Arguments& args);
void io_analysis_menu();
int run_bbp_mode(kzp::CommandLine::Arguments& args);
int run_digitviewer_mode(kzp::CommandLine::Arguments& args);

}  // namespace tarnex
