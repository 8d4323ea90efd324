/*
 * Default fork-based range splitting and the summary lines shared by frameworks.
 */
#include "platform/parallel/parallel.h"
#include "platform/console/console.h"

namespace kzp {

void BasicParallelizer::run_range(BasicAction& action, u64_t lo, u64_t hi) {
  if (lo >= hi) return;
  // A single index runs on the caller with no fork.
  if (hi - lo == 1) {
    action.run(lo);
    return;
  }
  // For example, [0,5) splits into [0,2) and [2,5), and each half recurses through run_two.
  u64_t mid = lo + (hi - lo) / 2;
  RangeTask t1(*this, action, lo, mid);
  RangeTask t2(*this, action, mid, hi);
  run_two(t1, t2);
}

std::string BasicParallelizer::summary(u64_t tasks) const {
  // A threads value of 0 is shown as "?".
  return name() + "  ->  " + std::to_string(tasks) + " / " + (threads ? std::to_string(threads) : std::string("?"));
}

void BasicParallelizer::print_summary(u64_t tasks) const {
  Console::print(name() + "  ->  ", 'T');
  Console::print(std::to_string(tasks) + " / " + (threads ? std::to_string(threads) : std::string("?")), 'Y');
  Console::set_colour('w');
}

}  // namespace kzp
