// The checkpoint file: text entries keyed by integers, rewritten whole at
// every commit of a frame, so that a later start continues a swap-mode
// computation from its last completed step.
//
//   EF BB BF "tarnex Checkpoint File - DO NOT EDIT!!!" CR LF
//   for every entry, keys ascending as signed numbers:
//     CR LF, 79 '/', CR LF, "//  ", the key, CR LF, the entry text
//
//   -3          header: version, sequence number, hash (SHA-256)
//   -2          the computation's settings (the swap session)
//   -1          run state (the session's hook, before every write)
//   0 .. n-1    one per stack frame, by depth
//   2147483647  the event log (the session's hook)
//
// Big numbers live in their own data files beside it, named by the frames.
//
// Writing never leaves a moment without a whole checkpoint on disk: the new
// text goes to "tarnex Checkpoint File (new).txt" and is made durable with
// the data files it names, one rename puts it in place, and only then are
// the data files that no checkpoint names any more deleted.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "storage/checkpoint/checkpointable.h"

namespace kzp {

class CheckpointFile;
class Frame;

// Called at the start of every write (the swap session stores its run state
// and event log then), and just before the written file takes its place.
class CheckpointHook {
 public:
  virtual ~CheckpointHook() = default;
  virtual void before_write(CheckpointFile& checkpoint) = 0;
  // With interrupts held back until the file is in place: from then on the
  // data files it names are what a resume needs, whatever ends the run.
  virtual void before_placing(CheckpointFile&) {}
};

constexpr s32_t CHECKPOINT_HEADER = -3;
constexpr s32_t CHECKPOINT_SETTINGS = -2;
constexpr s32_t CHECKPOINT_RUN_STATE = -1;
constexpr s32_t CHECKPOINT_EVENT_LOG = 2147483647;
// A checkpoint file holds settings, a run state, frames and an event log: at
// most a few megabytes. A larger file is refused before it is read.
constexpr u64_t CHECKPOINT_MAX_BYTES = u64_t(64) << 20;

extern const char* const CHECKPOINT_FILE_NAME;      // "tarnex Checkpoint File.txt"
extern const char* const CHECKPOINT_NEW_FILE_NAME;  // "tarnex Checkpoint File (new).txt"

class CheckpointFile : public CheckpointStack {
 public:
  using Object = std::shared_ptr<Checkpointing::Checkpointable>;

  std::string version;
  CheckpointHook* pre_write_hook = nullptr;
  u64_t sequence_number = 0;  // the number of the next checkpoint written
  std::map<s32_t, std::string> entries;
  std::vector<Frame*> frames;  // not owned; index = depth
  std::map<std::string, Object> pool;
  std::string folder;  // where the checkpoint files are: the working folder when empty

  // With load set, reads and verifies "tarnex Checkpoint File.txt" of the
  // folder; every failure ends the program with its message and leaves the
  // file as it was.
  CheckpointFile(std::string version, bool load, std::string folder = std::string());
  CheckpointFile(const CheckpointFile&) = delete;
  CheckpointFile& operator=(const CheckpointFile&) = delete;
  // Not completed: the checkpoint file and its data files stay on disk for a
  // later start, which resumes the computation, and the user is told so.
  ~CheckpointFile() override;
  // The same for a computation that ended without completing while the file
  // lives on: the objects let go of their data files (which stay on disk)
  // now, while the swap storage they were opened through still exists.
  void keep_objects();

  std::unique_ptr<StackFrame> push_frame(const char* name) override;
  void complete() override;
  const char* get_entry(s32_t key) const override;
  void set_entry(s32_t key, std::string text) override;

  Object find_in_pool(const std::string& name) const;
  void write();
  void print_frames() const;

  std::string serialize() const { return serialize(entries); }
  static std::string serialize(const std::map<s32_t, std::string>& entries);
  void write_header(const std::string& hash);
  std::string compute_hash();
  void parse(const std::string& path);
  void verify();

  // The data files that the entries name ("Object:" lines of the frames).
  std::set<std::string> referenced_objects() const;
  // Deletes the checkpoint data files in the folders that the checkpoint
  // does not name: left by a run that stopped between a write and the
  // release of the previous checkpoint's data. Run at resume, before any
  // frame is pushed.
  void remove_stale_objects(const std::vector<std::string>& folders) const;

  // A test seam: called at each stage of a write (1 pool built, 2 "(new)"
  // created, 3 written and durable, 4 renamed into place, 5 folder durable,
  // 6 old data released).
  static void (*write_stage_hook)(int stage);

 private:
  friend class Frame;
  void pop_frame();
  std::string path_of(const char* name) const;
};

// Ends a resume whose checkpoint holds a value that no run of this program
// writes there (a count out of range, an unknown step): a verified hash only
// proves that the text is unchanged. Nothing has been deleted or written by
// then, so the checkpoint and its data files stay as they are.
[[noreturn]] void refuse_checkpoint(const std::string& what);
// Ends a resume whose data file of the named object does not hold what the
// checkpoint saved (a damaged disk, an edited or swapped file).
[[noreturn]] void refuse_checkpoint_data(const std::string& name);

// The frame of the checkpoint file.
class Frame : public StackFrame {
 public:
  const char* name;
  u64_t loaded_step = 0;
  bool loading = false;
  std::string text;
  const char* cursor = nullptr;
  CheckpointFile* owner;
  std::vector<CheckpointFile::Object> pool;

  Frame(CheckpointFile* owner, const char* name);
  ~Frame() override;

  void start_step(u64_t step) override;
  void commit() override;
  u64_t get_step() const override { return loaded_step; }
  void process_integer(const char* label, s64_t& value) override;
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor& descriptor, u64_t number,
                                                        std::unique_ptr<Checkpointing::Checkpointable> fresh) override;
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor& descriptor, u64_t number,
                                                        Checkpointing::Checkpointable* object) override;
  Checkpointing::Checkpointable* process_GFP(SwapDescriptor& descriptor, const char* name, u64_t number,
                                             Checkpointing::Checkpointable& object) override;

 private:
  Checkpointing::Checkpointable* process_GFP_running(const char* name, u64_t number,
                                                     Checkpointing::Checkpointable& object);
  Checkpointing::Checkpointable* process_object_loading(SwapDescriptor& descriptor,
                                                        std::unique_ptr<Checkpointing::Checkpointable> object);
  Checkpointing::Checkpointable* process_object_running(Checkpointing::Checkpointable* object);
};

}  // namespace kzp
