// Two-dimensional ranges: the cut of one level, and whole runs through every
// framework, checked for exactly-once indices and exclusive slots.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/range2d.h"

namespace kzp {
namespace {

std::vector<u64_t> sizes(const u64_t* starts, u64_t k) {
  std::vector<u64_t> out;
  for (u64_t i = 0; i < k; i++) out.push_back(starts[i + 1] - starts[i]);
  return out;
}

TEST(Range2D, CutOfOneLevel) {
  using V = std::vector<u64_t>;
  struct Case {
    u64_t indices, slots;
    V index_sizes, slot_sizes;
  } cases[] = {
      {10, 3, {4, 3, 3}, {1, 1, 1}},
      {3, 10, {1, 1, 1}, {4, 3, 3}},
      {100, 20, {10, 10, 10, 10, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}, {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {9, 9, {2, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1}},
      {2, 2, {1, 1}, {1, 1}},
      {7, 100, {1, 1, 1, 1, 1, 1, 1}, {15, 15, 14, 14, 14, 14, 14}},
      {1000, 15, {}, {}},  // K = 8: checked by the sums below
  };
  for (const Case& c : cases) {
    u64_t is[17], ss[17];
    u64_t k = cut_2d(50, 50 + c.indices, 7, 7 + c.slots, is, ss);
    EXPECT_EQ(is[0], 50u);
    EXPECT_EQ(is[k], 50 + c.indices) << c.indices << "x" << c.slots;
    EXPECT_EQ(ss[0], 7u);
    EXPECT_EQ(ss[k], 7 + c.slots) << c.indices << "x" << c.slots;
    if (!c.index_sizes.empty()) {
      EXPECT_EQ(sizes(is, k), c.index_sizes) << c.indices << "x" << c.slots;
      EXPECT_EQ(sizes(ss, k), c.slot_sizes) << c.indices << "x" << c.slots;
    } else {
      EXPECT_EQ(k, 8u);
    }
  }
}

// Counts every index and checks that no slot is used by two pieces at once.
struct Checker : RangeAction2D {
  Checker(u64_t indices, u64_t slots) : hits(indices), in_use(slots) {}
  void take(u64_t t) {
    if (in_use[t].exchange(1) != 0) clashes++;
  }
  void give(u64_t t) { in_use[t].store(0); }
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
    take(slot);
    for (u64_t i = lo; i < hi; i++) hits[i]++;
    std::this_thread::yield();
    give(slot);
    index_calls++;
  }
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override {
    for (u64_t t = tlo; t < thi; t++) take(t);
    hits[index]++;
    std::this_thread::yield();
    for (u64_t t = tlo; t < thi; t++) give(t);
    slot_calls++;
    last_slots = thi - tlo;
  }
  std::vector<std::atomic<int>> hits;
  std::vector<std::atomic<int>> in_use;
  std::atomic<int> clashes{0}, index_calls{0}, slot_calls{0};
  std::atomic<u64_t> last_slots{0};
};

TEST(Range2D, EveryIndexOnceAndSlotsExclusiveInEveryFramework) {
  struct Shape {
    u64_t indices, slots;
  };
  std::vector<Shape> shapes = {{1000, 7}, {37, 64}, {5, 300}, {513, 513}, {64, 8}, {9, 8}};
  if (sizeof(void*) == 4) shapes = {{200, 7}, {37, 64}, {5, 30}, {65, 65}, {64, 8}, {9, 8}};  // under the emulator
  struct Runner {
    const char* name;
    void (*run)(BasicParallelizer&, RangeAction2D&, u64_t, u64_t, u64_t, u64_t);
  } runners[] = {{"static", run_in_parallel_2d}, {"dynamic", run_dynamic_2d}};
  for (const Runner& r : runners) {
    for (const auto& record : parallelizer_registry()) {
      auto f = record.factory();
      for (const Shape& s : shapes) {
        Checker c(s.indices + 3, s.slots + 2);
        r.run(*f, c, 3, 3 + s.indices, 2, 2 + s.slots);
        int wrong = 0;
        for (u64_t i = 0; i < s.indices + 3; i++) wrong += c.hits[i].load() != (i >= 3 ? 1 : 0);
        EXPECT_EQ(wrong, 0) << r.name << " " << record.key << " " << s.indices << "x" << s.slots;
        EXPECT_EQ(c.clashes.load(), 0) << r.name << " " << record.key << " " << s.indices << "x" << s.slots;
      }
    }
  }
}

// Two halves of one index space through a joined loop: each half shifts its
// indices into one shared Checker, so a chunk cut wrong at the boundary (lost,
// doubled or shifted) or a slot lent to both halves at once shows there.
struct Shifted : RangeAction2D {
  Shifted(Checker& c, u64_t shift) : checker(c), shift(shift) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override { checker.run_indices(lo + shift, hi + shift, slot); }
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override { checker.run_slots(index + shift, tlo, thi); }
  Checker& checker;
  u64_t shift;
};

TEST(Range2D, JoinedLoopRunsBothActionsOnceOnExclusiveSlots) {
  struct Shape {
    u64_t first, second, slots;
  } shapes[] = {{64, 64, 8}, {13, 50, 8}, {1, 1, 8}, {3, 2, 16}, {100, 7, 3}, {9, 0, 4}};
  for (const auto& record : parallelizer_registry()) {
    auto f = record.factory();
    for (const Shape& s : shapes) {
      Checker c(s.first + s.second, s.slots);
      Shifted a(c, 0), b(c, s.first);
      JoinedRange2D both(a, s.first, b);
      run_dynamic_2d(*f, both, 0, s.first + s.second, 0, s.slots);
      int wrong = 0;
      for (u64_t i = 0; i < s.first + s.second; i++) wrong += c.hits[i].load() != 1;
      EXPECT_EQ(wrong, 0) << record.key << " " << s.first << "+" << s.second << "x" << s.slots;
      EXPECT_EQ(c.clashes.load(), 0) << record.key << " " << s.first << "+" << s.second << "x" << s.slots;
    }
  }
}

// One slot is held up after its first chunk until the others have run every
// other index (or 60 s pass). Handing the indices out as the slots run, the held
// slot ends with at most that one chunk, far below the eighth of the indices a
// fixed share would give it; in a framework that runs the slots one after the
// other, it finds nothing left.
struct HeldSlot : RangeAction2D {
  HeldSlot(u64_t indices, u64_t held_slot) : hits(indices), held(held_slot) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
    if (slot == held && held_calls++ == 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (done.load() < hits.size() - (hi - lo) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (u64_t i = lo; i < hi; i++) hits[i]++;
    if (slot == held) held_indices += hi - lo;
    done += hi - lo;
  }
  void run_slots(u64_t index, u64_t, u64_t) override { hits[index]++, done++; }
  std::vector<std::atomic<int>> hits;
  const u64_t held;
  std::atomic<u64_t> done{0}, held_indices{0}, held_calls{0};
};

TEST(Range2D, DynamicRunLeavesAHeldSlotsShareToTheOthers) {
  const u64_t indices = 512, slots = 8;
  for (const auto& record : parallelizer_registry()) {
    auto f = record.factory();
    HeldSlot c(indices, slots - 1);
    run_dynamic_2d(*f, c, 0, indices, 0, slots);
    int wrong = 0;
    for (u64_t i = 0; i < indices; i++) wrong += c.hits[i].load() != 1;
    EXPECT_EQ(wrong, 0) << record.key;
    EXPECT_LE(c.held_indices.load(), dynamic_chunk_2d(indices, slots)) << record.key;
    EXPECT_LT(dynamic_chunk_2d(indices, slots), indices / slots);
  }
}

// The pool's only worker is busy with the other half of a fork, so no slot task
// but the caller's can start: the caller runs every index on its own slot, and
// the loop ends without waiting for the worker to come free (the other slots
// would find nothing left).
TEST(Range2D, DynamicRunWithNoFreeWorkerEndsOnTheCaller) {
  PushPoolParallelizer f;
  f.threads = 1;
  f.start();
  struct Busy : BasicAction {
    void run() override {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ended = true;
    }
    std::atomic<bool> ended{false};
  } busy;
  struct Loop : BasicAction {
    BasicParallelizer& framework;
    Busy& busy;
    Checker c{64, 4};
    std::vector<std::atomic<int>> slot_calls = std::vector<std::atomic<int>>(4);
    bool ended_first = true;
    Loop(BasicParallelizer& f, Busy& b) : framework(f), busy(b) {}
    void run() override {
      struct Slots : RangeAction2D {
        Loop& loop;
        explicit Slots(Loop& l) : loop(l) {}
        void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
          loop.slot_calls[slot]++;
          loop.c.run_indices(lo, hi, slot);
        }
        void run_slots(u64_t index, u64_t tlo, u64_t thi) override { loop.c.run_slots(index, tlo, thi); }
      } slots(*this);
      run_dynamic_2d(framework, slots, 0, 64, 0, 4);
      ended_first = !busy.ended.load();
    }
  } loop(f, busy);
  f.run_two(loop, busy);
  int wrong = 0;
  for (u64_t i = 0; i < 64; i++) wrong += loop.c.hits[i].load() != 1;
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(loop.slot_calls[0].load(), 0);
  for (u64_t s = 1; s < 4; s++) EXPECT_EQ(loop.slot_calls[s].load(), 0) << s;
  EXPECT_TRUE(loop.ended_first);
}

TEST(Range2D, SingleIndexOrSingleSlotRunsInOneCall) {
  NoParallelizer none;
  Checker one_index(1, 5);
  run_in_parallel_2d(none, one_index, 0, 1, 0, 5);
  EXPECT_EQ(one_index.slot_calls.load(), 1);
  EXPECT_EQ(one_index.last_slots.load(), 5u);
  EXPECT_EQ(one_index.index_calls.load(), 0);

  Checker one_slot(5, 1);
  run_in_parallel_2d(none, one_slot, 0, 5, 0, 1);
  EXPECT_EQ(one_slot.index_calls.load(), 1);
  EXPECT_EQ(one_slot.slot_calls.load(), 0);

  Checker nothing(1, 1);
  run_in_parallel_2d(none, nothing, 4, 4, 0, 1);
  EXPECT_EQ(nothing.index_calls.load() + nothing.slot_calls.load(), 0);
}

void run_without_slots() {
  std::fflush(stdout);
  dup2(2, 1);
  Checker c(1, 1);
  run_in_parallel_2d(static_no_parallelizer, c, 0, 0, 3, 3);
}

TEST(Range2D, EmptySlotRangeIsAnAssertionFailure) {
  EXPECT_EXIT(run_without_slots(), testing::ExitedWithCode(1), "Assertion Failure");
}

}  // namespace
}  // namespace kzp
