// What an interrupt (Ctrl-C, SIGINT) or a termination request (SIGTERM) does
// before the process ends: the terminal gets its normal colours and settings
// back (echo, line input), the files registered for removal are deleted and
// then the registered folders that are empty. The signal then ends the
// process as it would have without the handler.
//
// The removal runs on the main thread: a signal that reaches another thread
// is handed on to it. Whatever the main thread registers before it makes a
// file is therefore gone when the process ends, however the interrupt falls
// between the two; the I/O threads go on with their transfers (into files
// that no longer have a name) until the process ends.
//
// Every other end but SIGKILL removes them as well: a fatal report that ends
// the process through exit() (platform/errors.h) runs the removal first, and
// a signal whose default ends the process (a fault such as SIGSEGV or SIGFPE,
// SIGABRT, SIGQUIT, SIGPIPE) runs it on the thread it reaches before it ends
// the process by its default action.
#pragma once
#include <signal.h>
#include <string>
#include <vector>

namespace kzp {

// Installs the handlers once; later calls do nothing. Called on the main
// thread.
void install_interrupt_handlers();

// Files and folders that an interrupted run must not leave behind (a large
// test file and the folder made for it): registered for the lifetime of the
// object, in the thread that makes them, before they are made.
class RemoveOnInterrupt {
 public:
  RemoveOnInterrupt() = default;
  explicit RemoveOnInterrupt(const std::vector<std::string>& paths);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  void add_file(const std::string& path);
  // A folder that this program made and holds (no other program uses it):
  // removed after the files when it is empty.
  void add_folder(const std::string& path);
  // A folder that this program made but does not hold: another program may
  // take it (the lock of storage/folder_lock.h) and fill it. Removed after
  // the held folders when it is empty and no other holder has it.
  void add_unheld_folder(const std::string& path);

 private:
  std::vector<int> slots_;
};

// The removal an interrupt makes, for an end that is not a signal: the
// registered files, then the registered folders that are empty. Called by
// the fatal reports just before they end the process.
void remove_registered_paths();

// Holds the interrupts back on this thread for its lifetime: a folder made
// and registered within it is either not made or registered when the
// handler runs. Keep it short: an interrupt waits for its end.
class DeferInterrupts {
 public:
  DeferInterrupts();
  ~DeferInterrupts();
  DeferInterrupts(const DeferInterrupts&) = delete;
  DeferInterrupts& operator=(const DeferInterrupts&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace kzp
