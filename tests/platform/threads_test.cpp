// Threads started directly: start, join, the helpers over index ranges,
// priorities, pinning and the child-thread exception rule.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>
#include "platform/parallel/threads.h"

namespace kzp {
namespace {

// Records which thread ran each index.
struct Recorder : BasicAction {
  explicit Recorder(u64_t n) : threads(n), runs(n) {}
  void run(u64_t i) override {
    std::lock_guard<std::mutex> lock(mutex);
    threads[i] = std::this_thread::get_id();
    runs[i]++;
  }
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  std::vector<int> runs;
};

TEST(Thread, StartRunsTheActionForItsIndexAndJoinWaits) {
  Recorder r(8);
  Threads::Thread t;
  t.join();  // never started: returns at once
  EXPECT_FALSE(t.started);
  t.start(0, r, 5);
  EXPECT_TRUE(t.started);
  t.join();
  EXPECT_FALSE(t.started);
  EXPECT_EQ(r.runs[5], 1);
  EXPECT_NE(r.threads[5], std::this_thread::get_id());
  t.join();  // joined already
}

TEST(Thread, RunThreadsUsesOneThreadPerIndex) {
  Recorder r(10);
  Threads::run_threads(r, 2, 10, 0);
  std::set<std::thread::id> distinct;
  for (u64_t i = 0; i < 10; i++) {
    EXPECT_EQ(r.runs[i], i >= 2 ? 1 : 0) << i;
    if (i >= 2) {
      EXPECT_NE(r.threads[i], std::this_thread::get_id());
      distinct.insert(r.threads[i]);
    }
  }
  EXPECT_EQ(distinct.size(), 8u);
}

TEST(Thread, RunThreadsWithCallerRunsTheLastIndexHere) {
  Recorder r(6);
  Threads::run_threads_with_caller(r, 1, 6, 0);
  for (u64_t i = 1; i < 5; i++) {
    EXPECT_EQ(r.runs[i], 1);
    EXPECT_NE(r.threads[i], std::this_thread::get_id());
  }
  EXPECT_EQ(r.runs[5], 1);
  EXPECT_EQ(r.threads[5], std::this_thread::get_id());

  Recorder one(4);
  Threads::run_threads_with_caller(one, 3, 4, 0);  // one index: no thread at all
  EXPECT_EQ(one.runs[3], 1);
  EXPECT_EQ(one.threads[3], std::this_thread::get_id());
}

struct NiceProbe : BasicAction {
  void run(u64_t) override {
    errno = 0;
    nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    ran = true;
  }
  int nice = 0;
  std::atomic<bool> ran{false};
};

// A thread's nice value is read while it runs: it may run before the priority is
// applied, so the probe waits until the start call has returned.
struct SlowNiceProbe : NiceProbe {
  void run(u64_t i) override {
    while (!go.load()) std::this_thread::yield();
    NiceProbe::run(i);
  }
  std::atomic<bool> go{false};
};

TEST(Thread, Priorities) {
  const int base = getpriority(PRIO_PROCESS, 0);
  struct Case {
    int priority;
    bool warns;
    int expected_nice;  // for lowered priorities, which need no privilege
  } cases[] = {{0, false, base}, {-1, false, base + 1}, {-2, false, base + 2},
               {-3, false, 19},  {4, true, base},       {-4, true, base}};
  for (const Case& c : cases) {
    SlowNiceProbe probe;
    testing::internal::CaptureStdout();
    Threads::Thread t;
    t.start(c.priority, probe, 0);
    probe.go = true;
    t.join();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(probe.ran);
    if (c.warns) {
      EXPECT_NE(out.find("Warning: Ignoring unknown priority number."), std::string::npos) << c.priority;
    } else {
      EXPECT_EQ(out, "") << c.priority;
    }
    int expected = c.expected_nice > 19 ? 19 : c.expected_nice;
    EXPECT_EQ(probe.nice, expected) << c.priority;
  }
  // Raising a priority needs a privilege; without it the warning is printed and
  // the thread still runs.
  SlowNiceProbe probe;
  testing::internal::CaptureStdout();
  Threads::Thread t;
  t.start(2, probe, 0);
  probe.go = true;
  t.join();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(probe.ran);
  if (probe.nice == base) {
    EXPECT_NE(out.find("Warning: Unable to set thread priority."), std::string::npos);
  }
}

TEST(Thread, PinToGroupKeepsEveryProcessorOfTheProcess) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  testing::internal::CaptureStdout();
  std::thread([] {
    Threads::pin_to_group(3);
    Threads::pin_to_group(0);
  }).join();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Threads::active_groups(), 1u);
  EXPECT_EQ(Threads::active_processors(), u64_t(CPU_COUNT(&before)));
}

// ---- The child-thread exception rule ------------------------------------------------------

struct Thrower : BasicAction {
  explicit Thrower(int kind) : kind(kind) {}
  void run(u64_t) override {
    if (kind == 0) throw std::out_of_range("index 12 is out of range");
    if (kind == 1) throw 42;
    throw "a C string";
  }
  int kind;
};

void throw_in_thread(int kind) {
  std::fflush(stdout);
  dup2(2, 1);  // the console prints to standard output; the check reads standard error
  Thrower thrower(kind);
  Threads::Thread t;
  t.start(0, thrower, 0);
  t.join();
  std::exit(0);
}

TEST(ChildThreadRule, EscapingExceptionsEndTheProgram) {
  EXPECT_EXIT(throw_in_thread(0), testing::ExitedWithCode(1), "index 12 is out of range");
  EXPECT_EXIT(throw_in_thread(1), testing::ExitedWithCode(1), "FATAL ERROR: Unhandled exception in child thread\\.");
  EXPECT_EXIT(throw_in_thread(2), testing::ExitedWithCode(1), "FATAL ERROR: Unhandled exception in child thread\\.");
}

// Several threads failing at once still end the program once, with exit code 1.
void throw_in_many_threads() {
  std::fflush(stdout);
  dup2(2, 1);
  Thrower thrower(0);
  Threads::run_threads(thrower, 0, 16, 0);
  std::exit(0);
}

TEST(ChildThreadRule, ManyFailingThreadsEndTheProgramOnce) {
  EXPECT_EXIT(throw_in_many_threads(), testing::ExitedWithCode(1), "index 12 is out of range");
}

}  // namespace
}  // namespace kzp
