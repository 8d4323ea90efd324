#include "app/swap_options.h"

namespace tarnex {

using namespace kzp;

namespace {

// A RAID 3 group takes as many paths as its quick configuration in the menu:
// the data over all paths but the last, which holds the parity.
std::string configure(L2_Descriptor& d, const std::vector<std::string>& paths, bool raid3) {
  if (!raid3 && paths.size() >= 65) return "There is a limit of 64 paths for RAID0.";
  if (raid3 && paths.size() > RAID_MAX_PATHS) return "There is a limit of 8 paths for RAID3.";
  if (raid3 && paths.size() < RAID3_MIN_PATHS)
    return "A RAID3 group needs at least 2 paths: one or more for the data and one for the parity.";
  d.clear_keep_size();
  std::string message;
  if (raid3) {
    if (const char* m = d.add_group(RAID_3)) message = m;
  }
  for (const std::string& path : paths) {
    if (!message.empty()) break;
    const char* m = raid3 ? nullptr : d.add_group(RAID_0);
    if (m == nullptr) m = d.add_path(d.groups.size() - 1, path);
    // Name the path the message is about: with several, the user cannot tell.
    if (m != nullptr) message = std::string(m) + "\n" + (path.empty() ? "(the working folder)" : path);
  }
  if (!message.empty()) {
    // The paths before the refused one have their folders already.
    d.remove_empty_folders();
    d.clear();
    return message;
  }
  d.LCM();
  d.set_buffer_size(d.buffer_per_path);
  return std::string();
}

}  // namespace

std::string configure_raid0(L2_Descriptor& d, const std::vector<std::string>& paths) {
  return configure(d, paths, false);
}

std::string configure_raid3(L2_Descriptor& d, const std::vector<std::string>& paths) {
  return configure(d, paths, true);
}

std::string parse_swap_config(L2_Descriptor& d, CommandLine::Arguments& args, OptionKeyTest is_option) {
  const std::string mode = args.take_value();
  std::vector<std::string> paths;
  std::string misplaced;
  std::string foreign;
  for (; args.cursor < args.count(); args.cursor++) {
    const std::string& key = args.pairs[args.cursor].first;
    if (misplaced.empty() && foreign.empty()) {
      if (is_option(key))
        misplaced = args.arguments[args.cursor];
      else if (is_custom_option(key) || is_benchio_option(key))
        foreign = key;
    }
    paths.push_back(args.arguments[args.cursor]);
  }
  if (paths.empty()) return "Expected more parameters.";
  if (!misplaced.empty())
    return "Option " + misplaced + " must come before -swap: the arguments after -swap are its paths.";
  // Another mode's option is this mode's unknown one, wherever it stands.
  if (!foreign.empty()) return "Invalid Parameter: " + foreign;
  if (mode == "raid0") return configure_raid0(d, paths);
  if (mode == "raid3") return configure_raid3(d, paths);
  return "Unrecognized mode";
}

}  // namespace tarnex
