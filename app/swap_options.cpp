#include "app/swap_options.h"

namespace tarnex {

using namespace kzp;

namespace {

const char* configure(L2_Descriptor& d, const std::vector<std::string>& paths, bool raid3) {
  if (!raid3 && paths.size() >= 65) return "There is a limit of 64 paths for RAID0.";
  if (raid3 && paths.size() >= 9) return "There is a limit of 8 paths for RAID3.";
  d.clear_keep_size();
  const char* message = raid3 ? d.add_group(RAID_3) : nullptr;
  for (const std::string& path : paths) {
    if (message != nullptr) break;
    if (!raid3) message = d.add_group(RAID_0);
    if (message == nullptr) message = d.add_path(d.groups.size() - 1, path);
  }
  if (message != nullptr) {
    d.clear();
    return message;
  }
  d.LCM();
  d.set_buffer_size(d.buffer_per_path);
  return nullptr;
}

}  // namespace

const char* configure_raid0(L2_Descriptor& d, const std::vector<std::string>& paths) {
  return configure(d, paths, false);
}

const char* configure_raid3(L2_Descriptor& d, const std::vector<std::string>& paths) {
  return configure(d, paths, true);
}

const char* parse_swap_config(L2_Descriptor& d, CommandLine::Arguments& args) {
  const std::string mode = args.take_value();
  std::vector<std::string> paths;
  while (args.cursor < args.count()) paths.push_back(args.arguments[args.cursor++]);
  if (paths.empty()) return "Expected more parameters.";
  if (mode == "raid0") return configure_raid0(d, paths);
  if (mode == "raid3") return configure_raid3(d, paths);
  return "Unrecognized mode";
}

}  // namespace tarnex
