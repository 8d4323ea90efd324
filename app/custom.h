// The custom computation: one constant with the user's own settings, from the
// command line ("custom pi -dec:1b") or from its settings menus. It keeps the
// "Ram Only" session and the framework slot that the sessions of its modes
// share. ("Swap Mode" needs the swap storage, which this program does not
// have yet: choosing it says so.)
#pragma once
#include <map>
#include <memory>
#include <string>
#include "app/command_line.h"
#include "app/ram_session.h"

namespace tarnex {

// The constant words of the command line ("pi", "sqrt:2", "log:10", ...).
const std::map<std::string, kzp::s32_t>& constant_words();

class CustomComputation {
 public:
  CustomComputation();

  // The settings menus until one of them has run the computation.
  void menu_loop();
  // The "Select a Mode:" screen.
  void select_mode();
  // The command line after "custom": 0, or 1 when nothing was computed.
  int run_command_line(kzp::CommandLine::Arguments& args);
  int parse_constant_word(kzp::CommandLine::Arguments& args);

  std::unique_ptr<kzp::BasicParallelizer> framework_slot;
  std::unique_ptr<RamSession> ram;
  ComputationSession* current;
};

int run_custom_mode(kzp::CommandLine::Arguments& args);

// "Swap Mode is not available in this version."
extern const char* const swap_mode_unavailable;

}  // namespace tarnex
