// A hint from a computation that runs parallel stages one right after another.
#pragma once
#include <atomic>
#include "platform/types.h"

namespace kzp {

// While a thread holds a StageSeries, the parallel ranges it runs are stages that
// follow one another within microseconds (the passes of a transform product): a
// framework may keep the threads that ran a piece of one stage looking for the
// next stage longer than it would after a lone range, so that the next stage
// starts without waking them. When a series ends, threads kept looking by any
// series look on for as long as after a lone range, counted from the series'
// end (the next series often starts at once), and no longer. Series nest; a
// series held by one thread says nothing of the ranges of other threads.
class StageSeries {
 public:
  StageSeries() { depth_++; }
  ~StageSeries() {
    if (--depth_ == 0) ends_.fetch_add(1, std::memory_order_release);
  }
  StageSeries(const StageSeries&) = delete;
  StageSeries& operator=(const StageSeries&) = delete;

  // Whether the calling thread holds a series.
  static bool active() { return depth_ != 0; }
  // Counts the series that have ended, in any thread: a thread kept looking by a
  // series stops once this changes.
  static u64_t ends() { return ends_.load(std::memory_order_acquire); }

 private:
  static thread_local u32_t depth_;
  static std::atomic<u64_t> ends_;
};

}  // namespace kzp
