// The interchangeable parallel computing frameworks.
//
// Completion of work that ran on another thread is signalled with
// release/acquire ordering (mutexes, or atomics with release stores and acquire
// loads), so plain stores of a task are visible to the thread that waited for it.
// Non-temporal (streaming) stores are not ordered by a release: a task that
// writes with them must issue _mm_sfence() before it returns.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

// "none": everything runs on the calling thread, in order.
class NoParallelizer : public BasicParallelizer {
 public:
  void run_range(BasicAction& action, u64_t lo, u64_t hi) override;
  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "none"; }
  std::string name() const override { return "None (No Multi-threading)"; }
};

// "spawn": one new thread per fork.
class SpawnParallelizer : public BasicParallelizer {
 public:
  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "spawn"; }
  std::string name() const override { return "Thread Spawn (1 Thread/Task)"; }
};

// "cppasync": the standard library's asynchronous call per fork.
class AsyncParallelizer : public BasicParallelizer {
 public:
  bool async_only = true;
  u32_t launch_policy = 1;  // 1 = async, 3 = async | deferred

  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "cppasync"; }
  std::string name() const override { return "C++ std::async()"; }
  std::string summary(u64_t tasks) const override;
  void print_summary(u64_t tasks) const override;
  int settings_menu() override;
  void handle_option(int option) override;
  std::string write_config() const override;
  void read_config(const char*& cursor) override;

 private:
  void set_async_only(bool on) {
    async_only = on;
    launch_policy = on ? 1 : 3;
  }
};

// "winpool": forks become work items of the process's shared work pool. A thread
// that waits for a work item helps run queued items, so tasks that wait on
// nested tasks never starve the pool.
class WinPoolParallelizer : public BasicParallelizer {
 public:
  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "winpool"; }
  std::string name() const override { return "Linux Thread Pool"; }
};

#if defined(TARNEX_X64)
// "cilk": a work-stealing scheduler with a settable worker count.
class CilkParallelizer : public BasicParallelizer {
 public:
  explicit CilkParallelizer(u64_t threads);
  ~CilkParallelizer() override;

  void start() override;
  void run_range(BasicAction& action, u64_t lo, u64_t hi) override;
  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "cilk"; }
  std::string name() const override { return "Cilk Plus Work-Stealing"; }
  int settings_menu() override;
  void handle_option(int option) override;
  std::string write_config() const override;
  void read_config(const char*& cursor) override;

 private:
  struct Scheduler;
  Scheduler& scheduler();
  std::unique_ptr<Scheduler> scheduler_;
  std::atomic<Scheduler*> scheduler_ready_{nullptr};
  std::mutex scheduler_mutex_;
};
#endif

// ---- Push pool ------------------------------------------------------------------

// How long a thread that has just run a piece of a range keeps looking for the
// next piece before it sleeps, and how long the thread that waits for the pieces
// of a range looks before it sleeps. The stages of a product follow one another
// within microseconds, while waking a sleeping thread costs tens of microseconds
// a stage. A fork (run_two) neither polls nor makes its worker poll: its halves
// run for milliseconds, and a polling thread would take a processor from them.
constexpr u64_t RANGE_POLL_NS = 50000;
// How long a thread that has run a piece of a stage of a series (StageSeries)
// looks for the next stage, unless a series ended RANGE_POLL_NS before: between
// the stages of a product the caller finishes the last stage's seams on its own,
// for up to a few hundred microseconds.
constexpr u64_t SERIES_POLL_NS = 500000;

class Worker;

// One task pushed to a worker. Lives on the stack of the pushing thread, which
// waits for it before it is destroyed.
struct Job {
  BasicAction* action = nullptr;
  u64_t index = 0;
  std::mutex mutex;
  std::condition_variable finished;
  std::atomic<bool> done{false};
  bool armed = false;       // handed out or run; the destructor waits for it
  bool range_part = false;  // a piece of a range: its worker and its waiter poll
  bool in_series = false;   // a piece of a stage of a series: its worker polls longer
  u64_t series_ends = 0;    // StageSeries::ends() when the piece was handed out
  Worker* owner = nullptr;  // the worker it was handed to

