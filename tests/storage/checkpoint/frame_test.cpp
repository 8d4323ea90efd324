// Frames and their objects: recording, replay after a restart, nesting, the
// rules that keep a checkpoint's data safe, and the stack that writes nothing.
#include <gtest/gtest.h>
#include <functional>
#include "platform/exceptions.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/checkpoint/null_checkpoint.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/checkpoint/test_object.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using storage_test::TempFolder;
using storage_test::Words;

namespace {

const char* const VERSION = "test version";

std::string thrown_text(const std::function<void()>& call) {
  kzp_test::ScopedCapture quiet;
  try {
    call();
  } catch (const kz_exception& e) {
    return e.what();
  }
  return "";
}

struct Storage {
  TempFolder dir;
  std::unique_ptr<RaidFileDescriptor> d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
  std::string data(const std::string& name) const { return join_path(d->config.groups[0].paths[0].path, name); }
  std::vector<std::string> data_files() const {
    std::vector<std::string> names = storage_test::list(d->config.groups[0].paths[0].path);
    return names;
  }
};

}  // namespace

TEST(Frame, AStepIsReplayedAfterARestart) {
  Storage s;
  {
    kzp_test::ScopedCapture capture;  // the run ends without completing
    CheckpointFile c(VERSION, false, s.dir.path);
    auto f = c.push_frame("f()");
    EXPECT_EQ(f->get_step(), 0u);
    Words w(*s.d, {1, 2, 3});
    s64_t n = -42;
    f->start_step(1);
    f->process_integer("n:", n);
    auto* saved = static_cast<Words*>(f->process_GFP(*s.d, "P", 0, w));
    f->commit();
    EXPECT_EQ(w.file, nullptr);  // the checkpoint took the data over
    EXPECT_EQ(saved->values(), std::vector<u64_t>({1, 2, 3}));
    EXPECT_EQ(saved->name, "kqr_checkpoint0_0_P.ksf");
    EXPECT_STREQ(c.get_entry(0),
                 "Frame:\tf()\r\nStep:\t1\r\nn:\t-42\r\nObject:\tkqr_checkpoint0_0_P.ksf\r\n    n   :\t3\r\n");
    f.reset();
  }
  EXPECT_EQ(s.data_files(), std::vector<std::string>({"kqr_checkpoint0_0_P.ksf"}));

  {
    CheckpointFile c(VERSION, true, s.dir.path);
    auto f = c.push_frame("f()");
    ASSERT_EQ(f->get_step(), 1u);
    s64_t n = 0;
    Words fresh;
    f->start_step(1);
    f->process_integer("n:", n);
    auto* p = static_cast<Words*>(f->process_GFP(*s.d, "P", 0, fresh));
    const std::string before = storage_test::read_bytes(s.dir / CHECKPOINT_FILE_NAME);
    f->commit();  // replaying: nothing is written
    EXPECT_EQ(storage_test::read_bytes(s.dir / CHECKPOINT_FILE_NAME), before);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(p->values(), std::vector<u64_t>({1, 2, 3}));

    // Step 2 records the loaded object again and a new one.
    Words t(*s.d, {9});
    f->start_step(2);
    f->process_checkpointable(*s.d, 0, p);
    f->process_GFP(*s.d, "T", 0, t);
    f->commit();
    // The first checkpoint after a resume has a number of its own.
    EXPECT_EQ(s.data_files(), std::vector<std::string>({"kqr_checkpoint0_0_P.ksf", "kqr_checkpoint1_0_T.ksf"}));
    f.reset();
    c.complete();
  }
  EXPECT_TRUE(s.data_files().empty());
  EXPECT_FALSE(storage_test::exists(s.dir / CHECKPOINT_FILE_NAME));
}

// A checkpoint that ends without completing (the run ended by an exception)
// keeps its file and data for the next start and says so; a completed one
// goes without a word.
TEST(Frame, AnUnfinishedCheckpointSaysWhatIsKept) {
  for (bool completed : {false, true}) {
    SCOPED_TRACE(completed ? "completed" : "unfinished");
    Storage s;
    kzp_test::ScopedCapture capture;
    {
      CheckpointFile c(VERSION, false, s.dir.path);
      auto f = c.push_frame("f()");
      Words w(*s.d, {1, 2, 3});
      f->start_step(1);
      f->process_GFP(*s.d, "P", 0, w);
      f->commit();
      f.reset();
      if (completed) c.complete();
    }
    if (completed) {
      EXPECT_EQ(capture.sink.text, "");
      EXPECT_TRUE(s.data_files().empty());
      EXPECT_FALSE(storage_test::exists(s.dir / CHECKPOINT_FILE_NAME));
    } else {
      EXPECT_EQ(capture.sink.text, "\nThe checkpoint and its data files have been kept.\nStart the program again in " +
                                       s.dir.path + " to resume the computation.\n");
      EXPECT_EQ(s.data_files(), std::vector<std::string>({"kqr_checkpoint0_0_P.ksf"}));
      EXPECT_TRUE(storage_test::exists(s.dir / CHECKPOINT_FILE_NAME));
    }
  }
}

