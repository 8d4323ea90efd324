#include "platform/parallel/threads.h"
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {
namespace Threads {
namespace {

std::atomic<bool> exiting{false};
std::atomic<bool> affinity_warned{false};

}  // namespace

void thread_failure(int error_code, const char* title) {
  ThreadException(error_code, title).print();
  exit_with_pause(1);
}

namespace {

pid_t current_tid() { return pid_t(syscall(SYS_gettid)); }

// Offsets to the nice value for the priority numbers -3 .. 3, after the
// thread priorities they stand for (idle, lowest, below normal, normal, above
// normal, highest, time critical).
constexpr int kNiceOffset[7] = {19, 2, 1, 0, -1, -2, -15};

}  // namespace

bool process_exiting() { return exiting.load(std::memory_order_acquire); }

void park() noexcept {
  for (;;) pause();
}

void child_exception_exit(const char* text) noexcept {
  // Only the first failing thread reports and ends the program; two threads
  // running the exit handlers at once would tear down the same objects twice.
  if (exiting.exchange(true, std::memory_order_acq_rel)) park();
  print_error(text ? text : "FATAL ERROR: Unhandled exception in child thread.");
  // The exit handlers run on a thread of our own: a thread of a scheduler's
  // pool (the work-stealing one) must not tear its own scheduler down at exit.
  // It first gives other threads that fail at the same moment the time to finish
  // unwinding (they then park above): a static program's exit handlers remove
  // the unwinding tables, and an exception in flight at that time aborts.
  try {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      exit_with_pause(1);
    }).detach();
  } catch (...) {
    exit_with_pause(1);
  }
  park();
}

void* Thread::entry(void* self) {
  Thread* t = static_cast<Thread*>(self);
  t->tid_.store(current_tid(), std::memory_order_release);
  t->tid_.notify_all();
  run_under_child_rule(*t->action, t->index);
  return nullptr;
}

void Thread::start(int priority, BasicAction& action_, u64_t index_) {
  action = &action_;
  index = index_;
  started = false;
  tid_.store(0, std::memory_order_relaxed);
  int rc = pthread_create(&handle, nullptr, &Thread::entry, this);
  if (rc != 0) thread_failure(rc, "Unable to create thread.");
  started = true;

  if (priority == 0) return;
  if (priority < -3 || priority > 3) {
    print_error("Warning: Ignoring unknown priority number.");
    return;
  }
  // Linux sets priorities per thread through the nice value of its id, which
  // the new thread publishes as its first step.
  pid_t tid;
  while ((tid = tid_.load(std::memory_order_acquire)) == 0) tid_.wait(0, std::memory_order_acquire);
  errno = 0;
  int base = getpriority(PRIO_PROCESS, 0);
  int nice = base + kNiceOffset[priority + 3];
  if (nice > 19) nice = 19;
  if (nice < -20) nice = -20;
  // A thread that has already ended (ESRCH) needs no priority.
  if (setpriority(PRIO_PROCESS, id_t(tid), nice) != 0 && errno != ESRCH)
    print_error("Warning: Unable to set thread priority.");
}

bool Thread::try_start(BasicAction& action_, u64_t index_, upL_t stack_bytes) {
  action = &action_;
  index = index_;
  started = false;
  tid_.store(0, std::memory_order_relaxed);
  pthread_attr_t attributes;
  pthread_attr_t* attr = nullptr;
  if (stack_bytes != 0) {
    if (pthread_attr_init(&attributes) != 0) thread_failure(errno, "Unable to create thread.");
    attr = &attributes;
    upL_t bytes = stack_bytes < (upL_t)PTHREAD_STACK_MIN ? (upL_t)PTHREAD_STACK_MIN : stack_bytes;
    int rc = pthread_attr_setstacksize(attr, bytes);
    if (rc != 0) thread_failure(rc, "Unable to create thread.");
  }
  int rc = pthread_create(&handle, attr, &Thread::entry, this);
  if (attr != nullptr) pthread_attr_destroy(attr);
  if (rc == EAGAIN || rc == ENOMEM) return false;
  if (rc != 0) thread_failure(rc, "Unable to create thread.");
  started = true;
  return true;
}

