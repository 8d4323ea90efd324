// The six frameworks: every one must give the results of "none", run each index
// of a range exactly once, wait for the other task before an exception of the
// caller's task leaves, and end the program when a task on another thread throws.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/range2d.h"
#include "multiply/mul_context.h"
#include "platform/parallel/threads.h"

namespace kzp {
namespace {

// The 32-bit program runs under an emulator: smaller sizes keep it quick.
constexpr bool kSmall = sizeof(void*) == 4;

// Test sizes: a range of tiny tasks and the depth of a fork recursion. "spawn"
// and "cppasync" start one thread per fork, so their sizes stay within the
// system's thread limit (and the 32-bit address space under the emulator).
struct Sizes {
  u64_t range;
  int depth;
};
Sizes sizes_for(const std::string& key) {
  if (key == "spawn" || key == "cppasync") return kSmall ? Sizes{128, 7} : Sizes{2048, 11};
  return kSmall ? Sizes{u64_t(1) << 13, 10} : Sizes{1000000, 20};
}

// The push pool as made by the registry grows a worker whenever a push finds
// none idle, so a million tiny tasks would grow it to thousands of workers; the
// large tests give it one worker per processor (its limited mode) and the
// unlimited pool is tested on its own.
std::unique_ptr<BasicParallelizer> make_for_load(const std::string& key) {
  auto f = make_parallelizer(key);
  if (!f) ADD_FAILURE() << "no framework " << key;
  if (f && key == "pushpool") f->threads = Threads::active_processors();
  return f;
}

std::vector<std::string> all_keys() {
  std::vector<std::string> keys;
  for (const auto& r : parallelizer_registry()) keys.push_back(r.key);
  return keys;
}

std::unique_ptr<BasicParallelizer> make(const std::string& key) {
  auto f = make_parallelizer(key);
  if (!f) ADD_FAILURE() << "no framework " << key;
  return f;
}

// Each index adds a value of its own and counts itself.
struct CountingAction : BasicAction {
  explicit CountingAction(u64_t n) : hits(n) {}
  void run(u64_t i) override {
    hits[i].fetch_add(1, std::memory_order_relaxed);
    sum.fetch_add(i * i % 1000003, std::memory_order_relaxed);
  }
  std::vector<std::atomic<u32_t>> hits;
  std::atomic<u64_t> sum{0};
};

// A binary recursion of forks; every leaf contributes a value of its path.
struct ForkTree : BasicAction {
  ForkTree(BasicParallelizer& f, int depth, u64_t id) : framework(f), depth(depth), id(id) {}
  void run(u64_t) override { run(); }
  void run() override {
    if (depth == 0) {
      result = id * 2654435761u % 1000000007u;
      return;
    }
    ForkTree left(framework, depth - 1, 2 * id), right(framework, depth - 1, 2 * id + 1);
    framework.run_two(left, right);
    result = (left.result + 3 * right.result) % 1000000007u;  // order-sensitive merge
  }
  BasicParallelizer& framework;
  int depth;
  u64_t id;
  u64_t result = 0;
};

class EveryFramework : public testing::TestWithParam<std::string> {};

void check_range(BasicParallelizer& f, u64_t size) {
  const u64_t lo = 3, hi = lo + size;
  CountingAction counted(hi);
  f.run_range(counted, lo, hi);

  CountingAction reference(hi);
  NoParallelizer().run_range(reference, lo, hi);
  EXPECT_EQ(counted.sum.load(), reference.sum.load());
  u64_t wrong = 0;
  for (u64_t i = 0; i < hi; i++) wrong += counted.hits[i].load() != (i >= lo ? 1u : 0u);
  EXPECT_EQ(wrong, 0u);
}

void check_forks(BasicParallelizer& f, int depth) {
  ForkTree expected(static_no_parallelizer, depth, 1);
  expected.run();
  ForkTree tree(f, depth, 1);
  tree.run();
  EXPECT_EQ(tree.result, expected.result);
}

TEST_P(EveryFramework, RangeOfTinyTasksRunsEachIndexOnceLikeNone) {
  auto f = make_for_load(GetParam());
  f->start();
  check_range(*f, sizes_for(GetParam()).range);
  f->rebuild();
}

TEST_P(EveryFramework, DeepForkRecursionGivesTheResultOfNone) {
  auto f = make_for_load(GetParam());
  f->start();
  check_forks(*f, sizes_for(GetParam()).depth);
  // Frameworks are reused after a rebuild.
  f->rebuild();
  check_forks(*f, 8);
}

TEST(PushPool, UnlimitedPoolRunsRangesAndForks) {
  PushPoolParallelizer f;
  f.start();
  check_range(f, kSmall ? 2048 : 16384);
  check_forks(f, kSmall ? 8 : 12);
}

TEST_P(EveryFramework, EmptyAndSingleRanges) {
  auto f = make(GetParam());
  CountingAction counted(10);
  f->run_range(counted, 5, 5);
  f->run_range(counted, 7, 3);
  EXPECT_EQ(counted.sum.load(), 0u);
  f->run_range(counted, 4, 5);
  EXPECT_EQ(counted.hits[4].load(), 1u);
}

// The first of the two tasks to start on the thread that called run_two throws
// (that is the caller's own share); the other takes a while and marks itself
// finished, wherever it runs (a framework may run it on the caller while it waits).
struct ThrowOnCaller : BasicAction {
  ThrowOnCaller(std::atomic<bool>& thrown, std::atomic<int>& finished)
      : caller(std::this_thread::get_id()), thrown(thrown), finished(finished) {}
  void run(u64_t) override { run(); }
  void run() override {
    if (std::this_thread::get_id() == caller && !thrown.exchange(true)) throw std::runtime_error("caller task failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    finished.fetch_add(1);
  }
  std::thread::id caller;
  std::atomic<bool>& thrown;
  std::atomic<int>& finished;
};

TEST_P(EveryFramework, CallerExceptionLeavesOnlyAfterTheOtherTaskEnded) {
  if (GetParam() == "none") GTEST_SKIP() << "both tasks run on the caller";
  auto f = make(GetParam());
  std::atomic<bool> thrown{false};
  std::atomic<int> finished{0};
  ThrowOnCaller a(thrown, finished), b(thrown, finished);
  EXPECT_THROW(f->run_two(a, b), std::runtime_error);
  EXPECT_EQ(finished.load(), 1);
}

// Throws wherever it runs but on the thread that started the work (there the
// framework would rightly pass the exception on to its caller). The caller's
// share waits until another thread has taken work (for ten seconds at most),
// so that a busy machine cannot leave all of it to the caller.
struct ThrowElsewhere : BasicAction {
  explicit ThrowElsewhere(bool standard) : caller(std::this_thread::get_id()), standard(standard) {}
  void run(u64_t) override { run(); }
  void run() override {
    if (std::this_thread::get_id() == caller) {
      for (int ms = 0; ms < 10000 && !elsewhere.load(); ms++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    elsewhere.store(true);
    if (standard) throw std::runtime_error("worker failed: disk on fire");
    throw 7;
  }
  std::thread::id caller;
  bool standard;
  static inline std::atomic<bool> elsewhere{false};
};

// The death tests print through the console (standard output); the checks read
// the standard error, so the child sends both to the same place.
void both_streams_to_stderr() {
  std::fflush(stdout);
  dup2(2, 1);
}

void fork_that_throws_elsewhere(const std::string& key) {
  both_streams_to_stderr();
  auto f = make_parallelizer(key);
  ThrowElsewhere a(true);
  ThrowElsewhere b(true);
  f->run_two(a, b);
  std::exit(0);
}

void range_that_throws_elsewhere(const std::string& key) {
  both_streams_to_stderr();
  auto f = make_parallelizer(key);
  ThrowElsewhere a(false);
  f->run_range(a, 0, 64);
  std::exit(0);
}

TEST_P(EveryFramework, ExceptionInAnotherThreadEndsTheProgram) {
  if (GetParam() == "none") GTEST_SKIP() << "no other thread";
  EXPECT_EXIT(fork_that_throws_elsewhere(GetParam()), testing::ExitedWithCode(1), "worker failed: disk on fire");
  EXPECT_EXIT(range_that_throws_elsewhere(GetParam()), testing::ExitedWithCode(1),
              "FATAL ERROR: Unhandled exception in child thread\\.");
}

#if defined(__i386__) || defined(__x86_64__)
u16_t x87_control_word() {
  u16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

struct ControlWordProbe : BasicAction {
  void run(u64_t) override { run(); }
  void run() override {
    u16_t cw = x87_control_word();
    if (cw != expected) wrong.fetch_add(1);
    seen.fetch_add(1);
  }
  u16_t expected = 0;
  std::atomic<int> wrong{0}, seen{0};
};

// The 32-bit program's arithmetic needs 53-bit x87 precision with rounding to
// nearest (0x27F) on every thread, the framework workers included.
TEST_P(EveryFramework, ThreadsRunWithTheProgramsX87ControlWord) {
  u16_t main_cw = x87_control_word();
#if defined(TARNEX_X86)
  EXPECT_EQ(main_cw, 0x27F);
#endif
  auto f = make(GetParam());
  ControlWordProbe probe;
  probe.expected = main_cw;
  f->run_range(probe, 0, 256);
  EXPECT_EQ(probe.seen.load(), 256);
  EXPECT_EQ(probe.wrong.load(), 0);
}
#endif

INSTANTIATE_TEST_SUITE_P(Keys, EveryFramework, testing::ValuesIn(all_keys()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(FrameworkRegistry, KeysNamesAndOrder) {
  std::vector<std::string> expected = {"none", "cppasync", "spawn", "pushpool", "winpool"};
#if defined(TARNEX_X64)
  expected.push_back("cilk");
#endif
  EXPECT_EQ(all_keys(), expected);
  for (const auto& r : parallelizer_registry()) {
    auto f = r.factory();
    EXPECT_EQ(f->key(), r.key);
    EXPECT_EQ(f->name(), r.name);
  }
  EXPECT_EQ(make_parallelizer("PushPool"), nullptr);
  EXPECT_EQ(make_parallelizer("pushpool "), nullptr);
  EXPECT_EQ(make_parallelizer(""), nullptr);
  auto pool = make_parallelizer("pushpool");
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->threads, 0u);
  EXPECT_EQ(default_parallelizer()->key(), "pushpool");  // one processor group here
#if defined(TARNEX_X64)
  EXPECT_EQ(make_parallelizer("cilk")->threads, Threads::active_processors());
#endif
}

TEST(FrameworkRegistry, UnknownKeyKeepsTheCurrentFramework) {
  std::unique_ptr<BasicParallelizer> slot = make_parallelizer("spawn");
  BasicParallelizer* before = slot.get();
  EXPECT_STREQ(set_parallelizer_by_key(slot, "pushpol"), "Unknown framework.");
  EXPECT_EQ(slot.get(), before);
  EXPECT_EQ(slot->key(), "spawn");
  EXPECT_EQ(set_parallelizer_by_key(slot, "winpool"), nullptr);
  EXPECT_EQ(slot->key(), "winpool");
}

TEST(FrameworkRegistry, StaticFrameworksRunWork) {
  CountingAction counted(100);
  static_no_parallelizer.run_range(counted, 0, 50);
  static_winpool_parallelizer.run_range(counted, 50, 100);
  for (u64_t i = 0; i < 100; i++) EXPECT_EQ(counted.hits[i].load(), 1u) << i;
}

// ---- Summaries, settings and configuration lines -----------------------------------

// Console input from a fixed text.
class TextInput : public Console::InputSource {
 public:
  explicit TextInput(std::string text) : text_(std::move(text)) {}
  siL_t read(char* data, upL_t bytes) override {
    upL_t n = std::min<upL_t>(bytes, text_.size() - at_);
    std::memcpy(data, text_.data() + at_, n);
    at_ += n;
    return siL_t(n);
  }

 private:
  std::string text_;
  upL_t at_ = 0;
};

// Feeds the text to the console input while fn runs; returns what fn printed.
template <class Fn>
std::string with_input(const std::string& input, Fn fn) {
  TextInput source(input);
  Console::InputSource* previous = Console::set_input_source(&source);
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  Console::set_input_source(previous);
  return out;
}

TEST(FrameworkSettings, DefaultSummary) {
  SpawnParallelizer spawn;
  EXPECT_EQ(spawn.summary(16), "Thread Spawn (1 Thread/Task)  ->  16 / ?");
  spawn.threads = 8;
  EXPECT_EQ(spawn.summary(16), "Thread Spawn (1 Thread/Task)  ->  16 / 8");
  EXPECT_EQ(spawn.settings_menu(), 3);
  EXPECT_EQ(spawn.write_config(), "");
}

TEST(FrameworkSettings, AsyncLaunchPolicyOptionAndConfig) {
  AsyncParallelizer f;
  EXPECT_EQ(f.summary(4), "C++ std::async()  ->  4 / ?  (async only)");
  EXPECT_EQ(f.launch_policy, 1u);
  testing::internal::CaptureStdout();
  f.handle_option(4);
  EXPECT_EQ(f.settings_menu(), 4);
  std::string menu = testing::internal::GetCapturedStdout();
  EXPECT_NE(menu.find("std::launch::async | std::launch::deferred"), std::string::npos) << menu;
  EXPECT_EQ(f.launch_policy, 3u);
  EXPECT_EQ(f.summary(4), "C++ std::async()  ->  4 / ?  (async | deferred)");
  // The async-or-deferred policy still runs everything.
  ForkTree tree(f, 6, 1), expected(static_no_parallelizer, 6, 1);
  tree.run();
  expected.run();
  EXPECT_EQ(tree.result, expected.result);

  EXPECT_EQ(f.write_config(), "async_only        :\t0\r\n");
  AsyncParallelizer back;
  const char* cursor = "async_only        :\t0\r\nnext";
  back.read_config(cursor);
  EXPECT_FALSE(back.async_only);
  EXPECT_EQ(back.launch_policy, 3u);
  EXPECT_STREQ(cursor, "next");
  testing::internal::CaptureStdout();
  f.handle_option(4);
  f.handle_option(5);  // not an option of this framework
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(f.async_only);
  EXPECT_EQ(f.launch_policy, 1u);
}

TEST(FrameworkSettings, PushPoolMenuOptionsAndConfig) {
  PushPoolParallelizer f;
  EXPECT_EQ(f.summary(16), "Push Pool  ->  16 / ?  (randomization on)");
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.settings_menu(), 5);
  std::string menu = testing::internal::GetCapturedStdout();
  EXPECT_NE(menu.find("Unlimited"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Enabled"), std::string::npos) << menu;

  struct Case {
    const char* input;
    u64_t threads;
  } cases[] = {{"100000\n", 65536}, {"0\n", 0}, {"-1\n5\n", 5}, {"x\n7\n", 7}, {"12 workers\n12\n", 12}};
  for (const Case& c : cases) {
    with_input(c.input, [&] { f.handle_option(4); });
    EXPECT_EQ(f.threads, c.threads) << c.input;  // a minus sign is asked again
  }
  f.handle_option(5);
  EXPECT_FALSE(f.pool->randomization);
  EXPECT_EQ(f.summary(3), "Push Pool  ->  3 / 12  (randomization off)");
  testing::internal::CaptureStdout();
  f.settings_menu();
  menu = testing::internal::GetCapturedStdout();
  EXPECT_NE(menu.find("12"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Disabled"), std::string::npos) << menu;

  EXPECT_EQ(f.write_config(), "worker threads    :\t12\r\nrandomization     :\t0\r\n");
  PushPoolParallelizer back;
  std::string text = "worker threads    :\t8\r\nrandomization     :\t0\r\n";
  const char* cursor = text.c_str();
  back.read_config(cursor);
  EXPECT_EQ(back.threads, 8u);
  EXPECT_FALSE(back.pool->randomization);
  EXPECT_EQ(*cursor, '\0');
  // The unlimited setting round-trips too.
  PushPoolParallelizer unlimited;
  std::string written = unlimited.write_config();
  cursor = written.c_str();
  back.read_config(cursor);
  EXPECT_EQ(back.threads, 0u);
  EXPECT_TRUE(back.pool->randomization);
}

// A thread count read from a configuration is checked before anything is sized
// by it; a bad one is a thrown library error and the framework keeps its setting.
TEST(FrameworkSettings, ConfigThreadCountsAreRangeChecked) {
  struct Case {
    std::string key;
    std::string text;
    bool ok;
  };
  std::vector<Case> cases = {
    {"pushpool", "worker threads    :\t65536\r\nrandomization     :\t1\r\n", true},
    {"pushpool", "worker threads    :\t65537\r\nrandomization     :\t1\r\n", false},
    {"pushpool", "worker threads    :\t-1\r\nrandomization     :\t1\r\n", false},
    {"pushpool", "worker threads    :\t18446744073709551615\r\nrandomization     :\t1\r\n", false},
#if defined(TARNEX_X64)
    {"cilk", "cilk threads      :\t1\r\n", true},
    {"cilk", "cilk threads      :\t65536\r\n", true},
    {"cilk", "cilk threads      :\t0\r\n", false},
    {"cilk", "cilk threads      :\t4000000000\r\n", false},
#endif
  };
  for (const Case& c : cases) {
    auto f = make_parallelizer(c.key);
    f->threads = 3;
    const char* cursor = c.text.c_str();
    if (c.ok) {
      f->read_config(cursor);
      EXPECT_NE(f->threads, 3u) << c.text;
    } else {
      try {
        f->read_config(cursor);
        ADD_FAILURE() << "accepted " << c.text;
      } catch (const kz_exception& e) {
        EXPECT_NE(std::string(e.what()).find("Thread count out of range"), std::string::npos) << e.what();
      }
      EXPECT_EQ(f->threads, 3u) << c.text;
    }
  }
}

void read_bad_digit() {
  both_streams_to_stderr();
  PushPoolParallelizer f;
  const char* cursor = "worker threads    :\t8x\r\n";
  f.read_config(cursor);
}

TEST(FrameworkSettings, ConfigParseErrorsEndTheProgram) {
  EXPECT_EXIT(read_bad_digit(), testing::ExitedWithCode(1), "Unexpected end of string\\.");
}

#if defined(TARNEX_X64)
TEST(FrameworkSettings, CilkThreadsOptionAndConfig) {
  CilkParallelizer f(4);
  EXPECT_EQ(f.summary(8), "Cilk Plus Work-Stealing  ->  8 / 4");
  struct Case {
    const char* input;
    u64_t threads;
  } cases[] = {{"0\n", 1}, {"1\n", 1}, {"2\n", 2}, {"100000\n", 65536}, {"12\n", 12}};
  for (const Case& c : cases) {
    with_input(c.input, [&] { f.handle_option(4); });
    EXPECT_EQ(f.threads, c.threads) << c.input;
  }
  EXPECT_EQ(f.write_config(), "cilk threads      :\t12\r\n");
  CilkParallelizer back(1);
  std::string text = f.write_config();
  const char* cursor = text.c_str();
  back.read_config(cursor);
  EXPECT_EQ(back.threads, 12u);
}

TEST(FrameworkSettings, CilkRangeRunsEveryIndex) {
  CilkParallelizer f(3);
  f.start();
  CountingAction counted(9);
  f.run_range(counted, 5, 9);
  for (u64_t i = 0; i < 9; i++) EXPECT_EQ(counted.hits[i].load(), i >= 5 ? 1u : 0u);
}
#endif

// ---- Push pool internals -------------------------------------------------------------

TEST(PushPool, WorkerPlacesAndSearchStart) {
  struct Place {
    u64_t worker, segment, position;
  } places[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 2, 1}, {5, 3, 1}, {8, 4, 0}, {1000, 10, 488}};
  for (const Place& p : places) {
    u64_t s, pos;
    ThreadPool::locate(p.worker, s, pos);
    EXPECT_EQ(s, p.segment) << p.worker;
    EXPECT_EQ(pos, p.position) << p.worker;
  }
  EXPECT_EQ(ThreadPool::search_start(0b110, 7, 5), 1u);
  EXPECT_EQ(ThreadPool::search_start(0b011, 7, 5), 3u);
  EXPECT_EQ(ThreadPool::search_start(0b1111, 15, 4), 3u);  // never beyond the workers
}

TEST(PushPool, WorkerCountsFollowTheSetting) {
  PushPoolParallelizer f;
  f.threads = 4;
  f.start();
  EXPECT_EQ(f.pool->count.load(), 3u);
  EXPECT_EQ(f.pool->capacity_mask.load(), 3u);
  ForkTree tree(f, 1, 1);
  tree.run();
  EXPECT_EQ(f.pool->count.load(), 4u);

  f.pool->randomization = false;
  f.rebuild();
  EXPECT_EQ(f.pool->count.load(), 0u);
  EXPECT_FALSE(f.pool->randomization);
  f.rebuild();
  EXPECT_FALSE(f.pool->randomization);

  PushPoolParallelizer unlimited;
  unlimited.start();
  EXPECT_EQ(unlimited.pool->count.load(), 2 * Threads::active_processors() - 1);
  EXPECT_EQ(unlimited.pool->group_offset, 1u);
}

// In limited mode a fork that finds no idle worker runs on the caller.
TEST(PushPool, LimitedPoolNeverGrows) {
  PushPoolParallelizer f;
  f.threads = 2;
  f.start();
  ForkTree tree(f, 12, 1), expected(static_no_parallelizer, 12, 1);
  tree.run();
  expected.run();
  EXPECT_EQ(tree.result, expected.result);
  EXPECT_EQ(f.pool->count.load(), 2u);
}

struct WhereLowRuns : BasicAction {
  void run(u64_t i) override {
    if (i == low) low_thread = std::this_thread::get_id();
    ran.fetch_add(1);
  }
  u64_t low = 0;
  std::thread::id low_thread;
  std::atomic<int> ran{0};
};

TEST(PushPool, ShortRangeRunsItsLowestIndexOnTheCaller) {
  PushPoolParallelizer f;
  WhereLowRuns w;
  w.low = 10;
  f.run_range(w, 10, 26);  // 16 indices: 15 pushed, the lowest run here
  EXPECT_EQ(w.ran.load(), 16);
  EXPECT_EQ(w.low_thread, std::this_thread::get_id());
}

// A range whose every index runs a range of its own: with fewer idle workers than
// pieces, the caller keeps pieces and runs them itself.
struct NestedRanges : BasicAction {
  NestedRanges(BasicParallelizer& f, u64_t n) : framework(f), n(n), inner(n * n) {}
  void run(u64_t i) override {
    struct Inner : BasicAction {
      CountingAction& counted;
      u64_t base;
      Inner(CountingAction& c, u64_t b) : counted(c), base(b) {}
      void run(u64_t j) override { counted.run(base + j); }
    } piece(inner, i * n);
    framework.run_range(piece, 0, n);
  }
  BasicParallelizer& framework;
  u64_t n;
  CountingAction inner;
};

// Counts the indices of a loop that hands them out as its slots run.
struct CountingLoop : RangeAction2D {
  explicit CountingLoop(u64_t n) : hits(n) {}
  void run_indices(u64_t lo, u64_t hi, u64_t) override {
    for (u64_t i = lo; i < hi; i++) hits[i].fetch_add(1, std::memory_order_relaxed);
  }
  void run_slots(u64_t i, u64_t, u64_t) override { hits[i].fetch_add(1, std::memory_order_relaxed); }
  u64_t wrong() const {
    u64_t w = 0;
    for (const auto& h : hits) w += h.load() != 1;
    return w;
  }
  std::vector<std::atomic<u32_t>> hits;
};

// Stages that follow one another at once find the workers still looking for
// work; stages after a pause longer than that find them asleep; forks and nested
// ranges mix both, and loops that hand their indices out take back the pieces
// no worker has started. Every index runs once whatever state the workers are in, with
// one worker, a few, one a processor and far more than processors (a lost
// wake-up hangs the test).
TEST(PushPool, RangesFindTheWorkersAwakeOrAsleep) {
  const u64_t thread_counts[] = {1, 2, 8, 64};
  const int rounds = kSmall ? 24 : 160;
  for (u64_t threads : thread_counts) {
    PushPoolParallelizer f;
    f.threads = threads;
    f.start();
    for (int r = 0; r < rounds; r++) {
      if (r % 8 == 7) std::this_thread::sleep_for(std::chrono::microseconds(300));
      check_range(f, r % 2 ? 8 : 16);
      if (r % 4 == 3) {
        NestedRanges nested(f, 8);
        f.run_range(nested, 0, 8);
        u64_t wrong = 0;
        for (u64_t i = 0; i < 64; i++) wrong += nested.inner.hits[i].load() != 1;
        EXPECT_EQ(wrong, 0u) << threads << " threads, round " << r;
      }
      if (r % 8 == 5) check_forks(f, 4);
      CountingLoop loop(64 + r);
      run_dynamic_2d(f, loop, 0, 64 + r, 0, threads < 16 ? threads : 16);
      EXPECT_EQ(loop.wrong(), 0u) << threads << " threads, round " << r;
    }
  }
}

// The only worker is busy with the other half of a fork, so the range keeps all
// its pieces; when the caller's own piece throws, the exception leaves at once
// (no wait for pieces that never ran) and no kept piece runs.
TEST(PushPool, KeptPiecesOfARangeDoNotHoldAnExceptionUp) {
  PushPoolParallelizer f;
  f.threads = 1;
  f.start();
  struct Busy : BasicAction {
    void run() override { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }
  } busy;
  struct Range : BasicAction {
    BasicParallelizer& framework;
    CountingAction counted{8};
    explicit Range(BasicParallelizer& f) : framework(f) {}
    void run() override {
      struct Piece : BasicAction {
        CountingAction& counted;
        explicit Piece(CountingAction& c) : counted(c) {}
        void run(u64_t i) override {
          if (i == 0) throw std::runtime_error("first piece failed");
          counted.run(i);
        }
      } piece(counted);
      framework.run_range(piece, 0, 8);
    }
  } range(f);
  EXPECT_THROW(f.run_two(range, busy), std::runtime_error);
  EXPECT_EQ(range.counted.sum.load(), 0u);
}

// A job handed to a worker can be taken back until the worker claims it, and a
// job taken back never runs; once claimed it can no longer be taken back. The
// first worker's thread starts only after the job was taken back from it.
TEST(PushPool, AJobIsTakenBackOnlyBeforeItsWorkerClaimsIt) {
  struct Gate : BasicAction {
    void run(u64_t) override {
      started = true;
      while (!open.load()) std::this_thread::yield();
      ran++;
    }
    std::atomic<bool> started{false}, open{false};
    std::atomic<int> ran{0};
  };
  Gate taken_back, claimed;
  {
    Worker idle;
    Job job(taken_back, 0);
    ASSERT_TRUE(idle.try_accept(&job));
    EXPECT_TRUE(idle.revoke(&job));
    EXPECT_TRUE(idle.ready() || idle.sleeping.load());
    idle.start(0);
    taken_back.open = true;
    Job next(claimed, 0);
    claimed.open = true;
    idle.push(&next);
    next.armed = true;
    next.wait();
  }
  EXPECT_EQ(taken_back.ran.load(), 0);
  EXPECT_EQ(claimed.ran.load(), 1);

  Gate held;
  Worker busy;
  busy.start(0);
  Job job(held, 0);
  busy.push(&job);
  job.armed = true;
  while (!held.started.load()) std::this_thread::yield();
  EXPECT_FALSE(busy.revoke(&job));
  held.open = true;
  job.wait();
  EXPECT_EQ(held.ran.load(), 1);
}

// Waits up to two seconds for a job handed to the worker; a job still not started
// by then is taken back (the worker missed its wake-up) and reported as lost.
bool runs_in_time(Worker& w, Job& job) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!job.done.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!job.done.load() && w.revoke(&job)) {
    job.armed = false;
    return false;
  }
  job.wait();
  return true;
}

// Jobs pushed to one worker right after its last job ended, or a little later,
// land while it looks for work, while it lies down to sleep and while it sleeps:
// each must start (a lost wake-up leaves one waiting for ever).
TEST(PushPool, AWorkerWakesForJobsPushedAsItFallsAsleep) {
  CountingAction counted(1);
  Worker w;
  w.start(0);
  const int jobs = kSmall ? 200 : 2000;
  int lost = 0;
  for (int i = 0; i < jobs && lost == 0; i++) {
    Job job(counted, 0);
    job.range_part = i % 2 == 0;  // its worker looks for the next job before it sleeps
    const auto pause = std::chrono::microseconds(i % 3 == 0 ? 0 : i % 3 == 1 ? 20 : 70);
    const auto until = std::chrono::steady_clock::now() + pause;
    while (std::chrono::steady_clock::now() < until) {
    }
    w.push(&job);
    job.armed = true;
    lost += runs_in_time(w, job) ? 0 : 1;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(counted.hits[0].load(), u32_t(jobs));
}

// ---- Multiplication context ---------------------------------------------------------------

TEST(MulContextSplit, HalvesTasksAndScratch) {
  alignas(64) static char scratch[1000];
  MulContext whole;
  whole.tasks = 7;
  whole.scratch = scratch;
  whole.scratch_bytes = 1000;
  MulContext a, b;
  whole.split(a, b);
  EXPECT_EQ(a.tasks, 4u);
  EXPECT_EQ(b.tasks, 3u);
  EXPECT_EQ(a.scratch, scratch);
  EXPECT_EQ(a.scratch_bytes, 448u);
  EXPECT_EQ(b.scratch, scratch + 448);
  EXPECT_EQ(b.scratch_bytes, 448u);
  whole.tasks = 1;
  whole.scratch_bytes = 100;
  whole.split(a, b);
  EXPECT_EQ(a.tasks, 1u);
  EXPECT_EQ(b.tasks, 0u);
  EXPECT_EQ(a.scratch_bytes, 0u);
}

}  // namespace
}  // namespace kzp
