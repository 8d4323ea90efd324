// The two rights that change what the program can do: locking memory in large
// pages, and preallocating swap files without zero-filling them. Each is asked
// for once per process; the answer is remembered.
#pragma once
#include "platform/types.h"

namespace kzp {
namespace Environment {

enum class Privilege {
  LockMemory,    // huge pages that can be locked in memory
  ManageVolume,  // extending swap files without writing zeros
};

// Asks the system now (no memory of earlier answers).
bool acquire_privilege(Privilege privilege);

// The remembered answers, computed on first use by any thread.
bool has_lock_memory_privilege();
bool has_manage_volume_privilege();

// Prints why large pages are unavailable (every time) and answers false when
// the right is missing.
bool acquire_lock_memory_privilege();

// Swap mode without the preallocation right: a warning, or a refusal that
// ends the program.
void warn_swap_privileges(int indent);
bool require_swap_privileges();

namespace PrivilegeTesting {
using Probe = bool (*)(Privilege);
// Replaces what answers the requests (nullptr: the system) and forgets the
// remembered answers, so that a test can see the first request again.
void set_probe(Probe probe);
}  // namespace PrivilegeTesting

}  // namespace Environment
}  // namespace kzp