TEST(Frame, NestedFramesAndReleasedData) {
  Storage s;
  CheckpointFile c(VERSION, false, s.dir.path);
  auto outer = c.push_frame("outer()");
  {
    auto inner = c.push_frame("inner()");
    Words x(*s.d, {5});
    inner->start_step(1);
    inner->process_GFP(*s.d, "X", 0, x);
    inner->commit();
    EXPECT_NE(c.get_entry(1), nullptr);
  }
  EXPECT_EQ(c.get_entry(1), nullptr);                                                // gone with the frame
  EXPECT_EQ(s.data_files(), std::vector<std::string>({"kqr_checkpoint0_0_X.ksf"}));  // until the next write
  outer->start_step(1);
  outer->commit();
  EXPECT_TRUE(s.data_files().empty());
  EXPECT_EQ(storage_test::read_bytes(s.dir / CHECKPOINT_FILE_NAME).find("inner()"), std::string::npos);
  outer.reset();
  c.complete();
}

TEST(Frame, ContractsAndConflicts) {
  Storage s;
  CheckpointFile c(VERSION, false, s.dir.path);
  auto f = c.push_frame("f()");
  Words a(*s.d, {1});
  f->start_step(1);
  EXPECT_EQ(thrown_text([&] { f->process_checkpointable(*s.d, 0, std::make_unique<Words>()); }),
            "Frame::process_checkpointable(): Contract Violation - Null recheckpoint.");
  EXPECT_EQ(thrown_text([&] { f->process_checkpointable(*s.d, 0, &a); }),
            "Frame::process_object_running(): Object is not a checkpoint.");
  Words* saved = static_cast<Words*>(f->process_GFP(*s.d, "A", 0, a));
  f->commit();

  f->start_step(2);
  Words stranger(*s.d, {2});
  stranger.name = "kqr_unknown.ksf";
  EXPECT_EQ(thrown_text([&] { f->process_checkpointable(*s.d, 0, &stranger); }),
            "Frame::process_object_running(): Object not found in pool.");
  // A name that the checkpoint on disk already uses is refused before any
  // file is renamed onto it.
  c.sequence_number = 0;
  Words b(*s.d, {7});
  EXPECT_EQ(thrown_text([&] { f->process_GFP(*s.d, "A", 0, b); }), "Frame::process_GFP_running(): Naming Conflict.");
  EXPECT_EQ(saved->values(), std::vector<u64_t>({1}));
  EXPECT_EQ(b.values(), std::vector<u64_t>({7}));
  f.reset();
  c.complete();
}

TEST(FrameDeathTest, LoadedStepZeroAndFunctionMismatch) {
  Storage s;
  {
    CheckpointFile c(VERSION, false, s.dir.path);
    auto f = c.push_frame("f()");
    auto g = c.push_frame("g()");
    g->start_step(0);
    g->commit();  // a frame saved at step 0
    f->start_step(1);
    g.reset();
    kzp_test::ScopedCapture quiet;
  }
  {
    // Entry 0 is "f()" at step 0: the frame behaves as a new one.
    CheckpointFile c(VERSION, true, s.dir.path);
    auto f = c.push_frame("f()");
    EXPECT_EQ(f->get_step(), 0u);
    Words fresh;
    f->start_step(1);
    EXPECT_EQ(thrown_text([&] { f->process_checkpointable(*s.d, 0, std::make_unique<Words>()); }),
              "Frame::process_checkpointable(): Contract Violation - Null recheckpoint.");
  }
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        CheckpointFile c(VERSION, true, s.dir.path);
        auto f = c.push_frame("other()");
      },
      testing::ExitedWithCode(1), "Function Mismatch\\.");
}

TEST(NullCheckpointStack, ObjectsLiveInMemoryUntilTheirLevelMovesOn) {
  Storage s;
  NullCheckpointStack stack;
  auto f = stack.push_frame("f()");
  Words a(*s.d, {1, 2}, "kqr_A.sf");
  f->start_step(1);
  auto* saved = static_cast<Words*>(f->process_GFP(*s.d, "A", 0, a));
  EXPECT_EQ(saved->name, std::to_string(uintptr_t(saved)));
  EXPECT_EQ(saved->file->name, "kqr_A.sf");  // nothing renamed
  f->commit();
  EXPECT_EQ(stack.live.size(), 1u);
  {
    auto g = stack.push_frame("g()");
    g->start_step(1);
    g->process_checkpointable(*s.d, 0, saved);  // kept alive by this level too
    g->commit();
  }
  f->start_step(2);
  f->commit();  // the level lets go of it: its file is deleted
  EXPECT_TRUE(stack.live.empty());
  EXPECT_TRUE(s.data_files().empty());
  EXPECT_EQ(f->get_step(), 2u);
  EXPECT_EQ(stack.get_entry(0), nullptr);
}
