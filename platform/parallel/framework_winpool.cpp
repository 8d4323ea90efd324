// "winpool": a process-wide pool of workers that run submitted work items. A
// thread that waits for an item first takes it back if no worker has started it,
// and otherwise helps run other queued items until it is done, so nested waits
// cannot deadlock the pool however deep the tasks fork.
#include <deque>
#include <vector>
#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"

namespace kzp {
namespace {

class WorkPool {
 public:
  struct Work {
    BasicAction* action;
    enum State { QUEUED, RUNNING, DONE } state = QUEUED;  // guarded by the pool's mutex
  };

  explicit WorkPool(u64_t workers) {
    threads_.reserve(workers);
    for (u64_t i = 0; i < workers; i++) {
      try {
        threads_.emplace_back([this] { worker_loop(); });
      } catch (const std::system_error& e) {
        Threads::thread_failure(e.code().value(), "Unable to create thread.");
      }
    }
  }

  // When a child thread is ending the program, a worker may be that thread, and
  // other threads may still wait on the pool: the threads are left alone and the
  // pool is never destroyed.
  void abandon() {
    for (auto& t : threads_) t.detach();
  }

  ~WorkPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    available_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void submit(Work& work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(&work);
    }
    available_.notify_one();
  }

  void wait(Work& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (work.state == Work::DONE) return;
      Work* next = nullptr;
      if (work.state == Work::QUEUED) {
        // Not started yet: run it here.
        for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
          if (*it == &work) {
            queue_.erase(std::next(it).base());
            break;
          }
        }
        next = &work;
      } else if (!queue_.empty()) {
        next = queue_.back();
        queue_.pop_back();
      }
      if (next) {
        next->state = Work::RUNNING;
        lock.unlock();
        execute(*next);
        lock.lock();
        continue;
      }
      waiters_++;
      changed_.wait(lock);
      waiters_--;
    }
  }

 private:
  void execute(Work& work) {
    Threads::run_under_child_rule(*work.action);
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work.state = Work::DONE;
      wake = waiters_ > 0;
    }
    if (wake) changed_.notify_all();
  }

  void worker_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (queue_.empty() && !stop_) available_.wait(lock);
      if (queue_.empty()) return;
      Work* work = queue_.front();
      queue_.pop_front();
      work->state = Work::RUNNING;
      lock.unlock();
      execute(*work);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;  // work was queued
  std::condition_variable changed_;    // a work item finished
  std::deque<Work*> queue_;
  u64_t waiters_ = 0;  // threads asleep on changed_
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// The shared pool, started on first use and shut down at exit.
struct SharedPool {
  WorkPool* pool = new WorkPool(Threads::active_processors());
  ~SharedPool() {
    if (Threads::process_exiting())
      pool->abandon();
    else
      delete pool;
  }
};

WorkPool& work_pool() {
  static SharedPool shared;
  return *shared.pool;
}

}  // namespace

void WinPoolParallelizer::run_two(BasicAction& a, BasicAction& b) {
  WorkPool& pool = work_pool();
  WorkPool::Work work{&a};
  pool.submit(work);
  try {
    b.run();
  } catch (...) {
    pool.wait(work);
    throw;
  }
  pool.wait(work);
}

}  // namespace kzp
