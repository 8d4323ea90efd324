// The checkpoint step of swap floats: the running form records the float it is
// given, the replaying form hands the frame a fresh float to fill.
#include <gtest/gtest.h>

#include "constants/checkpoint_step.h"
#include "storage/swap_file.h"

namespace {

using namespace kzp;

// Stub frame that records which of the two process_checkpointable overloads the step calls and the
// number it passes; the other methods do nothing.
class RecordingFrame : public StackFrame {
 public:
  // Set only by the pointer overload, so a non-null value marks the running path.
  Checkpointing::Checkpointable* running = nullptr;
  // Set only by the unique_ptr overload, so a non-null value marks the replaying path.
  Checkpointing::Checkpointable* loading = nullptr;
  u64_t number = 0;
  void start_step(u64_t) override {}
  void commit() override {}
  u64_t get_step() const override { return 0; }
  void process_integer(const char*, s64_t&) override {}
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor&, u64_t n,
                                                        std::unique_ptr<Checkpointing::Checkpointable> fresh) override {
    // The step's number is recorded so the test can check it is passed on unchanged, e.g. 3 or 5.
    number = n;
    loading = fresh.get();
    // Ownership of the fresh float moves into kept, so the returned pointer stays valid while the
    // frame lives.
    kept = std::move(fresh);
    return loading;
  }
  Checkpointing::Checkpointable* process_checkpointable(SwapDescriptor&, u64_t n,
                                                        Checkpointing::Checkpointable* object) override {
    number = n;
    running = object;
    return object;
  }
  Checkpointing::Checkpointable* process_GFP(SwapDescriptor&, const char*, u64_t,
                                             Checkpointing::Checkpointable& object) override {
    return &object;
  }
  std::unique_ptr<Checkpointing::Checkpointable> kept;
};

// A descriptor that makes no files: the step only hands it on.
class NoFiles : public SwapDescriptor {
 public:
  bool allocate_buffers(BasicAllocator*) override { return true; }
  std::unique_ptr<SwapFile> open_file(u64_t, const std::string&) override { return nullptr; }
  std::unique_ptr<SwapFile> create_file(u64_t, const std::string&) override { return nullptr; }
  const char* reset_default() override { return nullptr; }
};

TEST(CheckpointStep, RunningAndReplaying) {
  RecordingFrame frame;
  NoFiles files;
  SwapDescriptor* descriptor = &files;
  SwapFloatO previous;
  // Given an existing float, the step takes the running form: the same pointer comes back and only
  // running is set.
  EXPECT_EQ(tarnex::process_SwapFloatO(frame, *descriptor, 3, &previous), &previous);
  EXPECT_EQ(frame.running, &previous);
  EXPECT_EQ(frame.loading, nullptr);
  EXPECT_EQ(frame.number, 3u);

  RecordingFrame replay;
  // Given null, the step takes the replaying form: a new float is handed to the frame, which keeps
  // it and returns it.
  Checkpointing::Checkpointable* loaded = tarnex::process_SwapFloatO(replay, *descriptor, 5, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded, replay.loading);
  // The fresh object must really be a SwapFloatO.
  EXPECT_NE(dynamic_cast<SwapFloatO*>(loaded), nullptr);
  EXPECT_EQ(replay.running, nullptr);
  EXPECT_EQ(replay.number, 5u);
}

}  // namespace
