// Raid-File I/O: the bytes of a raid swap file between memory and the
// per-path files, with parity and fault recovery.
//
// Placement (G groups, each stripe L bytes; group g has d data paths of
// block B, so L = d x B):
//
//   swap file   | chunk 0 | chunk 1 | ... | chunk c | ...      chunks of L bytes
//   chunk c  -> group c mod G, stripe s = c div G
//   byte y of a chunk -> data path y div B, byte s x B + y mod B of its file
//   RAID 3: the last path holds, at [s x B, (s+1) x B), NOT (XOR of the d
//           data blocks of stripe s); the XOR of a whole stripe is all ones
//
// Every group has n = ceil(size / (L x G)) stripes, every path file n x B
// bytes. A transfer runs one thread per group; within a group each batch of
// stripe runs (as many as the path buffers hold) moves on one thread per
// path, and its faults are handled before the next batch.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/types.h"
#include "storage/raid/l0_raid_file.h"
#include "storage/raid/raid_layout.h"

namespace kzp {

// What a transfer touches in one group: a run of consecutive stripes within
// one element.
struct StripeRun {
  u64_t first = 0;  // first stripe
  u64_t count = 0;  // stripes (0 only for the empty run that ends a sweep)
  u64_t element = 0;
  bool partial_start = false;  // the element starts after the first stripe's start
  bool partial_end = false;    // the element ends inside the last stripe
};

// The runs of a transfer (offset, stride, E-byte elements, N of them) in group
// g of G, at most K stripes each.
class StripeIterator {
 public:
  StripeIterator(u64_t group, u64_t groups, u64_t stripe_bytes, u64_t max_stripes, u64_t offset, u64_t stride,
                 u64_t element_bytes, u64_t count);
  // False when there is no further run.
  bool next(StripeRun& run);

 private:
  u64_t g_, G_, L_, K_, offset_, stride_, E_, N_;
  u64_t s_ = 0, k_ = 0;
  u64_t chunk_start(u64_t s) const { return (s * G_ + g_) * L_; }
};

class L1_RaidFile {
 public:
  L2_Descriptor& config;
  const upL_t g;  // the group number
  std::string name;
  std::vector<std::unique_ptr<L0_RaidFile>> files;  // one per path, in path order
  u64_t stripes;
  // Renamed read-only: a computation's file that became its checkpoint's
  // data (it is never written again).
  bool checkpoint_data = false;

  // RAID 3 with a tolerance below 0: "This raid group has already failed.\n"
  // and the name. A path that is flagged failed gets an unopened file; a path
  // whose file cannot be made asks what to do (re-attempt, flag the drive as
  // failed where the group can take it, quit).
  L1_RaidFile(L2_Descriptor& config, upL_t group, u64_t stripes, const std::string& name, bool open_existing);
  ~L1_RaidFile();

  L1_Descriptor& group() const { return config.groups[g]; }
  // A path whose file cannot be moved asks what to do, as a write fault
  // does (re-attempt, flag the drive as failed where the group can take it,
  // quit). Renamed read-only under remove_working_files, the file is a
  // checkpoint's data from now on: no end of the run removes it.
  void rename(const std::string& new_name, bool read_only);
  void read(u64_t offset, u64_t stride, u64_t E, u64_t N, char* buffer);
  void write(u64_t offset, u64_t stride, u64_t E, u64_t N, const char* buffer);
  // Makes every path file durable; false when one refuses.
  bool sync();

 private:
  friend class L2_RaidFile;
  struct Batch;
  void map_blocks(Batch& batch, u64_t offset, u64_t stride, u64_t E, const char* buffer, bool write);
  void read_paths(const Batch& batch, bool partial_only, u64_t& mask);
  void read_paths_checked(Batch& batch, u64_t& mask);
  void write_paths(const Batch& batch, u64_t& mask);
  int process_raid_la(const Batch& batch, u64_t mask, bool partial);
  int process_write_faults(u64_t mask);
  template <typename Body>
  void for_block_shares(const Batch& batch, Body body);
  void compute_parity(const Batch& batch);
  bool verify_parity(const Batch& batch);
  void rebuild_block(const Batch& batch, u64_t q, upL_t c);
  void rebuild(const Batch& batch, u64_t path, bool partial);
  void copy(const Batch& batch, u64_t offset, u64_t stride, u64_t E, char* buffer, bool in);
  std::string file_path(upL_t p) const;
  // Path p of the group is flagged failed (status -1, one more failed path).
  void flag_failed(upL_t p);
  u32_t multifault_attempts_ = 0;
};

class L2_RaidFile {
 public:
  L2_Descriptor& config;
  std::string name;
  std::vector<std::unique_ptr<L1_RaidFile>> groups;
  u64_t size;

  L2_RaidFile(L2_Descriptor& config, u64_t size, const std::string& name, bool open_existing);

  void read(u64_t offset, u64_t stride, u64_t E, u64_t N, void* buffer);
  void write(u64_t offset, u64_t stride, u64_t E, u64_t N, const void* buffer);
  void rename(const std::string& new_name, bool read_only);
  bool sync();
  // The path files stay on disk when this object is destroyed.
  void keep_files();
};

// The dialogs of a fault, one at a time for all groups. raid_fault_prompt
// answers 0 (re-attempt) or 1 (flag the drive as failed); quitting ends the
// program.
int raid_fault_prompt(const std::string& file_path, s32_t tolerance);

}  // namespace kzp
