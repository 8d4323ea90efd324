// "cilk": the work-stealing scheduler of oneTBB. The worker count is the
// concurrency of the framework's own task arena.
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include "platform/console/console.h"
#include "platform/text.h"
#include "platform/parallel/frameworks.h"
#include "platform/serialization_int.h"
#include "platform/parallel/threads.h"

namespace kzp {

struct CilkParallelizer::Scheduler {
  explicit Scheduler(u64_t workers) : arena(int(workers < 1 ? 1 : workers)) {}
  tbb::task_arena arena;
};

CilkParallelizer::CilkParallelizer(u64_t threads_) { threads = threads_; }
CilkParallelizer::~CilkParallelizer() = default;

// Made by start(), or on first use when the framework runs work unstarted.
CilkParallelizer::Scheduler& CilkParallelizer::scheduler() {
  if (Scheduler* s = scheduler_ready_.load(std::memory_order_acquire)) return *s;
  std::lock_guard<std::mutex> lock(scheduler_mutex_);
  if (!scheduler_) {
    scheduler_ = std::make_unique<Scheduler>(threads);
    scheduler_ready_.store(scheduler_.get(), std::memory_order_release);
  }
  return *scheduler_;
}

// Sets the worker count; called while no work runs.
void CilkParallelizer::start() {
  std::lock_guard<std::mutex> lock(scheduler_mutex_);
  scheduler_ready_.store(nullptr, std::memory_order_release);
  scheduler_ = std::make_unique<Scheduler>(threads);
  scheduler_ready_.store(scheduler_.get(), std::memory_order_release);
}

void CilkParallelizer::run_range(BasicAction& action, u64_t lo, u64_t hi) {
  if (lo >= hi) return;
  // Every iteration runs under the child-thread rule, like the tasks of every
  // other framework: an escaping exception ends the program instead of being
  // carried off by the scheduler.
  scheduler().arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<u64_t>(0, hi - lo, 1), [&](const tbb::blocked_range<u64_t>& r) {
      for (u64_t i = r.begin(); i != r.end(); i++) Threads::run_under_child_rule(action, lo + i);
    });
  });
}

void CilkParallelizer::run_two(BasicAction& a, BasicAction& b) {
  scheduler().arena.execute([&] {
    tbb::task_group group;
    group.run([&a] { Threads::run_under_child_rule(a); });
    try {
      b.run();
    } catch (...) {
      group.wait();
      throw;
    }
    group.wait();
  });
}

int CilkParallelizer::settings_menu() {
  Console::println_padded_commas(24, "   4    Cilk Threads:", s64_t(threads), 'G');
  Console::newline();
  return 4;
}

void CilkParallelizer::handle_option(int option) {
  if (option != 4) return;
  Console::newline();
  u64_t n = u64_t(Console::read_int_range("Threads: ", 0, ~u64_t(0), 'T'));
  if (n < 2) n = 1;
  if (n > 65536) n = 65536;
  threads = n;
}

std::string CilkParallelizer::write_config() const {
  std::string text;
  append_key_value_u(text, "cilk threads      :", s64_t(threads));
  return text;
}

void CilkParallelizer::read_config(const char*& cursor) {
  threads = checked_thread_count(Serialization::read_int(cursor), 1, "cilk threads");
}

}  // namespace kzp
