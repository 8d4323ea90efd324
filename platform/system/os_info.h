// Thin operating-system queries: priority, affinity, processor count, physical
// memory, the time-stamp counter, the kernel's name and the program's own
// arguments and paths.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {
namespace Environment {

// A 32-bit program running on a 64-bit kernel. When the kernel cannot be
// asked, prints a notice and answers false.
bool is_64bit_os();

// Lowers the process to below-normal scheduling priority.
bool lower_process_priority();

// Pins the calling thread to one processor; all ones means the highest
// processor the process may use. Failures print and answer false.
bool set_thread_affinity(u64_t index);

// Processors this process may run on (at least 1).
upL_t active_processor_count();

// The largest memory amount the program counts with, 15 * floor((2^(w-1) - 1) / 16)
// for a w-bit address space: every reading of the available memory and every
// memory limit a user enters is lowered to it.
#if defined(TARNEX_X86)
constexpr u64_t MEMORY_CAP = 0x77fffff1u;
#else
constexpr u64_t MEMORY_CAP = 0x77FFFFFFFFFFFFF1ull;
#endif

// Physical memory in bytes, 0 when the system cannot be asked; the available
// memory is lowered to MEMORY_CAP.
u64_t available_physical_memory();
u64_t total_physical_memory();

// A field of /proc/meminfo in bytes ("kB" fields) or as a plain count.
// False when the file or the field cannot be read.
bool read_meminfo(const std::string& key, u64_t& value);
bool parse_meminfo(const std::string& text, const std::string& key, u64_t& value);

// The default huge-page size in bytes ("Hugepagesize"); 0 when the system has none.
u64_t huge_page_size();

u64_t read_tsc();
// Ticks per second of the monotonic counter; 0 when it cannot be read.
u64_t performance_frequency();
// Ticks of the monotonic counter (nanoseconds).
u64_t performance_counter();

// The kernel's name and release, e.g. "Linux 6.1.0".
bool read_kernel_version(std::string& text);
std::string get_os_version();

// True when a memory need of that many bytes fits this build's address space;
// otherwise prints the refusal with that many leading blanks.
bool check_address_space(int indent, u64_t bytes);

// The environment recorded at start-up.
const std::vector<std::string>& arguments();
const std::string& executable_path();
const std::string& executable_folder();
bool console_not_fresh();

}  // namespace Environment
}  // namespace kzp
