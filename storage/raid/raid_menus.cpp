// The Raid-File settings display and configuration menu.
#include <algorithm>
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "storage/raid/raid_layout.h"

namespace kzp {

namespace {

// Three copies of this 60-character rule head the settings display, and one more separates it from
// the menu options.
const std::string RULE(60, '=');

// Reports an error, then leaves a blank line. The quick configurations then ask for the path
// again, and configure_menu either pauses or shows the menu again.
void print_failure(const char* text) {
  print_error(text);
  Console::newline();
}

}  // namespace

void L2_Descriptor::print(u64_t bytes_needed) const {
  Console::newline();
  Console::println(RULE, 'P');
  Console::println(RULE, 'P');
  Console::println(RULE, 'P');
  Console::println("\nCurrent Raid-File Settings\n", 'P');
  Console::println_labelled_s("Total Groups", s64_t(groups.size()), 'w');
  if (groups.empty()) {
    Console::println("    Empty - You must have at least one group.\n", 'R');
    Console::set_colour('w');
    return;
  }
  // Only group 0's stripe is read. LCM gives every group the same stripe, and configure_menu runs
  // it before each print. Block Size is one chunk per group; for example, 3 groups with a 1 MiB
  // stripe show 3 MiB.
  u64_t stripe = groups[0].stripe_bytes();
  Console::println_padded_bytes16_u("Block Size", groups.size() * stripe, 'T');
  Console::print_padded(16, "Buffer Size", to_string_bytes(buffer_total), 'Y');
  Console::print(" ( ~ ", 'Y');
  Console::print_bytes(buffer_per_path, 'P');
  Console::println(" / drive )", 'w');
  Console::newline();
  for (upL_t i = 0; i < groups.size(); i++) {
    Console::print("Group ", 'Y');
    Console::print_u(i, 'Y');
    Console::print(":\n    ", 'w');
    // The bytes needed are split evenly over the groups, rounded down. For example, 10 bytes over
    // 3 groups gives 3 per group.
    print_group(groups[i], bytes_needed / groups.size());
  }
}

void L2_Descriptor::print_group(const L1_Descriptor& group, u64_t bytes_per_group) const {
  Console::print_u(group.paths.size(), 'G');
  Console::print(group.paths.size() == 1 ? " drive with " : " drives with ", 'w');
  if (group.mode == RAID_0) {
    Console::print("No Redundancy", 'R');
    Console::print(". (no fault tolerance)", 'w');
  } else if (group.mode == RAID_3) {
    Console::print("Single-Bit Parity", 'Y');
    Console::print(". (tolerate 1 drive failure)", 'w');
  }
  Console::newline();
  // The line is skipped when nothing is needed or when data_paths() is 0. A 0 would make the
  // division below divide by zero.
  if (bytes_per_group != 0 && group.data_paths() != 0) {
    // A group's share is spread over its data paths only. For example, a 12 GiB share with 3 data
    // paths shows 4 GiB per path.
    Console::println_padded_bytes_u(28, "    Bytes Needed Per Path", bytes_per_group / group.data_paths(), 'Y');
  }
  Console::println_padded_bytes_u(28, "    Group Block Size", group.stripe_bytes(), 'T');
  Console::println_padded_bytes_u(28, "    File Block Size", group.stripe_bytes(), 'T');
  // A group with no paths gets its warning instead of a path list and returns early, so the colour
  // must be reset here too.
  if (group.paths.empty()) {
    Console::println(group.mode == RAID_3 ? "        Empty - You must have at least two paths.\n"
                                          : "        Empty - You must have at least one path.\n",
                     'R');
    Console::set_colour('w');
    return;
  }
  for (upL_t j = 0; j < group.paths.size(); j++) {
    const L0_Descriptor& path = group.paths[j];
    Console::print("        Path ", 'w');
    Console::print_u(j, 'w');
    Console::print(":  ", 'w');
    Console::print(path.path, 'Y');
    // Status 0 shows ok and a negative status shows Failed. A positive status is an error count,
    // with "error" in the singular only for 1.
    if (path.status == 0) {
      Console::println("   ( Status: ok )", 'G');
    } else if (path.status < 0) {
      Console::println("   ( Status: Failed )", 'R');
    } else {
      Console::print("   ( Status: ", 'Y');
      Console::print_s(path.status, 'Y');
      Console::println(path.status == 1 ? " error )" : " errors )", 'Y');
    }
  }
  Console::set_colour('w');
  Console::newline();
}

// Each pass first derives the blocks and buffers again, because add_group, add_path and clear
// change the groups. The display and validity check depend on those values. The function always
// returns 0.
u64_t L2_Descriptor::configure_menu(u64_t bytes_needed) {
  for (;;) {
    LCM();
    set_buffer_size(buffer_per_path);
    print(bytes_needed);
    Console::println(RULE + "\n", 'P');
    Console::print("  1  -  Quick Configure:  ", 'G');
    Console::println("Default Path Only", 'T');
    Console::print("  2  -  Quick Configure:  ", 'G');
    Console::print("RAID 0  ", 'T');
    Console::println("(No Redundancy)", 'R');
    Console::print("  3  -  Quick Configure:  ", 'G');
    Console::print("RAID 3  ", 'T');
    Console::println("(Tolerate 1 Drive Failure)\n", 'Y');
    Console::println("        Manual Configure Hybrid RAID:", 'w');
    Console::println("  4  -      Add a new Group", 'Y');
    Console::println("  5  -      Add a new Drive/Path", 'Y');
    Console::newline();
    Console::println("  6  -  Set per-drive Buffer Size", 'T');
    Console::newline();
    Console::println("  7  -  Clear All and Start Over", 'R');
    Console::newline();
    Console::println("  8  -  Save Configuration to a File    (Not Available Yet)", 't');
    Console::println("  9  -  Load Configuration from File    (Not Available Yet)", 't');
    Console::newline();
    const bool valid = is_valid();
    if (valid) {
      Console::println("  0  -  Done\n", 'G');
    } else {
      Console::println("        The current configuration is invalid.\n", 'g');
    }
    Console::set_colour('w');
    // Done (0) is allowed only while the layout is valid, because the lower bound becomes 1
    // otherwise. The upper bound of 7 keeps options 8 and 9 out of reach.
    u64_t choice = Console::read_int_range("option: ", valid ? 0 : 1, 7, ' ');
    Console::newline();
    if (choice == 0) break;
    if (choice == 1) {
      // Option 1 keeps the buffer size while it rebuilds the layout as one RAID 0 group on the
      // default path. If either step fails, clear() also resets the buffer size to 64 MiB, and the
      // menu is shown again.
      clear_keep_size();
      const char* error = add_group(RAID_0);
      if (error == nullptr) error = add_path(0, "");
      if (error == nullptr) break;
      clear();
      print_failure(error);
    } else if (choice == 2) {
      // The quick configurations leave the loop straight away. The LCM and set_buffer_size after
      // the loop derive their blocks.
      quick_raid0();
      break;
    } else if (choice == 3) {
      quick_raid3();
      break;
    } else if (choice == 4 || choice == 5) {
      const char* error = choice == 4 ? menu_add_group() : menu_add_path();
      if (error != nullptr) {
        print_failure(error);
        Console::pause(' ');
      }
    } else if (choice == 6) {
      menu_buffer_size();
    } else {
      // Only option 7 reaches this branch, given the range read above.
      clear();
    }
  }
  // Every way out of the loop is a break, which skips the derivation at the top of the loop. So it
  // is done once more here.
  LCM();
  set_buffer_size(buffer_per_path);
  return 0;
}

// Builds one RAID 0 group per drive with one path each, up to RAID_MAX_GROUPS drives. The layout
// is cleared first, so group i is the one just added. Each path is asked for again until add_path
// accepts it.
void L2_Descriptor::quick_raid0() {
  clear_keep_size();
  Console::println("Configure RAID 0\n", 'P');
  Console::print("How many drives? (min = 1, max = ", 'w');
  Console::print_u(RAID_MAX_GROUPS, 'w');
  Console::println(")", 'w');
  u64_t drives = Console::read_int_range("Drives: ", 1, RAID_MAX_GROUPS, ' ');
  Console::println("\nEnter the Paths. (Blank path will use the default path.)", 'w');
  for (upL_t i = 0; i < drives; i++) {
    add_group(RAID_0);
    for (;;) {
      Console::print("Path ", 'w');
      Console::print_right(2, std::to_string(i), 'w');
      Console::print(":  ", 'w');
      const char* error = add_path(i, Console::read_line(' '));
      if (error == nullptr) break;
      print_failure(error);
    }
  }
  Console::set_colour('w');
}

// Builds a single RAID 3 group (group 0) from RAID3_MIN_PATHS to RAID_MAX_PATHS paths, all added
// to that one group.
void L2_Descriptor::quick_raid3() {
  clear_keep_size();
  Console::println("Configure RAID 3\n", 'P');
  Console::print("How many drives? (min = ", 'w');
  Console::print_u(RAID3_MIN_PATHS, 'w');
  Console::print(", max = ", 'w');
  Console::print_u(RAID_MAX_PATHS, 'w');
  Console::println(")", 'w');
  u64_t drives = Console::read_int_range("Drives: ", RAID3_MIN_PATHS, RAID_MAX_PATHS, ' ');
  Console::println("\nEnter the Paths. (Blank path will use the default path.)", 'w');
  add_group(RAID_3);
  for (upL_t i = 0; i < drives; i++) {
    for (;;) {
      Console::print("Path ", 'w');
      Console::print_right(1, std::to_string(i), 'w');
      Console::print(":  ", 'w');
      const char* error = add_path(0, Console::read_line(' '));
      if (error == nullptr) break;
      print_failure(error);
    }
  }
  Console::set_colour('w');
}

const char* L2_Descriptor::menu_add_group() {
  // The group limit is checked before the mode menu is shown, so the user is never asked for a
  // mode that would be refused.
  if (groups.size() >= RAID_MAX_GROUPS) return "The maximum number of groups has been exceeded.";
  Console::println("Add a new Group\n", 'P');
  Console::println("Select Raid Mode:\n", 'w');
  Console::print("  0  -  ", 'w');
  Console::print("RAID 0          ", 'G');
  Console::println("( Multiple Drives - No Redundancy. )", 'w');
  Console::print("  1  -  ", 'w');
  Console::print("RAID 3          ", 'G');
  Console::println("( Tolerate up to 1 drive failure. )", 'w');
  Console::print("  2  -  ", 'w');
  Console::println("Cancel", 'G');
  Console::newline();
  Console::set_colour('w');
  u64_t choice = Console::read_int_range("choice: ", 0, 2, ' ');
  // Cancel answers nullptr, so the caller prints no error.
  if (choice == 2) return nullptr;
  return add_group(choice == 0 ? RAID_0 : RAID_3);
}

const char* L2_Descriptor::menu_add_path() {
  if (groups.empty()) return "Please add a group first.";
  Console::println("Add a new Path\n", 'P');
  Console::set_colour('w');
  // The empty check above keeps groups.size() - 1 from wrapping around.
  u64_t group = Console::read_int_range("Which Group: ", 0, groups.size() - 1, ' ');
  Console::println("Enter Path. (Blank path will use the default path.)", 'w');
  Console::print("Path :  ", 'w');
  return add_path(group, Console::read_line(' '));
}

void L2_Descriptor::menu_buffer_size() {
  Console::println("Configure Buffer Size\n", 'P');
  Console::println("Each path needs a separate buffer for disk I/O.", 'w');
  Console::newline();
  Console::println("This buffer is used for sector alignment and raid striping. Larger buffers", 'w');
  Console::println("may increase efficiency, but will also use more memory.", 'w');
  Console::newline();
  Console::println("The default size is 64MB per logical path. You may wish to increase this", 'w');
  Console::println("value if there are multiple physical drives under each logical path.", 'w');
  Console::newline();
  Console::println("Enter the buffer size for each path: (e.g. 64MB, 128MB, etc...)", 'w');
  // A size as every size setting takes it: the buffers are memory.
  const u64_t bytes = Console::read_size_checked(
      "Bytes: ", [](u64_t& b) { return byte_size_refusal(b, "buffer size"); }, ' ');
  // Sizes below 1 MiB are raised to 1048576 bytes. For example, 256KB becomes 1 MiB per path
  // before set_buffer_size derives each group's buffer blocks and the total.
  set_buffer_size(std::max<u64_t>(bytes, 1048576));
}

}  // namespace kzp
