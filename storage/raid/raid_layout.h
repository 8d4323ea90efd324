// The Raid-File configuration: drive groups striped together, each a RAID 0
// stripe set or a RAID 3 set (data paths plus one parity path). A path is a
// folder on one drive.
//
//   L2_Descriptor        the whole storage: up to 64 groups, buffer sizes
//     L1_Descriptor      one group: mode, up to 8 paths, block, buffer blocks
//       L0_Descriptor    one path: its folder, status, I/O buffer
//
// Every group's stripe (data paths x block) is the same L bytes, so a swap
// file's chunks of L bytes rotate over the groups (raid_file.h).
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "platform/memory/large_heap.h"
#include "platform/system/interrupts.h"
#include "platform/types.h"
#include "storage/folder_lock.h"

namespace kzp {

class L1_RaidFile;
class SwapDescriptor;

constexpr s32_t RAID_0 = 0;
constexpr s32_t RAID_3 = 1;
constexpr upL_t RAID_MAX_GROUPS = 64;
constexpr upL_t RAID_MAX_PATHS = 8;
// A RAID 3 group: at least one data path and the parity path.
constexpr upL_t RAID3_MIN_PATHS = 2;
constexpr u64_t RAID_DEFAULT_BUFFER = 67108864;  // 64 MiB per path
constexpr u64_t RAID_MIN_BLOCK = 262144;
constexpr u64_t RAID_SECTOR = 4096;

class L0_Descriptor {
 public:
  std::string path;  // the path's folder: the user's path joined with kqs-GG-P
  s32_t status = 0;  // 0 healthy; > 0 I/O errors seen (still used); < 0 failed
  std::unique_ptr<LargeHeapBuffer> buffer;
  bool made = false;  // this program made the folder
  // The folder this program made goes again when it is left empty: with the
  // descriptor (a configuration replaced before any run used it) or at
  // whatever ends the process first. A folder made for a storage that an
  // interrupt removes (L2_Descriptor::remove_on_interrupt) is this
  // program's from the moment it is made; a computation's is held once its
  // run takes it, and kept from its first checkpoint on.
  MadeFolder made_folder;

  // The folder is created on disk (an existing one is fine; a failure shows
  // when files are created there).
  explicit L0_Descriptor(const std::string& folder, bool create_folder = true, bool remove_on_interrupt = false);

  // Returns any block held to its allocator, takes the given allocator (none:
  // keep the current one) and allocates and touches bytes, aligned to 4096.
  void allocate_buffer(BasicAllocator* allocator, u64_t bytes);
  unsigned char* data() const { return (unsigned char*)buffer->data; }
};

class L1_Descriptor {
 public:
  s32_t mode = RAID_0;
  std::vector<L0_Descriptor> paths;  // RAID 3: the last path holds the parity
  s32_t failed = 0;                  // paths flagged as failed
  u64_t block = 0;                   // bytes one path holds of one stripe
  u64_t buffer_blocks = 0;           // blocks in each path buffer
  std::set<L1_RaidFile*> open_files;

  explicit L1_Descriptor(s32_t raid_mode) : mode(raid_mode) {}

  u64_t data_paths() const;
  u64_t stripe_bytes() const;
  s32_t tolerance() const;
  void print_open_files() const;
};

class L2_Descriptor {
 public:
  std::vector<L1_Descriptor> groups;
  u64_t buffer_per_path = RAID_DEFAULT_BUFFER;
  u64_t buffer_total = RAID_DEFAULT_BUFFER;
  // The storage of a run that has nothing to resume (the I/O analysis, Test
  // Swap Multiply, a computation until its first checkpoint): an interrupt,
  // or any other end but SIGKILL, deletes its files and the path folders
  // that it made. A computation's files stay for its resume.
  bool remove_on_interrupt = false;
  // The storage of a computation that a resume can continue: an interrupt,
  // or any other end but SIGKILL, deletes the files it works with but not
  // its checkpoint's data: the files it renamed read-only (into the
  // checkpoint's names) and those it opened again (a resumed checkpoint's).
  bool remove_working_files = false;

  // No groups; buffer sizes back to 64 MiB (clear) or total = per path.
  void clear();
  void clear_keep_size();
  // Error texts, or null on success; nothing changes on an error.
  const char* add_group(s32_t mode);
  const char* add_path(upL_t group, const std::string& user_path);
  // The block rule: every group's block from its data paths (LCM of
  // d x 4096 over the groups, doubled until the smallest block is at least
  // 262144). Run after every change of the groups.
  void LCM();
  // Each group's buffer blocks (at least 1) and the total of all buffers.
  void set_buffer_size(u64_t bytes_per_path);
  bool is_valid() const;
  bool is_single_path() const;
  u64_t min_io(u64_t physical) const;
  // The default path alone: one RAID 0 group on the working folder.
  const char* reset_default();

  // The configuration text kept with a computation's settings, and reading
  // it back (groups, paths, statuses and sizes as they were; the logical
  // minimum I/O is derived again from the physical one on the descriptor).
  std::string to_text(const SwapDescriptor& swap) const;
  void from_text(SwapDescriptor& swap, const char*& cursor);

  // One line describing the storage: one path, plain RAID 0, one RAID 3 group
  // or a custom configuration, with its path count.
  void print_layout() const;
  bool is_plain_raid0() const;
  bool is_single_raid3() const;
  u64_t path_count() const;
  // Removes the swap files an earlier run left in every path's folder; the
  // data files of a checkpoint stay.
  void clear_swap_directories() const;
  // The folders of every path (kqs-GG-P), group by group.
  std::vector<std::string> path_folders() const;
  // Removes the paths' folders that hold nothing any more: a storage whose
  // files are all gone leaves its drives as it found them. A folder that
  // another program holds is its own (folder_lock.h) and stays.
  void remove_empty_folders() const;
  // The same for the folders this program made only: a folder that was
  // there before stays, empty or not.
  void remove_made_folders() const;
  // A new computation's storage, whose run holds the paths' folders: until
  // its first checkpoint nothing could resume from its files, so whatever
  // ends the run removes them and the folders this program made, as for a
  // storage with nothing to resume.
  void remove_until_checkpoint();
  // From the first checkpoint on (and for a resumed run): the checkpoint's
  // data and the folders stay for the resume, however the run ends; the
  // other files go (remove_working_files).
  void keep_for_resume();

  // The settings display and the configuration menu (raid_menus.cpp).
  void print(u64_t bytes_needed) const;
  void print_group(const L1_Descriptor& group, u64_t bytes_per_group) const;
  u64_t configure_menu(u64_t bytes_needed);
  void quick_raid0();
  void quick_raid3();
  const char* menu_add_group();
  const char* menu_add_path();
  void menu_buffer_size();
};

// The folder of path p of group g under the user's path: kqs-GG-P (the
// default path is path_folder("", 0, 0) in the working folder).
std::string path_folder(const std::string& user_path, upL_t g, upL_t p);

// Removes the swap files an earlier run left in a path folder.
void clear_path_folder(const std::string& folder);

// Small helpers of the layout and of the fault masks.
u64_t raid_gcd(u64_t a, u64_t b);
u64_t raid_lcm(u64_t a, u64_t b);
int lowest_bit(u64_t x);  // -1 for 0
int bit_count(u64_t x);

}  // namespace kzp