  Job() = default;
  Job(BasicAction& a, u64_t i) : action(&a), index(i) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (armed) wait();
  }
  // Runs the task under the child-thread exception rule and signals it done.
  void run() noexcept;
  // Signals the task done; the job may be destroyed from then on.
  void finish() noexcept;
  void wait();
};

// A worker's job slot holds null (idle), a job handed out (not started yet) or
// the job with its lowest bit set: the worker has claimed it and runs it. The
// owner of a job not yet claimed may take it back (revoke).
class Worker {
 public:
  std::atomic<Job*> job{nullptr};
  // 1 from just before the worker sleeps until it is woken: the word it sleeps on.
  // A pusher that sees it clear after its exchange of `job` knows the worker will
  // see the job before it sleeps; one that sees it set clears it and wakes the
  // worker (one system call, no lock).
  std::atomic<u32_t> sleeping{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  Worker() = default;
  ~Worker();
  void start(u64_t pin);
  // Hands the job over and wakes the worker if it sleeps.
  bool try_accept(Job* job);
  // Takes a job that was handed here back if the worker has not claimed it yet:
  // true means it never runs; false, that it runs or has run.
  bool revoke(Job* job);
  // Idle and awake: a job pushed here starts without a wake-up.
  bool ready() const {
    return job.load(std::memory_order_relaxed) == nullptr && sleeping.load(std::memory_order_relaxed) == 0;
  }
  void push(Job* job);
  // Asks the thread to end once it has no job and wakes it.
  void request_stop();
  // Ends the thread without waiting for it (the process is exiting).
  void abandon();

 private:
  void loop(u64_t pin);
};

class ThreadPool {
 public:
  struct Segment {
    std::unique_ptr<Worker[]> workers;
    u64_t used = 0;
    u64_t size = 0;
  };

  std::atomic<u64_t> count{0};
  std::atomic<u64_t> capacity_mask{0};
  std::mutex mutex;
  Segment segments[64];
  u64_t workers_made = 0;
  u64_t segments_made = 0;
  u64_t group_offset = 0;
  bool randomization;

  ThreadPool(bool randomization, u64_t n);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  void ensure_workers(u64_t n);
  void add_worker();  // with mutex held
  bool try_push(Job* job);
  void push_or_run(Job* job);
  // Hands the job to an idle worker if there is one (false: the caller keeps it).
  bool try_hand_out(Job* job);
  void push_growing(Job* job);
  Worker& worker(u64_t i);

  // Where worker i lives: segment = bit length of i, position within it.
  static void locate(u64_t i, u64_t& segment, u64_t& position);
  // First worker tried for a counter value when randomization is on.
  static u64_t search_start(u64_t counter, u64_t mask, u64_t n);
};

// "pushpool": the system's own pool; a fork pushes one task to an idle worker.
class PushPoolParallelizer : public BasicParallelizer {
 public:
  std::unique_ptr<ThreadPool> pool;
  u64_t home_group = 0;

  PushPoolParallelizer();
  void start() override;
  void rebuild() override;
  void run_range(BasicAction& action, u64_t lo, u64_t hi) override;
  void run_shared_range(BasicAction& action, u64_t lo, u64_t hi) override;
  void run_two(BasicAction& a, BasicAction& b) override;
  std::string key() const override { return "pushpool"; }
  std::string name() const override { return "Push Pool"; }
  std::string summary(u64_t tasks) const override;
  void print_summary(u64_t tasks) const override;
  int settings_menu() override;
  void handle_option(int option) override;
  std::string write_config() const override;
  void read_config(const char*& cursor) override;

 private:
  void push(Job* job);
  void run_pieces(BasicAction& action, u64_t lo, u64_t hi, bool shared);
};

// Thread counts read back from a configuration text must lie in [min, 65536];
// anything else is reported as a thrown library exception naming the key.
u64_t checked_thread_count(s64_t value, u64_t min, const char* key);

}  // namespace kzp
