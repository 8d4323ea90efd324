// The part of one raid swap file that lies on one path: one file in the path's
// folder, pre-sized, read and written in whole blocks at block positions
// (block k at byte k x B), unbuffered where the file system allows it.
//
// Unbuffered (O_DIRECT) transfers need sector-aligned positions, lengths and
// buffers: block sizes are multiples of 4096 and the path buffers are aligned
// to 4096. A file system that refuses O_DIRECT gets buffered I/O, with one
// warning per process.
//
// Every file is held exclusively (flock): a second live file of the same
// name, in this process or another, fails to be created or opened instead of
// sharing the data.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include "platform/system/interrupts.h"
#include "platform/types.h"

namespace kzp {

class L0_RaidFile {
 public:
  u64_t max_transfer = u64_t(1) << 30;  // bytes per system call
  bool open_ = false;
  std::string path;  // the full path of the file
  int handle = -1;
  u64_t block = 0;
  // The size it was created with (0: an existing file, opened as it was).
  u64_t made_bytes = 0;
  bool direct = false;  // the file is unbuffered
  bool keep = false;    // destruction closes the file but leaves it on disk
  bool lost = false;    // its path has been flagged failed (abandon)
  // Set for a file that an interrupt deletes (registered before the file is
  // made); a move registers the new name as well.
  std::unique_ptr<RemoveOnInterrupt> removal;

  // Opens the existing file (open_existing) or creates a new one of
  // blocks x block bytes. block = 0 leaves the file unopened: its transfers
  // do nothing (a failed path's part). Failures are printed and raised as the
  // Raid-File error with the system's error code and the path.
  L0_RaidFile(u64_t block, u64_t blocks, const std::string& path, bool open_existing, bool read_only);
  L0_RaidFile(const L0_RaidFile&) = delete;
  L0_RaidFile& operator=(const L0_RaidFile&) = delete;
  // Closes and deletes the file, unless it is to be kept (failures are
  // printed; the program goes on).
  ~L0_RaidFile();

  bool is_open() const { return open_; }
  void read(u64_t first, u64_t blocks, void* buffer);
  void write(u64_t first, u64_t blocks, const void* buffer);
  // The same, each block at its own address (consecutive blocks of the file
  // from scattered memory, moved with as few system calls as they allow).
  void read_blocks(u64_t first, u64_t blocks, unsigned char* const* addresses);
  void write_blocks(u64_t first, u64_t blocks, unsigned char* const* addresses);
  // Moves the file to the new path (replacing a file of that name) and opens
  // it again, read only when asked. Failures of the move raise the Raid-File
  // exception unprinted. A failed move leaves the file open under its old
  // name, and a failed opening leaves it closed under the new one: either way
  // the same call may be made again.
  void rename(const std::string& new_path, bool read_only);
  // Its path has been flagged failed: the file is closed and never read or
  // written again. Its drive may be gone, so nothing done to it from then on
  // (moving it with its swap file, deleting it) reports a failure.
  void abandon();
  // Makes the file's data durable; false when the system refuses.
  bool sync();

  // A test seam: when set, it is asked before every transfer and a nonzero
  // answer fails the transfer with that error code, as the system would.
  using FaultHook = std::function<int(const L0_RaidFile& file, bool write, u64_t first, u64_t blocks)>;
  static FaultHook fault_hook;
  // A test seam: when set and true for a path, unbuffered opens of it are
  // refused (EINVAL) as a file system without O_DIRECT refuses them.
  static std::function<bool(const std::string& path)> refuse_direct;

 private:
  void open_file(bool create, bool read_only);
  bool cut_short() const;
  void transfer(bool write, u64_t first, u64_t blocks, unsigned char* const* addresses);
};

// Held while the raid layer reports to the console from its transfer threads
// and while its dialogs wait for an answer: reports and dialogs of several
// paths and groups come one after another.
std::mutex& raid_console_mutex();

// Forgets that the one-time warnings have been printed (tests).
void reset_raid_warnings();

}  // namespace kzp
