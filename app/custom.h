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

  // Makes both sessions exist and agree with the current one: the constant,
  // algorithm, digits and output, the task count and the allocator. The swap
  // session's memory limit and minimum I/O are its own.
  void sync_sessions();
  // sync_sessions, then the swap or the RAM session becomes the current one.
  void use_swap();
  void use_ram();

  std::unique_ptr<kzp::BasicParallelizer> framework_slot;
  kzp::RaidFileDescriptor swap_storage;
  std::unique_ptr<RamSession> ram;
  std::unique_ptr<SwapSession> swap;
  ComputationSession* current;
};

// Copies the constant, parameter, algorithm, digit counts, output path and
// digits per file, then rebuilds the destination's constant and clamps: an
// algorithm it does not have becomes 0, fewer than 100 decimal digits become
// 100, more than the constant allows its limit, and compressed output needs a
// million digits. Nothing happens when both are the same session.
void copy_session_settings(ComputationSession& destination, const ComputationSession& source);

int run_custom_mode(kzp::CommandLine::Arguments& args);

// Whether the command line (the cursor at its mode word) asks for the
// computation the session holds: "custom" in Swap Mode with the same
// constant and parameter, algorithm, digit counts, output folder and digits
// per file. How a run goes (tasks, framework, memory, swap paths) leaves its
// digits as they are and is not compared. Reads the words without any effect.
bool asks_for_computation(const kzp::CommandLine::Arguments& args, const ComputationSession& session);

}  // namespace tarnex
