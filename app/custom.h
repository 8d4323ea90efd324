// The custom computation: one constant with the user's own settings, from the
// command line ("custom pi -dec:1b") or from its settings menus. It keeps the
// "Ram Only" session, the "Swap Mode" session (made on the first switch), and
// what the two share: the framework slot, the swap storage, the task count and
// the allocator.
#pragma once
#include <map>
#include <memory>
#include <string>
#include "app/command_line.h"
#include "app/ram_session.h"
#include "app/swap_session.h"
#include "storage/raid/raid_descriptor.h"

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
  // The command line after "custom": 0, or 1 when the computation could not
  // start. A refused value ends it with CommandLine::Refused.
  int run_command_line(kzp::CommandLine::Arguments& args);
  void parse_constant_word(kzp::CommandLine::Arguments& args);

  // Makes the current session the swap session (built on first use) or the
  // RAM session, carrying the task count and allocator over.
  void use_swap();
  void use_ram();

  std::unique_ptr<kzp::BasicParallelizer> framework_slot;
  kzp::RaidFileDescriptor swap_storage;
  std::unique_ptr<RamSession> ram;
  std::unique_ptr<SwapSession> swap;
  ComputationSession* current;
  // The output folder named by "-o" that does not exist yet: made once the
  // whole command line has been accepted.
  std::string folder_to_create;
};

int run_custom_mode(kzp::CommandLine::Arguments& args);

}  // namespace tarnex
