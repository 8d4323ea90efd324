// A checkpoint stack that keeps its objects in memory and writes nothing:
// for computations that run without checkpoints.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "storage/checkpoint/checkpointable.h"

namespace kzp {

class NullCheckpointStack : public CheckpointStack {
 public:
  using Object = std::shared_ptr<Checkpointing::Checkpointable>;
  using Pool = std::map<std::string, Object>;

  std::vector<Pool> levels;  // one per pushed frame
  Pool live;                 // the union of all levels

  std::unique_ptr<StackFrame> push_frame(const char* name) override;
  void complete() override { live.clear(); }
  const char* get_entry(s32_t) const override { return nullptr; }
  void set_entry(s32_t, std::string) override {}
  void rebuild_live();
};

class NullStackFrame : public StackFrame {
 public:
  NullCheckpointStack* owner;
  upL_t index;
  NullCheckpointStack::Pool pool;
  u64_t step = 0;

  NullStackFrame(NullCheckpointStack* owner, upL_t index) : owner(owner), index(index) {}
  // Ends the program when frames are destroyed out of order.
  ~NullStackFrame() override;

  void start_step(u64_t k) override;
  void commit() override;
  u64_t get_step() const override { return step; }
  void process_integer(const char*, s64_t&) override {}
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor& descriptor, u64_t number,
                                                        std::unique_ptr<Checkpointing::Checkpointable> fresh) override;
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor& descriptor, u64_t number,
                                                        Checkpointing::Checkpointable* object) override;
  Checkpointing::Checkpointable* process_GFP(SwapDescriptor& descriptor, const char* name, u64_t number,
                                             Checkpointing::Checkpointable& object) override;
};

}  // namespace kzp
