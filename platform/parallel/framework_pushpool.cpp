#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>
#include <chrono>
#include <system_error>
#include "platform/console/console.h"
#include "platform/text.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/stage_series.h"
#include "platform/serialization_int.h"
#include "platform/parallel/threads.h"

namespace kzp {

namespace {

// Looks at ready() until it holds, or `ns` nanoseconds have passed, or
// give_up() has held for RANGE_POLL_NS; true once it holds. Between looks the
// thread pauses, and every few microseconds it offers its processor, so that
// where more threads are runnable than there are processors (other programs,
// more tasks than cores) the ones with work go first.
template <class Ready, class GiveUp>
bool poll_for(Ready ready, u64_t ns, GiveUp give_up) {
  const auto start = std::chrono::steady_clock::now();
  auto given_up = start;
  bool giving_up = false;
  for (u32_t i = 1;; i++) {
    if (ready()) return true;
    __builtin_ia32_pause();
    if ((i & 63) == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now - start > std::chrono::nanoseconds(ns)) return ready();
      if (!giving_up && give_up()) giving_up = true, given_up = now;
      if (giving_up && now - given_up > std::chrono::nanoseconds(RANGE_POLL_NS)) return ready();
      std::this_thread::yield();
    }
  }
}

// The same without an early end.
template <class Ready>
bool poll_for(Ready ready, u64_t ns) {
  return poll_for(ready, ns, [] { return false; });
}

// A thread sleeps on a word while it holds `value`; a wake-up of the word, or a
// change made before the sleep begins, ends the sleep (which may also end for
// no reason: callers look again).
void futex_wait(std::atomic<u32_t>& word, u32_t value) {
  syscall(SYS_futex, reinterpret_cast<u32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<u32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<u32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

Job* claimed(Job* job) { return reinterpret_cast<Job*>(reinterpret_cast<uintptr_t>(job) | 1); }

}  // namespace

// ---- Jobs -------------------------------------------------------------------------

void Job::run() noexcept {
  Threads::run_under_child_rule(*action, index);
  finish();
}

void Job::finish() noexcept {
  std::lock_guard<std::mutex> lock(mutex);
  done.store(true, std::memory_order_release);
  // Set and notified under the lock: the waiter, even one that saw `done` while
  // polling, takes the lock before it may destroy the job.
  finished.notify_all();
}

void Job::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!done.load(std::memory_order_acquire)) finished.wait(lock);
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
      // Claimed before it is read: a job its owner took back may be gone already.
      if (!job.compare_exchange_strong(j, claimed(j), std::memory_order_acquire)) continue;
      // Read first: once finished, the job may be gone.
      const bool poll = j->range_part, in_series = j->in_series;
      const u64_t series_ends = j->series_ends;
      Threads::run_under_child_rule(*j->action, j->index);
      // Idle before the job is finished: the waiter may push the next stage as
      // soon as it sees the job done, and must find this worker free.
      job.store(nullptr, std::memory_order_release);
      j->finish();
      auto has_job = [this] { return job.load(std::memory_order_acquire) != nullptr; };
      // A series that has ended leaves its threads the look of a lone range from
      // its end: products often follow one another, and the next one's first
      // stage then starts without waking them.
      if (poll && in_series)
        poll_for(has_job, SERIES_POLL_NS, [series_ends] { return StageSeries::ends() != series_ends; });
      else if (poll)
        poll_for(has_job, RANGE_POLL_NS);
      continue;
    }
    if (stop.load(std::memory_order_acquire)) break;
    // Paired with try_accept and request_stop: either the pusher sees `sleeping`
    // set, clears it and wakes this thread, or these loads see its job or the stop.
    sleeping.store(1, std::memory_order_seq_cst);
    if (job.load(std::memory_order_seq_cst) == nullptr && !stop.load(std::memory_order_seq_cst))
      futex_wait(sleeping, 1);
    sleeping.store(0, std::memory_order_relaxed);
  }
  Job* j = job.load(std::memory_order_acquire);
  if (j != nullptr && job.compare_exchange_strong(j, claimed(j), std::memory_order_acquire)) j->run();
}

