/*
 * Sums one formula term across worker threads. run starts one worker per thread and joins them.
 * Each worker takes a chunk under the lock, sums it with the kernel outside the lock, then adds
 * the partial into sum and redraws the status line under the lock. Chunks shrink with the
 * remaining range and stop when take_chunk returns an empty range.
 */
#include "digits/bbp/bbp_work_queue.h"
#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"

namespace kzp {

// The 0-to-1 thread rule is applied twice, so max_chunk uses the effective thread count. sum
// starts as kernel.W zero words.
BBPWorkQueue::BBPWorkQueue(const BBPKernel& kernel_, const BBPTerm& term, s64_t start_, s64_t end_, u64_t threads_,
                           s64_t max_per_thread, s64_t min_chunk_)
    : kernel(kernel_),
      mul((u64_t)term.mul),
      add((u64_t)term.add),
      step(term.step),
      base(term.base),
      positive(term.positive),
      start(start_),
      end(end_),
      size(end_ - start_),
      threads(threads_ == 0 ? 1 : threads_),
      min_chunk(min_chunk_),
      max_chunk(max_per_thread * (s64_t)(threads_ == 0 ? 1 : threads_)),
      next(start_),
      sum(kernel_.W) {}

s64_t BBPWorkQueue::chunk_size() const {
  const s64_t rest = end - next;
  if (rest <= 0) return 0;
  if (rest < min_chunk) return rest;
  // For example, 1,000,000 terms left on 4 threads give 125,000. n is 0 only when rest <
  // 2*threads, which happens only if min_chunk is that small.
  s64_t n = rest / (2 * (s64_t)threads);
  if (n > max_chunk) n = max_chunk;
  return n == 0 ? 1 : n;
}

s64_t BBPWorkQueue::take_chunk(s64_t& first, s64_t& last) {
  const s64_t n = chunk_size();
  first = next;
  // Once the range is used up, n is 0 and first == last, which ends the worker's loop.
  last = next + n;
  next = last;
  return n;
}

void BBPWorkQueue::worker(u64_t index, StatusLine& line) {
  Threads::pin_to_group(index);
  s64_t first, last;
  {
    std::lock_guard<std::mutex> hold(lock);
    take_chunk(first, last);
  }
  while (last > first) {
    // The kernel call holds no lock, so workers sum their chunks in parallel.
    FixedPointWords partial = kernel.sum(mul, add, step, base, first, last);
    std::lock_guard<std::mutex> hold(lock);
    sum.add(partial);
    done += last - first;
    char percent[64];
    // The percentage is of the whole term range.
    std::snprintf(percent, sizeof percent, "%f %%", (double)done * 100.0 / (double)size);
    {
      StatusScope scope(&line);
      scope.push(percent, 'G', 1);
    }
    take_chunk(first, last);
  }
}

namespace {

class WorkerAction : public BasicAction {
 public:
  WorkerAction(BBPWorkQueue& queue, StatusLine& line) : queue_(queue), line_(line) {}
  void run(u64_t index) override { queue_.worker(index, line_); }
  void run() override { run(0); }

 private:
  BBPWorkQueue& queue_;
  StatusLine& line_;
};

}  // namespace

FixedPointWords BBPWorkQueue::run(StatusLine& line) {
  WorkerAction action(*this, line);
  std::deque<std::unique_ptr<Threads::Thread>> running;
  for (u64_t i = 0; i < threads; i++) {
    auto thread = std::make_unique<Threads::Thread>();
    // Destroying the oldest thread object joins it. Waiting for it frees room, and with nothing
    // left to wait for, the failure is reported.
    while (!thread->try_start(action, i, WORKER_STACK_BYTES)) {
      // No room for another thread now: make some by waiting for the oldest.
      if (running.empty()) Threads::thread_failure(EAGAIN, "Unable to create thread.");
      running.pop_front();
    }
    running.push_back(std::move(thread));
  }
  running.clear();  // joined in order
  std::lock_guard<std::mutex> hold(lock);
  return sum;
}

}  // namespace kzp
