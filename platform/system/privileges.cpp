// Process rights on Linux. Locking memory in huge pages needs CAP_IPC_LOCK (or
// an unlimited RLIMIT_MEMLOCK) and huge pages that are free or that the kernel
// may add; preallocating files with fallocate needs no right at all.
#include "platform/system/privileges.h"
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/system/os_info.h"

namespace kzp {
namespace Environment {

namespace {

// Reads the calling process's capability sets through the raw capget call, using the version-3
// header with pid 0 for the caller itself. A failed call counts as not having the capability.
bool has_ipc_lock_capability() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Version 3 splits each set into 32-bit words, so the bit sits in word CAP_IPC_LOCK / 32 at
  // position CAP_IPC_LOCK % 32. Only the effective set is tested; the permitted set is ignored.
  return (data[CAP_IPC_LOCK / 32].effective >> (CAP_IPC_LOCK % 32)) & 1;
}

bool memlock_unlimited() {
  struct rlimit limit;
  // Only the soft limit counts: a hard limit of infinity with a finite soft limit answers false.
  return getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

// The kernel may add huge pages to the pool on demand.
bool pool_can_grow() {
  std::ifstream file("/proc/sys/vm/nr_overcommit_hugepages");
  u64_t pages = 0;
  // A missing file or a value that is not a number leaves the stream failed, which answers false
  // just like a count of zero.
  return file >> pages && pages != 0;
}

// One lazily filled answer per right: an empty optional means the system has not been asked yet,
// and the mutex makes concurrent first callers wait for a single answer.
struct RememberedRight {
  std::mutex lock;
  std::optional<bool> granted;
};

std::mutex probe_lock;
PrivilegeTesting::Probe probe = nullptr;
RememberedRight lock_memory;
RememberedRight manage_volume;

bool remembered(RememberedRight& right, Privilege privilege) {
  std::lock_guard<std::mutex> guard(right.lock);
  // The lock is held across acquire_privilege, so two threads asking for the first time cause only
  // one system request.
  if (!right.granted) right.granted = acquire_privilege(privilege);
  return *right.granted;
}

// Why the last system request for locked huge pages was refused.
std::atomic<bool> lock_refused_for_pages{false};

const char* const preallocation_hint = "Please run tarnex with the right to preallocate files (fallocate).";

}  // namespace

// The probe is copied under its lock and called outside it, so a slow probe does not hold up
// set_probe.
bool acquire_privilege(Privilege privilege) {
  PrivilegeTesting::Probe current;
  {
    std::lock_guard<std::mutex> guard(probe_lock);
    current = probe;
  }
  if (current != nullptr) {
    // A probe's refusal is never blamed on missing huge pages, so the cause flag is cleared before
    // its answer.
    lock_refused_for_pages = false;
    return current(privilege);
  }
  switch (privilege) {
    case Privilege::LockMemory: {
      u64_t free_huge_pages = 0;
      bool can_lock = has_ipc_lock_capability() || memlock_unlimited();
      bool pages = (read_meminfo("HugePages_Free", free_huge_pages) && free_huge_pages != 0) || pool_can_grow();
      // True only when the right is held but no pages are available. A refusal for both reasons
      // reports the missing right.
      lock_refused_for_pages = can_lock && !pages;
      return can_lock && pages;
    }
    case Privilege::ManageVolume: return true;
  }
  return false;
}

bool has_lock_memory_privilege() { return remembered(lock_memory, Privilege::LockMemory); }
bool has_manage_volume_privilege() { return remembered(manage_volume, Privilege::ManageVolume); }

bool acquire_lock_memory_privilege() {
  if (has_lock_memory_privilege()) return true;
  // The message follows the flag left by the most recent system request; with the remembered
  // answer that request is usually the first one made.
  const char* cause = lock_refused_for_pages
                          ? "No huge pages are free or can be added (vm.nr_hugepages, vm.nr_overcommit_hugepages).\n"
                          : "Unable to acquire the permission, \"CAP_IPC_LOCK\".\n";
  print_error(std::string(cause) + "Large pages and page locking will not be possible.\n");
  return false;
}

void warn_swap_privileges(int indent) {
  if (has_manage_volume_privilege()) return;
  // A negative indent counts as zero blanks.
  std::string blanks(indent > 0 ? (upL_t)indent : 0, ' ');
  Console::println(blanks + "Warning: Swap mode requires administrator privileges to be efficient.", 'R');
  Console::println(blanks + preallocation_hint, ' ');
  Console::set_colour('w');
}

bool require_swap_privileges() {
  if (has_manage_volume_privilege()) return true;
  Console::println("Cannot Start: Swap mode requires administrator privileges.", 'R');
  Console::println(preallocation_hint, ' ');
  Console::newline();
  exit_with_pause(1);
}

namespace PrivilegeTesting {
void set_probe(Probe replacement) {
  {
    std::lock_guard<std::mutex> guard(probe_lock);
    probe = replacement;
  }
  // Each remembered answer is reset under its own lock after the probe changes, so the next has_…
  // call asks the new probe.
  for (RememberedRight* right : {&lock_memory, &manage_volume}) {
    std::lock_guard<std::mutex> guard(right->lock);
    right->granted.reset();
  }
}
}  // namespace PrivilegeTesting

}  // namespace Environment
}  // namespace kzp
