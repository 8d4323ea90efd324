// The Advanced Options menu of the main menu and its "Compilation Options"
// screen.
#pragma once
#include "bench/stress/action_menu.h"

namespace tarnex {

void show_compilation_options();
// Benchmark Validator, Log(n) Formula Generator, Hardware Features,
// Compilation Options, Test Swap Multiply.
ActionMenu advanced_options_menu();

}  // namespace tarnex
