// The "-swap" option of the modes that use swap storage (benchio, custom):
// "-swap:raid0 <path> <path> ..." or "-swap:raid3 <path> ...", always the last
// option, every later argument taken whole as a path.
#pragma once
#include <string>
#include <vector>
#include "app/command_line.h"
#include "storage/raid/raid_layout.h"

namespace tarnex {

// Whether a key names an option of the mode that parses "-swap".
using OptionKeyTest = bool (*)(const std::string& key);

// The option words of the two modes that take "-swap".
bool is_custom_option(const std::string& key);
bool is_benchio_option(const std::string& key);

// Configures the descriptor from the option at the cursor and the paths after
// it (the cursor ends past them); answers a message, or an empty text on
// success. A message about one path names the path on its second line. A
// path argument whose key is an option of the mode (is_option) is an option
// written after "-swap", and one of the other swap mode's options an option
// this mode does not have: either is refused before any path is tried, so
// that nothing is made in the paths before it.
std::string parse_swap_config(kzp::L2_Descriptor& descriptor, kzp::CommandLine::Arguments& args,
                              OptionKeyTest is_option);

// One RAID 0 group per path (at most 64), or one RAID 3 group of all the paths
// (2 to 8: the last one holds the parity). On a message every group is removed
// again, with the path folders it made that hold nothing, and the buffer
// sizes go back to 64 MiB.
std::string configure_raid0(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);
std::string configure_raid3(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);

}  // namespace tarnex
