// The Raid-File configuration: records, limits, the block rule and buffer
// sizing, parity over the path buffers, and the configuration text.
#include "storage/raid/raid_layout.h"
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/serialization_int.h"
#include "platform/text.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/folder_lock.h"
#include "storage/raid/raid_file.h"
#include "storage/raw_file.h"
#include "storage/swap_file.h"
#include "storage/swap_folders.h"

namespace kzp {

// Euclid's method: each pass replaces (a, b) with (b, a mod b) until b is 0. For example, (12, 8)
// becomes (8, 4), then (4, 0), which gives 4.
u64_t raid_gcd(u64_t a, u64_t b) {
  while (b != 0) {
    u64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Dividing before multiplying keeps the intermediate value no larger than the result. For example,
// lcm(12, 8) = 12 / 4 x 8 = 24.
u64_t raid_lcm(u64_t a, u64_t b) { return a / raid_gcd(a, b) * b; }

// __builtin_ctzll is undefined for 0, so zero is answered with -1 first.
int lowest_bit(u64_t x) { return x == 0 ? -1 : __builtin_ctzll(x); }

int bit_count(u64_t x) { return __builtin_popcountll(x); }

////////////////////////////////////////////////////////////////////////////////
// Paths and groups

L0_Descriptor::L0_Descriptor(const std::string& folder, bool create_folder, bool remove_on_interrupt)
    : path(folder), buffer(std::make_unique<LargeHeapBuffer>()) {
  // made keeps what make returns; remove_made_folders later reads it to remove only the folders
  // this run created.
  if (create_folder) made = made_folder.make(folder, remove_on_interrupt);
}

void L0_Descriptor::allocate_buffer(BasicAllocator* allocator, u64_t bytes) {
  // With a new allocator, the old buffer is released first, so its memory goes back to the
  // allocator it came from before the switch.
  if (allocator != nullptr) {
    buffer->release();
    buffer->allocator = allocator;
  }
  buffer->allocate_touch(nullptr, 0, upL_t(bytes), RAID_SECTOR);
}

u64_t L1_Descriptor::data_paths() const {
  // In RAID 0 every path carries data. In RAID 3 the last path is parity, and the empty check
  // keeps size() - 1 from wrapping. Any other mode has 0 data paths, which is_valid rejects.
  if (mode == RAID_0) return paths.size();
  if (mode == RAID_3) return paths.empty() ? 0 : paths.size() - 1;
  return 0;
}

u64_t L1_Descriptor::stripe_bytes() const {
  if (mode != RAID_0 && mode != RAID_3) return 0;
  // This is the stripe L = d x B. For example, RAID 3 with 5 paths and a block of 4096 gives 4 x
  // 4096 = 16384.
  return data_paths() * block;
}

// A RAID 3 group survives one failed path, so it has tolerance 1, then 0 after one failure, then
// -1 after two (the already-failed case). RAID 0 has no margin.
s32_t L1_Descriptor::tolerance() const { return mode == RAID_3 ? 1 - failed : 0; }

void L1_Descriptor::print_open_files() const {
  for (const L1_RaidFile* f : open_files) Console::println(f->name, ' ');
}

////////////////////////////////////////////////////////////////////////////////
// The whole configuration

void L2_Descriptor::clear() {
  groups.clear();
  // clear restores both buffer figures to the default. clear_keep_size keeps the per-path size and
  // uses it as the total until set_buffer_size sums the groups again.
  buffer_per_path = RAID_DEFAULT_BUFFER;
  buffer_total = RAID_DEFAULT_BUFFER;
}

void L2_Descriptor::clear_keep_size() {
  groups.clear();
  buffer_total = buffer_per_path;
}

const char* L2_Descriptor::add_group(s32_t mode) {
  // Errors come back as message text; nullptr means the group was added.
  if (groups.size() >= RAID_MAX_GROUPS) return "The maximum number of groups has been exceeded.";
  groups.emplace_back(mode);
  return nullptr;
}

const char* L2_Descriptor::add_path(upL_t g, const std::string& user_path) {
  L1_Descriptor& group = groups[g];
  if (group.paths.size() >= RAID_MAX_PATHS) return "The maximum number of paths per group has been exceeded.";
  if (!check_output_path(user_path)) {
    // A folder that is not there is named so: "not writable" would send the
    // user looking at its permissions.
    struct stat st;
    // An empty user path means the current folder, so it is checked as ".".
    if (::stat(user_path.empty() ? "." : user_path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      return "This path does not exist.";
    return "This path is not writable.";
  }
  // Each path's folder name comes from its group and position. It is created now, and removal on
  // interrupt follows the current setting.
  group.paths.emplace_back(path_folder(user_path, g, group.paths.size()), true, remove_on_interrupt);
  return nullptr;
}

std::string path_folder(const std::string& user_path, upL_t g, upL_t p) {
  // For example, group 3, path 1 gives "kqs-03-1" under the user path.
  std::string folder = "kqs-";
  folder += char('0' + g / 10);
  folder += char('0' + g % 10);
  folder += "-" + std::to_string(p);
  return join_path(user_path, folder);
}

// L starts as the LCM of d x RAID_SECTOR over all groups, so every group's block L / d is a whole
// number of sectors and all groups share one stripe size L. c = L / dmax is the smallest block.
// Doubling c and L together until c reaches RAID_MIN_BLOCK keeps L a common multiple. With
// RAID_SECTOR written S, groups of 2 and 3 data paths give L = 6S, c = 2S, and blocks 3S and 2S
// before any doubling.
void L2_Descriptor::LCM() {
  u64_t L = 1, dmax = 1;
  for (const L1_Descriptor& g : groups) {
    u64_t d = g.data_paths();
    if (d == 0) continue;
    L = raid_lcm(L, d * RAID_SECTOR);
    dmax = std::max(dmax, d);
  }
  u64_t c = L / dmax;
  if (c == 0) return;
  while (c < RAID_MIN_BLOCK) {
    c *= 2;
    L *= 2;
  }
  for (L1_Descriptor& g : groups) {
    u64_t d = g.data_paths();
    if (d != 0) g.block = L / d;
  }
}

void L2_Descriptor::set_buffer_size(u64_t bytes_per_path) {
  buffer_per_path = bytes_per_path;
  buffer_total = 0;
  for (L1_Descriptor& g : groups) {
    if (g.data_paths() == 0) continue;
    // The number of blocks is rounded down from the per-path size, but is never below one. For
    // example, 1048576 bytes with a 24576-byte block gives 42 blocks.
    g.buffer_blocks = std::max<u64_t>(1, g.block == 0 ? 1 : bytes_per_path / g.block);
    // Buffers no memory holds add up to all ones rather than wrap to a
    // figure that would pass for one.
    const u64_t group = g.block * g.buffer_blocks;
    const u64_t bytes = group > ~u64_t(0) / g.paths.size() ? ~u64_t(0) : group * g.paths.size();
    buffer_total = buffer_total > ~u64_t(0) - bytes ? ~u64_t(0) : buffer_total + bytes;
  }
}

// Every group needs a data path, so a RAID 3 group holding only its parity path makes the
// configuration invalid.
bool L2_Descriptor::is_valid() const {
  if (groups.empty()) return false;
  for (const L1_Descriptor& g : groups) {
    if (g.data_paths() == 0) return false;
  }
  return true;
}

bool L2_Descriptor::is_single_path() const { return groups.size() == 1 && groups[0].paths.size() == 1; }

// A computation's minimum I/O size times the most groups and data paths any
// configuration has (a resume refuses more) stays a 64-bit figure.
static_assert(SWAP_MIN_IO_LIMIT <= ~u64_t(0) / (RAID_MAX_GROUPS * RAID_MAX_PATHS));

// The physical minimum is scaled by the group count times the largest data-path count. For
// example, 4096 with 2 groups and at most 3 data paths gives 24576. With no groups it is returned
// unchanged.
u64_t L2_Descriptor::min_io(u64_t physical) const {
  if (groups.empty()) return physical;
  u64_t dmax = 1;
  for (const L1_Descriptor& g : groups) dmax = std::max(dmax, g.data_paths());
  // The I/O analysis takes sizes up to its memory: a product past 64 bits
  // is all ones, larger than any memory, rather than a wrapped small one.
  const u64_t spread = groups.size() * dmax;
  return physical > ~u64_t(0) / spread ? ~u64_t(0) : physical * spread;
}

// The default is one RAID 0 group on the current folder. If that fails, clear drops the sizes as
// well. LCM must come before set_buffer_size, because buffer_blocks divides by the block it sets.
const char* L2_Descriptor::reset_default() {
  clear_keep_size();
  const char* error = add_group(RAID_0);
  if (error == nullptr) error = add_path(0, "");
  if (error != nullptr) {
    clear();
    return error;
  }
  LCM();
  set_buffer_size(buffer_per_path);
  return nullptr;
}

////////////////////////////////////////////////////////////////////////////////
// Configuration text

std::string L2_Descriptor::to_text(const SwapDescriptor& swap) const {
  // from_text reads these lines back in exactly this order, and skips the title and each "Drive:"
  // line, so the two must change together.
  std::string text = "Raid-File 0/3 Settings";
  append_crlf(text);
  append_key_value_u(text, "    files          :", s64_t(groups.size()));
  append_key_value_u(text, "    buffer_per_file:", s64_t(buffer_per_path));
  append_key_value_u(text, "    buffer_total   :", s64_t(buffer_total));
  append_key_value_u(text, "    minIO_logical  :", s64_t(swap.min_io_logical));
  append_key_value_u(text, "    minIO_physical :", s64_t(swap.min_io_physical));
  for (upL_t g = 0; g < groups.size(); g++) {
    const L1_Descriptor& group = groups[g];
    append_key_value_u(text, "    Drive:", s64_t(g));
    append_key_value_u(text, "        type       :", group.mode);
    append_key_value_u(text, "        files      :", s64_t(group.paths.size()));
    append_key_value_u(text, "        failed     :", group.failed);
    append_key_value_u(text, "        block      :", s64_t(group.block));
    append_key_value_u(text, "        buffer_L   :", s64_t(group.buffer_blocks));
    for (const L0_Descriptor& p : group.paths) {
      append_key_value(text, "        Path       :", p.path);
      append_key_value_u(text, "        Status     :", p.status);
    }
  }
  append_crlf(text);
  return text;
}

void L2_Descriptor::from_text(SwapDescriptor& swap, const char*& cursor) {
  Serialization::skip_line(cursor);
  groups.clear();
  // The group count is checked before any group is read, because it sizes the loop below.
  s64_t count = Serialization::read_int(cursor);
  // A stored count indexes groups and paths: one outside the limits is no
  // configuration this program writes. No groups at all: the default path,
  // which the reader sets up.
  if (count < 0 || count > s64_t(RAID_MAX_GROUPS)) refuse_checkpoint("drive groups " + std::to_string(count));
  buffer_per_path = u64_t(Serialization::read_int(cursor));
  buffer_total = u64_t(Serialization::read_int(cursor));
  (void)Serialization::read_int(cursor);  // the logical size is derived again
  const s64_t stored = Serialization::read_int(cursor);
  u64_t physical = u64_t(stored);
  // A stored minimum that normalise_swap_min_io rejects or alters is refused. The logical size is
  // derived again by set_min_io at the end.
  if (!normalise_swap_min_io(physical).empty() || physical != u64_t(stored))
    refuse_checkpoint("minimum I/O " + std::to_string(stored));
  for (s64_t g = 0; g < count; g++) {
    Serialization::skip_line(cursor);
    const s64_t mode = Serialization::read_int(cursor);
    if (mode != RAID_0 && mode != RAID_3) refuse_checkpoint("drive group mode " + std::to_string(mode));
    groups.emplace_back(s32_t(mode));
    L1_Descriptor& group = groups.back();
    s64_t paths = Serialization::read_int(cursor);
    if (paths < 1 || paths > s64_t(RAID_MAX_PATHS)) refuse_checkpoint("paths " + std::to_string(paths));
    // failed must equal the number of paths with a negative status; the check after the loop
    // enforces this.
    group.failed = s32_t(Serialization::read_int(cursor));
    group.block = u64_t(Serialization::read_int(cursor));
    group.buffer_blocks = u64_t(Serialization::read_int(cursor));
    s32_t flagged = 0;
    for (s64_t p = 0; p < paths; p++) {
      // Paths read from text are built with create_folder false, so no folder is made for them
      // here.
      group.paths.emplace_back(Serialization::read_string(cursor), false);
      group.paths.back().status = s32_t(Serialization::read_int(cursor));
      if (group.paths.back().status < 0) flagged++;
    }
    // Only a RAID 3 group loses a path, and then it goes on with one failed.
    if (group.failed != flagged || flagged > (mode == RAID_3 ? 1 : 0))
      refuse_checkpoint("failed paths " + std::to_string(group.failed) + " in drive group " + std::to_string(g));
  }
  Serialization::skip_line(cursor);
  swap.set_min_io(physical);
}

void clear_path_folder(const std::string& folder) { clear_swap_directory(folder); }

// This means two or more groups, each a single-path RAID 0 group, which is striping straight
// across the paths; print_layout reports it as plain RAID 0.
bool L2_Descriptor::is_plain_raid0() const {
  if (groups.size() < 2) return false;
  for (const L1_Descriptor& g : groups)
    if (g.mode != RAID_0 || g.paths.size() != 1) return false;
  return true;
}

bool L2_Descriptor::is_single_raid3() const {
  return groups.size() == 1 && groups[0].mode == RAID_3 && !groups[0].paths.empty();
}

u64_t L2_Descriptor::path_count() const {
  u64_t n = 0;
  for (const L1_Descriptor& g : groups) n += g.paths.size();
  return n;
}

void L2_Descriptor::clear_swap_directories() const {
  for (const L1_Descriptor& g : groups)
    for (const L0_Descriptor& p : g.paths) clear_swap_directory(p.path);
}

std::vector<std::string> L2_Descriptor::path_folders() const {
  std::vector<std::string> folders;
  for (const L1_Descriptor& g : groups)
    for (const L0_Descriptor& p : g.paths) folders.push_back(p.path);
  return folders;
}

void L2_Descriptor::remove_empty_folders() const {
  for (const L1_Descriptor& g : groups)
    for (const L0_Descriptor& p : g.paths) remove_empty_folder(p.path);
}

// Only folders this run created are removed, and only when empty.
void L2_Descriptor::remove_made_folders() const {
  for (const L1_Descriptor& g : groups)
    for (const L0_Descriptor& p : g.paths)
      if (p.made) remove_empty_folder(p.path);
}

// remove_until_checkpoint and keep_for_resume switch between two states. Before a checkpoint,
// folders are held and removed on interrupt. After one, folders are kept for a resume and the
// working files are removed instead.
void L2_Descriptor::remove_until_checkpoint() {
  remove_on_interrupt = true;
  remove_working_files = false;
  for (L1_Descriptor& g : groups)
    for (L0_Descriptor& p : g.paths) p.made_folder.hold();
}

void L2_Descriptor::keep_for_resume() {
  remove_on_interrupt = false;
  remove_working_files = true;
  for (L1_Descriptor& g : groups) {
    for (L0_Descriptor& p : g.paths) p.made_folder.keep();
    // The data of the checkpoint were renamed into place, registered under
    // their new names while nothing could resume them: kept from now on.
    for (L1_RaidFile* f : g.open_files)
      if (f->checkpoint_data)
        for (const std::unique_ptr<L0_RaidFile>& file : f->files) file->removal.reset();
  }
}

void L2_Descriptor::print_layout() const {
  if (!is_valid()) {
    Console::println("Invalid Configuration.", 'R');
    return;
  }
  // The single-path case is tested first, so one group with one path is never described as RAID 3
  // or custom.
  if (groups.size() == 1 && groups[0].paths.size() == 1) {
    Console::print("One path at:  ", 'g');
    Console::println(groups[0].paths[0].path, 'G');
  } else if (is_plain_raid0()) {
    Console::print("RAID 0 with ", 'g');
    Console::print(std::to_string(groups.size()), 'Y');
    Console::println(" paths", 'g');
  } else if (is_single_raid3()) {
    Console::print("RAID 3 with ", 'g');
    Console::print(std::to_string(groups[0].paths.size()), 'Y');
    Console::println(" paths", 'g');
  } else {
    Console::print("Custom Configuration with ", 'g');
    Console::print(std::to_string(path_count()), 'Y');
    Console::println(" paths", 'g');
  }
  // The console colour goes back to 'w' after the coloured layout text.
  Console::set_colour('w');
}

}  // namespace kzp
