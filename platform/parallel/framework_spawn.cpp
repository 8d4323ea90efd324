#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"

namespace kzp {

void SpawnParallelizer::run_two(BasicAction& a, BasicAction& b) {
  Threads::Thread thread;
  thread.start(0, a, 0);
  b.run();  // if b throws, the thread is joined by its destructor before the exception leaves
  thread.join();
}

}  // namespace kzp
