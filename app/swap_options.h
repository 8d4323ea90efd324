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
// it (the cursor ends past them); answers a message, or an empty text on
// success. A message about one path names the path on its second line.
std::string parse_swap_config(kzp::L2_Descriptor& descriptor, kzp::CommandLine::Arguments& args);

// One RAID 0 group per path (at most 64), or one RAID 3 group of all the paths
// (3 to 8: the last one holds the parity). On a message every group is removed
// again and the buffer sizes go back to 64 MiB.
std::string configure_raid0(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);
std::string configure_raid3(kzp::L2_Descriptor& descriptor, const std::vector<std::string>& paths);

}  // namespace tarnex