bool Worker::try_accept(Job* new_job) {
  if (job.load(std::memory_order_relaxed) != nullptr) return false;
  Job* expected = nullptr;
  if (!job.compare_exchange_strong(expected, new_job, std::memory_order_seq_cst)) return false;
  new_job->owner = this;  // read only by the thread that hands the job out
  // An awake worker sees the job by itself; only a sleeping one costs a wake-up.
  // Clearing the word first makes the wake-up count even if the worker has not
  // begun to sleep yet: it finds the word changed and does not.
  if (sleeping.load(std::memory_order_seq_cst) != 0 && sleeping.exchange(0, std::memory_order_seq_cst) != 0)
    futex_wake(sleeping);
  return true;
}

void Worker::request_stop() {
  stop.store(true, std::memory_order_seq_cst);
  if (sleeping.exchange(0, std::memory_order_seq_cst) != 0) futex_wake(sleeping);
}

bool Worker::revoke(Job* handed) {
  Job* expected = handed;
  return job.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void Worker::push(Job* new_job) {
  while (!try_accept(new_job)) std::this_thread::yield();
}

void Worker::abandon() {
  if (thread.joinable()) thread.detach();
}

Worker::~Worker() {
  if (!thread.joinable()) return;
  request_stop();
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
      w.request_stop();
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
  // An idle worker that is still awake (polling after a piece of a range) starts
  // at once; a sleeping one must be woken first.
  for (u64_t k = 0; k < n; k++) {
    Worker& w = worker(s + k < n ? s + k : s + k - n);
    if (w.ready() && w.try_accept(job)) return true;
  }
  for (u64_t i = s; i < n; i++)
    if (worker(i).try_accept(job)) return true;
  for (u64_t i = 0; i < s; i++)
    if (worker(i).try_accept(job)) return true;
  return false;
}

void ThreadPool::push_or_run(Job* job) {
  if (!try_hand_out(job)) job->run();
}

bool ThreadPool::try_hand_out(Job* job) {
  job->armed = true;
  if (try_push(job)) return true;
  job->armed = false;
  return false;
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
  // A worker that has not started b by now (a busy machine: it waits for a
  // processor) would only make the caller wait longer than running b itself.
  if (job.owner != nullptr && job.owner->revoke(&job)) job.run();
  job.wait();
}

void PushPoolParallelizer::run_range(BasicAction& action, u64_t lo, u64_t hi) { run_pieces(action, lo, hi, false); }

void PushPoolParallelizer::run_shared_range(BasicAction& action, u64_t lo, u64_t hi) {
  run_pieces(action, lo, hi, true);
}

void PushPoolParallelizer::run_pieces(BasicAction& action, u64_t lo, u64_t hi, bool shared) {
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
  bool kept[16] = {};
  u64_t n = hi - lo - 1;
  const bool in_series = StageSeries::active();
  const u64_t series_ends = StageSeries::ends();
  for (u64_t k = 0; k < n; k++) {
    jobs[k].action = &action;
    jobs[k].index = lo + 1 + k;
    jobs[k].range_part = true;
    jobs[k].in_series = in_series;
    jobs[k].series_ends = series_ends;
    if (threads > 0)
      kept[k] = !pool->try_hand_out(&jobs[k]);
    else
      pool->push_growing(&jobs[k]);
  }
  action.run(lo);  // if it throws, the jobs' destructors wait for them first
  // A piece no worker took runs here after the caller's own, not before the
  // pieces after it are handed out: the others start at once. So does a piece
  // whose worker has not started it yet (a busy machine: the worker waits for a
  // processor), one at a time, so that a worker that starts meanwhile keeps its
  // own. Pieces of a shared supply find nothing left by now: those not started
  // do not run at all.
  for (u64_t k = 0; k < n; k++) {
    const bool here = kept[k] || jobs[k].owner->revoke(&jobs[k]);
    if (!here) continue;
    if (shared) {
      jobs[k].armed = false;
      jobs[k].done.store(true, std::memory_order_relaxed);
      continue;
    }
    jobs[k].armed = true;
    jobs[k].run();
  }
  // The pieces end close together: look for the last of them before sleeping.
  poll_for(
      [&] {
        for (u64_t k = 0; k < n; k++)
          if (!jobs[k].done.load(std::memory_order_acquire)) return false;
        return true;
      },
      RANGE_POLL_NS);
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
