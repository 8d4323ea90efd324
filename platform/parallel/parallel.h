// Tasks and the interface of the interchangeable parallel computing frameworks.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// A unit of parallel work. Range loops and threads call run(index); the two tasks
// of a fork are called through run().
//
// Every framework signals the end of a task with release/acquire ordering, so
// what a task stored with ordinary stores is visible to the thread that waited
// for it. Non-temporal (streaming) stores are not ordered by that: a task that
// writes with them must issue _mm_sfence() before it returns.
class BasicAction {
 public:
  virtual ~BasicAction() = default;
  virtual void run(u64_t index) { run(); }
  virtual void run() {}
};

class BasicParallelizer {
 public:
  // Threads this framework is set to use; 0 when it fixes none.
  u64_t threads = 0;

  virtual ~BasicParallelizer() = default;
  // Runs action.run(i) for every i in [lo, hi); returns when all are done.
  virtual void run_range(BasicAction& action, u64_t lo, u64_t hi);
  // The same for indices that work off one supply of work they share, each
  // until the supply is empty. A framework may run action.run(lo) on the caller
  // and leave out an index that has not started by the time it returns (it
  // would find nothing left) instead of waiting for a thread to start it.
  virtual void run_shared_range(BasicAction& action, u64_t lo, u64_t hi) { run_range(action, lo, hi); }
  // Runs a.run() and b.run(), possibly at the same time; returns when both are done.
  virtual void run_two(BasicAction& a, BasicAction& b) = 0;
  virtual void start() {}
  virtual void rebuild() {}
  virtual std::string key() const = 0;
  virtual std::string name() const = 0;
  virtual std::string summary(u64_t tasks) const;
  virtual void print_summary(u64_t tasks) const;
  virtual int settings_menu() { return 3; }
  virtual void handle_option(int option) {}
  virtual std::string write_config() const { return std::string(); }
  virtual void read_config(const char*& cursor) {}
};

// Splits a range into halves recursively, each split going through run_two.
class RangeTask : public BasicAction {
 public:
  RangeTask(BasicParallelizer& framework, BasicAction& action, u64_t lo, u64_t hi)
      : framework_(framework), action_(action), lo_(lo), hi_(hi) {}
  void run() override { framework_.run_range(action_, lo_, hi_); }

 private:
  BasicParallelizer& framework_;
  BasicAction& action_;
  u64_t lo_, hi_;
};

}  // namespace kzp
