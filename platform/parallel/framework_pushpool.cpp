#include <x86intrin.h>
#include <system_error>
#include "platform/console/console.h"
#include "platform/text.h"
#include "platform/parallel/frameworks.h"
#include "platform/serialization_int.h"
#include "platform/parallel/threads.h"

namespace kzp {

// ---- Jobs -------------------------------------------------------------------------

void Job::run() noexcept {
  Threads::run_under_child_rule(*action, index);
  std::lock_guard<std::mutex> lock(mutex);
  done = true;
  // Notified under the lock: the waiter may destroy the job as soon as it can
  // take the lock again.
  finished.notify_all();
}

void Job::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!done) finished.wait(lock);
  armed = false;
}

// ---- Workers ------------------------------------------------------------------------

void Worker::start(u64_t pin) {
  try {
    thread = std::thread([this, pin] { loop(pin); });
  } catch (const std::system_error& e) {
    Threads::thread_failure(e.code().value(), "Unable to create thread.");
  }
}

void Worker::loop(u64_t pin) {
  Threads::pin_to_group(pin);
  for (;;) {
    if (Job* j = job.load(std::memory_order_acquire)) {
      j->run();
      job.store(nullptr, std::memory_order_release);
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (stop) break;
    if (job.load(std::memory_order_acquire) == nullptr) wake.wait(lock);
  }
  if (Job* j = job.load(std::memory_order_acquire)) j->run();
}

bool Worker::try_accept(Job* new_job) {
  if (job.load(std::memory_order_relaxed) != nullptr) return false;
  Job* expected = nullptr;
  if (!job.compare_exchange_strong(expected, new_job, std::memory_order_seq_cst)) return false;
  std::lock_guard<std::mutex> lock(mutex);
  wake.notify_one();
  return true;
}

void Worker::push(Job* new_job) {
  while (!try_accept(new_job)) std::this_thread::yield();
}

void Worker::abandon() {
  if (thread.joinable()) thread.detach();
}

Worker::~Worker() {
  if (!thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    wake.notify_one();
  }
  thread.join();
}

// ---- The pool -------------------------------------------------------------------------

void ThreadPool::locate(u64_t i, u64_t& segment, u64_t& position) {
  if (i == 0) {
    segment = 0;
    position = 0;
    return;
  }
  segment = 64 - u64_t(__builtin_clzll(i));
  position = i - (u64_t(1) << (segment - 1));
}

u64_t ThreadPool::search_start(u64_t counter, u64_t mask, u64_t n) {
  u64_t s = counter & mask;
  if (s >= n) s -= n;
  // A mask read a moment after the count may be larger than the count allows.
  if (s >= n) s %= n;
  return s;
}

ThreadPool::ThreadPool(bool randomization_, u64_t n) : randomization(randomization_) {
  segments[0].workers.reset(new Worker[1]);
  segments[0].size = 1;
  segments_made = 1;
  std::lock_guard<std::mutex> lock(mutex);
  while (count.load(std::memory_order_relaxed) < n) add_worker();
}

ThreadPool::~ThreadPool() {
  if (Threads::process_exiting()) {
    // The process is ending from a worker: detach every thread and leave the
    // workers in place, since their threads may still use them (and destroying a
    // condition variable that a thread waits on would block).
    for (u64_t s = 0; s < segments_made; s++) {
      for (u64_t p = 0; p < segments[s].used; p++) segments[s].workers[p].abandon();
      (void)segments[s].workers.release();
    }
    return;
  }
  for (u64_t s = segments_made; s-- > 0;) {
    for (u64_t p = segments[s].used; p-- > 0;) {
      Worker& w = segments[s].workers[p];
      if (!w.thread.joinable()) continue;
      {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.stop = true;
        w.wake.notify_one();
      }
      w.thread.join();
    }
    segments[s].workers.reset();
  }
}

Worker& ThreadPool::worker(u64_t i) {
  u64_t s, p;
  locate(i, s, p);
  return segments[s].workers[p];
}

void ThreadPool::add_worker() {
  u64_t i = count.load(std::memory_order_relaxed);
  u64_t s, p;
  locate(i, s, p);
  if (s == segments_made) {
    u64_t size = u64_t(1) << (s - 1);
    segments[s].workers.reset(new Worker[size]);
    segments[s].size = size;
    segments_made++;
  }
  Worker& w = segments[s].workers[p];
  w.start(i + group_offset);
  segments[s].used = p + 1;
  workers_made++;
  u64_t mask = capacity_mask.load(std::memory_order_relaxed);
  if (i == mask) capacity_mask.store(2 * mask + 1, std::memory_order_release);
  count.store(i + 1, std::memory_order_release);
}

void ThreadPool::ensure_workers(u64_t n) {
  if (count.load(std::memory_order_acquire) >= n) return;
  std::lock_guard<std::mutex> lock(mutex);
  while (count.load(std::memory_order_relaxed) < n) add_worker();
}

bool ThreadPool::try_push(Job* job) {
  u64_t n = count.load(std::memory_order_acquire);
  if (n == 0) return false;
  u64_t s = 0;
  if (randomization) s = search_start(__rdtsc(), capacity_mask.load(std::memory_order_acquire), n);
  for (u64_t i = s; i < n; i++)
    if (worker(i).try_accept(job)) return true;
  for (u64_t i = 0; i < s; i++)
    if (worker(i).try_accept(job)) return true;
  return false;
}

void ThreadPool::push_or_run(Job* job) {
  job->armed = true;
  if (!try_push(job)) job->run();
}

void ThreadPool::push_growing(Job* job) {
  job->armed = true;
  while (!try_push(job)) {
    std::lock_guard<std::mutex> lock(mutex);
    add_worker();
  }
}

// ---- The framework ------------------------------------------------------------------------

PushPoolParallelizer::PushPoolParallelizer() {
  threads = 0;
  home_group = 0;  // Linux has one processor group
  pool = std::make_unique<ThreadPool>(true, 0);
  pool->group_offset = home_group + 1;
}

void PushPoolParallelizer::start() {
  if (threads > 0)
    pool->ensure_workers(threads - 1);
  else
    pool->ensure_workers(2 * Threads::active_processors() - 1);
}

void PushPoolParallelizer::rebuild() {
  auto fresh = std::make_unique<ThreadPool>(pool->randomization, 0);
  fresh->group_offset = home_group + 1;
  pool.swap(fresh);
  fresh.reset();  // stops and joins the old workers
}

void PushPoolParallelizer::push(Job* job) {
  if (threads > 0) {
    pool->ensure_workers(threads);
    pool->push_or_run(job);
  } else {
    pool->push_growing(job);
  }
}

void PushPoolParallelizer::run_two(BasicAction& a, BasicAction& b) {
  Job job(b, 0);
  push(&job);
  a.run();  // if a throws, the job's destructor waits for b first
  job.wait();
}

void PushPoolParallelizer::run_range(BasicAction& action, u64_t lo, u64_t hi) {
  if (lo >= hi) return;
  if (hi - lo > 16) {
    u64_t mid = lo + (hi - lo) / 2;
    RangeTask t1(*this, action, lo, mid);
    RangeTask t2(*this, action, mid, hi);
    run_two(t1, t2);
    return;
  }
  if (threads > 0) pool->ensure_workers(threads);
  Job jobs[16];
  u64_t n = hi - lo - 1;
  for (u64_t k = 0; k < n; k++) {
    jobs[k].action = &action;
    jobs[k].index = lo + 1 + k;
    if (threads > 0)
      pool->push_or_run(&jobs[k]);
    else
      pool->push_growing(&jobs[k]);
  }
  action.run(lo);  // if it throws, the jobs' destructors wait for them first
  for (u64_t k = n; k-- > 0;) jobs[k].wait();
}

static const char* randomization_note(bool on) { return on ? "  (randomization on)" : "  (randomization off)"; }

std::string PushPoolParallelizer::summary(u64_t tasks) const {
  return BasicParallelizer::summary(tasks) + randomization_note(pool->randomization);
}

void PushPoolParallelizer::print_summary(u64_t tasks) const {
  BasicParallelizer::print_summary(tasks);
  Console::print(randomization_note(pool->randomization), 'G');
  Console::set_colour('w');
}

int PushPoolParallelizer::settings_menu() {
  if (threads > 0)
    Console::println_padded_commas(32, "   4    Worker Threads:", s64_t(threads), 'G');
  else
    Console::println_padded(32, "   4    Worker Threads:", "Unlimited", 'Y');
  if (pool->randomization)
    Console::println_padded(32, "   5    Thread Randomization:", "Enabled", 'G');
  else
    Console::println_padded(32, "   5    Thread Randomization:", "Disabled", 'R');
  Console::newline();
  return 5;
}

void PushPoolParallelizer::handle_option(int option) {
  if (option == 4) {
    Console::newline();
    u64_t n = u64_t(Console::read_int_range("Threads (0 for unlimited threads): ", 0, ~u64_t(0), 'T'));
    threads = n > 65536 ? 65536 : n;
  } else if (option == 5) {
    pool->randomization = !pool->randomization;
  }
}

std::string PushPoolParallelizer::write_config() const {
  std::string text;
  append_key_value_u(text, "worker threads    :", s64_t(threads));
  append_key_value_u(text, "randomization     :", pool->randomization ? 1 : 0);
  return text;
}

void PushPoolParallelizer::read_config(const char*& cursor) {
  // 0 stands for an unlimited pool.
  u64_t n = checked_thread_count(Serialization::read_int(cursor), 0, "worker threads");
  bool randomization = Serialization::read_int(cursor) != 0;
  threads = n;
  pool->randomization = randomization;
}

}  // namespace kzp