void Thread::join() {
  if (started) wait();
}

void Thread::wait() {
  if (!started) return;
  int rc = pthread_join(handle, nullptr);
  if (rc != 0) thread_failure(rc, "Wait for thread has failed.");
  started = false;
}

void run_threads(BasicAction& action, u64_t first, u64_t last, int priority) {
  std::vector<std::unique_ptr<Thread>> threads;
  for (u64_t i = first; i < last; i++) {
    threads.push_back(std::make_unique<Thread>());
    threads.back()->start(priority, action, i);
  }
  for (auto& t : threads) t.reset();  // joined in index order
}

void run_threads_with_caller(BasicAction& action, u64_t first, u64_t last, int priority) {
  if (first >= last) return;
  if (first == last - 1) {
    action.run(last - 1);
    return;
  }
  std::vector<std::unique_ptr<Thread>> threads;
  for (u64_t i = first; i < last - 1; i++) {
    threads.push_back(std::make_unique<Thread>());
    threads.back()->start(priority, action, i);
  }
  action.run(last - 1);
  for (auto& t : threads) t.reset();
}

// The single processor group of Linux: the processors the process may use, as
// the main thread's affinity set when the program starts (read once, before
// anything can pin the main thread for a measurement).
namespace {
struct ProcessCpuSet {
  cpu_set_t set;
  bool valid;
  ProcessCpuSet() {
    CPU_ZERO(&set);
    valid = sched_getaffinity(getpid(), sizeof(set), &set) == 0;
  }
};
const ProcessCpuSet process_cpus;
}  // namespace

static bool process_cpu_set(cpu_set_t& set) {
  set = process_cpus.set;
  return process_cpus.valid;
}

u64_t active_groups() { return 1; }

u64_t active_processors() {
  cpu_set_t set;
  if (!process_cpu_set(set)) return 1;
  int n = CPU_COUNT(&set);
  return n < 1 ? 1 : u64_t(n);
}

#if defined(TARNEX_X64)
static u64_t low_mask(const cpu_set_t& set) {
  u64_t mask = 0;
  for (int i = 0; i < 64; i++)
    if (CPU_ISSET(i, &set)) mask |= u64_t(1) << i;
  return mask;
}

void pin_to_group(u64_t index) {
  u64_t group = index % active_groups();
  cpu_set_t want;
  if (!process_cpu_set(want)) return;
  if (int code = pthread_setaffinity_np(pthread_self(), sizeof(want), &want); code != 0) {
    bool expected = false;
    if (affinity_warned.compare_exchange_strong(expected, true)) {
      Console::println("", 'R');
      Console::println("Warning: Unable to set processor group affinity: " + std::to_string(code));
      Console::println("Further instances of this message will be suppressed.");
      Console::set_colour('w');
    }
  }
  cpu_set_t got;
  CPU_ZERO(&got);
  int code = pthread_getaffinity_np(pthread_self(), sizeof(got), &got);
  bool read = code == 0;
  if (!read || !CPU_EQUAL(&got, &want)) {
    bool expected = false;
    if (affinity_warned.compare_exchange_strong(expected, true)) {
      Console::println("", 'R');
      Console::println("Warning: Unable to set processor group affinity: " + std::to_string(code));
      Console::println_labelled_s("Expected Group", s64_t(group));
      Console::println_labelled_s("Expected Mask ", s64_t(low_mask(want)));
      Console::println_labelled_s("Actual Group  ", 0);
      Console::println_labelled_s("Actual Mask   ", read ? s64_t(low_mask(got)) : 0);
      Console::println("Further instances of this message will be suppressed.");
      Console::set_colour('w');
    }
  }
}
#else
// The 32-bit program has no processor groups and does not pin its threads.
void pin_to_group(u64_t) {}
#endif

}  // namespace Threads
}  // namespace kzp
