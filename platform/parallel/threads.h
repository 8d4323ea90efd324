// Threads that the system starts itself, the rule that ends the program when an
// exception escapes any of them, and the pinning of threads to processor groups.
#pragma once
#include <sys/types.h>
#include <pthread.h>
#include <atomic>
#include <exception>
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {
namespace Threads {

// One operating-system thread running action.run(index).
class Thread {
 public:
  pthread_t handle{};
  BasicAction* action = nullptr;
  u64_t index = 0;
  bool started = false;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  // Starts the thread. priority: -3 (idle) .. 3 (time critical); 0 leaves the
  // priority alone. A refused or unknown priority prints a warning and the thread
  // runs at its default priority. Failure to create the thread ends the program.
  void start(int priority, BasicAction& action, u64_t index);
  // Starts the thread at the caller's priority with a stack of stack_bytes (0:
  // the system's default). False, with nothing started, when the system has no
  // room for another thread just now (too many threads, too little address
  // space), so that the caller may wait for one of its own threads to end and
  // try again; any other failure ends the program.
  bool try_start(BasicAction& action, u64_t index, upL_t stack_bytes);
  // Waits for the thread when it was started; nothing otherwise.
  void join();
  // Waits for the thread to end and releases its handle.
  void wait();

 private:
  static void* entry(void* self);
  std::atomic<pid_t> tid_{0};
};

// One thread per index of [first, last), all at the given priority; returns when
// all have ended.
void run_threads(BasicAction& action, u64_t first, u64_t last, int priority);
// The same, but index last - 1 runs on the calling thread.
void run_threads_with_caller(BasicAction& action, u64_t first, u64_t last, int priority);

// Pins the calling thread to processor group (index mod the number of groups),
// all processors of that group. Linux has one group: every processor the
// process may use. Failures print one warning per process and go on.
void pin_to_group(u64_t index);

// Number of processor groups (1 here) and logical processors the process may use
// (at least 1).
u64_t active_groups();
u64_t active_processors();

// The child-thread exception rule: every thread that the system starts runs its
// work through this. A standard exception (library exceptions included) prints
// its what() text, any other exception prints "FATAL ERROR: Unhandled exception
// in child thread."; either way the program ends with exit code 1 after the
// pause. Nothing ever crosses to the thread that waits for the work.
[[noreturn]] void child_exception_exit(const char* text) noexcept;

// True once a child thread has started to end the program. Thread pools that
// are destroyed at exit then leave their threads alone instead of joining them
// (a joined worker may be the exiting thread itself, or wait for it).
bool process_exiting();
// Parks the calling thread for good (the program is ending).
[[noreturn]] void park() noexcept;

template <class Work>
void under_child_rule(Work&& work) noexcept {
  // Once the program is ending, no new work starts: it could throw while the
  // exit handlers tear down what unwinding needs.
  if (process_exiting()) park();
  try {
    work();
  } catch (const std::exception& e) {
    child_exception_exit(e.what());
  } catch (...) {
    child_exception_exit(nullptr);
  }
}
inline void run_under_child_rule(BasicAction& action, u64_t index) noexcept {
  under_child_rule([&] { action.run(index); });
}
inline void run_under_child_rule(BasicAction& action) noexcept {
  under_child_rule([&] { action.run(); });
}

// Thread failures ("Unable to create thread." and the like): the report is
// printed with the error code and the program ends with exit code 1.
[[noreturn]] void thread_failure(int error_code, const char* title);

}  // namespace Threads
}  // namespace kzp
