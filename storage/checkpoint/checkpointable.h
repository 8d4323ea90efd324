// The checkpoint stack that a swap-mode computation records its steps in, its
// frames, and the objects (big numbers in swap files) that frames save.
//
// Every computation function pushes a frame when it starts and destroys it
// when it returns; the frame's depth is its entry key in the checkpoint.
// For each step k in order:
//
//   s = frame->get_step();
//   if (s < k) { work of step k; frame->start_step(k); records; frame->commit(); }
//   if (s == k) { records (they read the values back); frame->commit(); }
//
// The records of a step are integers and objects, made in one fixed order;
// after a restart the step that was committed last is replayed in loading
// mode, and the function goes on from the step after it.
#pragma once
#include <memory>
#include <string>
#include "platform/types.h"

namespace kzp {

class SwapDescriptor;
class StackFrame;

namespace Checkpointing {

// An object that can be saved in a checkpoint: it has a name (empty: not a
// checkpoint) and a data file, and describes itself in a frame's text.
class Checkpointable {
 public:
  std::string name;
  // The object removes its data file when it is destroyed.
  bool delete_on_destruction = true;

  Checkpointable() = default;
  Checkpointable(const Checkpointable&) = default;
  // Moves the name, copies the flag.
  Checkpointable& operator=(Checkpointable&& other) noexcept {
    name = std::move(other.name);
    delete_on_destruction = other.delete_on_destruction;
    return *this;
  }
  virtual ~Checkpointable() = default;

  // Gives the data file the new name on disk (read only afterwards when
  // asked), durable before this returns.
  virtual void rename_file(const std::string& new_name, bool read_only) = 0;
  // A new heap object of the same kind that takes over this object's data;
  // this object is left without data.
  virtual std::unique_ptr<Checkpointable> clone() = 0;
  // "Object:", TAB, the name, CR LF, then the kind's own lines.
  virtual std::string describe() const;
  // Reads the name line and the kind's lines at the cursor, reopens the data
  // file by its name through the descriptor, and returns the cursor behind
  // the lines read.
  virtual const char* load(const char* cursor, SwapDescriptor& descriptor, StackFrame& frame);
};

// Renames the object's data file to the name (when there is one) and moves
// the object into a clone named so; an empty name leaves the file as it is
// and names the clone by its address.
std::unique_ptr<Checkpointable> make_checkpoint(Checkpointable& object, const std::string& name);

}  // namespace Checkpointing

// One function's frame on the checkpoint stack.
class StackFrame {
 public:
  virtual ~StackFrame() = default;
  virtual void start_step(u64_t step) = 0;
  virtual void commit() = 0;
  virtual u64_t get_step() const = 0;
  virtual void process_integer(const char* label, s64_t& value) = 0;
  // An object that an earlier step recorded, recorded again. Replaying, the
  // caller has nothing and passes a fresh object to fill (loading form);
  // running, it passes the object it holds (running form).
  virtual Checkpointing::Checkpointable* process_checkpointable(
      SwapDescriptor& descriptor, u64_t number, std::unique_ptr<Checkpointing::Checkpointable> fresh) = 0;
  virtual Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor& descriptor, u64_t number,
                                                                Checkpointing::Checkpointable* object) = 0;
  // Saves the object under "kqr_checkpoint<sequence>_<number>_<name>.ksf";
  // replaying, loads it instead. The caller uses the returned object (owned
  // by the checkpoint) in place of its own from then on.
  virtual Checkpointing::Checkpointable* process_GFP(SwapDescriptor& descriptor, const char* name, u64_t number,
                                                     Checkpointing::Checkpointable& object) = 0;
};

// The checkpoint stack of a computation.
class CheckpointStack {
 public:
  virtual ~CheckpointStack() = default;
  // name: the function's label, a text that outlives the frame.
  virtual std::unique_ptr<StackFrame> push_frame(const char* name) = 0;
  virtual void complete() = 0;
  virtual const char* get_entry(s32_t key) const = 0;
  virtual void set_entry(s32_t key, std::string text) = 0;
};

}  // namespace kzp
