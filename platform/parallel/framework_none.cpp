/*
 * Runs each index of a range, then both sides of a fork, in order on the calling thread.
 */
#include "platform/parallel/frameworks.h"

namespace kzp {

void NoParallelizer::run_range(BasicAction& action, u64_t lo, u64_t hi) {
  for (u64_t i = lo; i < hi; i++) action.run(i);
}

void NoParallelizer::run_two(BasicAction& a, BasicAction& b) {
  a.run();
  b.run();
}

}  // namespace kzp
