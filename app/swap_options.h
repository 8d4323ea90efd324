// The "-swap" option of the modes that use swap storage (benchio, custom):
// "-swap:raid0 <path> <path> ..." or "-swap:raid3 <path> ...", always the last
// option, every later argument taken whole as a path.
#pragma once
#include <string>
#include <vector>
#include "app/command_line.h"
#include "storage/raid/raid_layout.h"

namespace tarnex {

// Configures the descriptor from the option at the cursor and the paths after
// it (the cursor ends past them); answers a message, or null on success.
const char* parse_swap_config(kzp::L2_Descriptor& descriptor, kzp::CommandLine::Arguments& args);

// One RAID 0 group per path (at most 64), or one RAID 3 group of all the paths
// (at most 8). On a message every group is removed again and the buffer sizes
// go back to 64 MiB.
const char* configure_raid0(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);
const char* configure_raid3(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);

}  // namespace tarnex
