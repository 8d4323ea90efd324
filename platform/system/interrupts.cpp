#include "platform/system/interrupts.h"
#include <signal.h>
#include <unistd.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include "platform/console/terminal.h"

namespace kzp {

namespace {

// The handler may only use what is safe in a signal handler: fixed slots of
// paths and unlink(), write(), raise().
constexpr int SLOTS = 64;
constexpr size_t PATH_BYTES = 4096;
char slot_paths[SLOTS][PATH_BYTES];
std::atomic<bool> slot_used[SLOTS];
// Registrations take turns; the handler only reads the slots marked used.
std::mutex registration;

void on_signal(int signal_number) {
  for (int i = 0; i < SLOTS; i++) {
    if (slot_used[i].load()) ::unlink(slot_paths[i]);
  }
  Terminal::restore_after_signal();
  if (::isatty(1)) {
    static const char reset[] = "\x1b[0m\n";
    ssize_t ignored = ::write(1, reset, sizeof(reset) - 1);
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void install_interrupt_handlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof(action));
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous;
    // A signal the parent chose to ignore (nohup, a background job) stays ignored.
    if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

RemoveOnInterrupt::RemoveOnInterrupt(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(registration);
  for (const std::string& path : paths) {
    if (path.size() >= PATH_BYTES) continue;
    for (int i = 0; i < SLOTS; i++) {
      if (slot_used[i].load()) continue;
      std::memcpy(slot_paths[i], path.c_str(), path.size() + 1);
      slot_used[i].store(true);
      slots_.push_back(i);
      break;
    }
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  std::lock_guard<std::mutex> lock(registration);
  for (int i : slots_) slot_used[i].store(false);
}

}  // namespace kzp
