// What an interrupt (Ctrl-C, SIGINT) or a termination request (SIGTERM) does
// before the process ends: the terminal gets its normal colours and settings
// back (echo, line input) and the files registered for removal are deleted.
// The signal then ends the process as it would have without the handler.
#pragma once
#include <string>
#include <vector>

namespace kzp {

// Installs the handlers once; later calls do nothing.
void install_interrupt_handlers();

// Files that an interrupted run must not leave behind (a large test file):
// registered for the lifetime of the object.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(const std::vector<std::string>& paths);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

 private:
  std::vector<int> slots_;
};

}  // namespace kzp
