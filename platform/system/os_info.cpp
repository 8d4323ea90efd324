// Operating-system queries over Linux: uname, sched_*affinity, /proc/meminfo,
// the monotonic clock and the time-stamp counter.
#include "platform/system/os_info.h"
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <x86intrin.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include "platform/console/console.h"
#include "platform/errors.h"

namespace kzp {
namespace Environment {

bool is_64bit_os() {
#if defined(TARNEX_X64)
  return true;
#else
  struct utsname name;
  if (uname(&name) != 0) {
    std::fputs("Error Detecting Operating System.\n", stdout);
    std::fputs("Defaulting to 32-bit OS.\n\n", stdout);
    std::fflush(stdout);
    return false;
  }
  return std::strcmp(name.machine, "x86_64") == 0;
#endif
}

bool lower_process_priority() {
  // Nice 5 stands for "below normal". Linux applies this to the calling
  // thread; start-up calls it before any other thread exists, and threads
  // inherit it. A process already nicer than that is left alone.
  const int below_normal = 5;
  errno = 0;
  int current = getpriority(PRIO_PROCESS, 0);
  if (current == -1 && errno != 0) return false;
  if (current >= below_normal) return true;
  return setpriority(PRIO_PROCESS, 0, below_normal) == 0;
}

bool set_thread_affinity(u64_t index) {
  if (index == ~(u64_t)0) {
    // The highest processor of the process's mask (that of its main thread).
    cpu_set_t process;
    CPU_ZERO(&process);
    index = 64;  // refused below when the mask is unreadable or empty
    if (sched_getaffinity(getpid(), sizeof(process), &process) == 0) {
      for (int cpu = CPU_SETSIZE - 1; cpu >= 0; cpu--) {
        if (CPU_ISSET(cpu, &process)) {
          index = (u64_t)cpu;
          break;
        }
      }
    }
  }
  if (index < 64) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET((int)index, &one);
    if (sched_setaffinity(0, sizeof(one), &one) == 0) return true;
  }
  print_error("Unable to set thread affinity.\n");
  return false;
}

upL_t active_processor_count() {
  cpu_set_t process;
  CPU_ZERO(&process);
  if (sched_getaffinity(getpid(), sizeof(process), &process) == 0) {
    int count = CPU_COUNT(&process);
    if (count > 0) return (upL_t)count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? (upL_t)online : 1;
}

bool parse_meminfo(const std::string& text, const std::string& key, u64_t& value) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') {
      continue;
    }
    const char* p = line.c_str() + key.size() + 1;
    while (*p == ' ' || *p == '\t') p++;
    if (*p < '0' || *p > '9') return false;
    u64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (u64_t)(*p++ - '0');
    while (*p == ' ') p++;
    if (p[0] == 'k' && p[1] == 'B') v <<= 10;
    value = v;
    return true;
  }
  return false;
}

bool read_meminfo(const std::string& key, u64_t& value) {
  // Not sysinfo(): a 32-bit program under emulation gets sizes wrapped at 4 GiB.
  std::ifstream file("/proc/meminfo");
  if (!file) return false;
  std::stringstream text;
  text << file.rdbuf();
  return parse_meminfo(text.str(), key, value);
}

u64_t huge_page_size() {
  u64_t bytes = 0;
  // A value this large is no page size: treat it as none.
  if (!read_meminfo("Hugepagesize", bytes) || bytes > (u64_t(1) << 50)) return 0;
  return bytes;
}

u64_t available_physical_memory() {
  u64_t bytes;
  if (!read_meminfo("MemAvailable", bytes)) return 0;
  return bytes < MEMORY_CAP ? bytes : MEMORY_CAP;
}

u64_t total_physical_memory() {
  u64_t bytes;
  if (!read_meminfo("MemTotal", bytes)) return 0;
  return bytes;
}

u64_t read_tsc() { return __rdtsc(); }

u64_t performance_frequency() {
  struct timespec resolution;
  if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return 0;
  return 1000000000ull;
}

u64_t performance_counter() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (u64_t)now.tv_sec * 1000000000ull + (u64_t)now.tv_nsec;
}

bool read_kernel_version(std::string& text) {
  struct utsname name;
  if (uname(&name) != 0) return false;
  text = std::string(name.sysname) + " " + name.release;
  return true;
}

std::string get_os_version() {
  std::string text;
  if (!read_kernel_version(text)) return "Unable to Detect";
  return text;
}

bool check_address_space(int indent, u64_t bytes) {
#if defined(TARNEX_X64)
  if ((bytes >> 63) == 0) return true;
  const char* refusal = "Cannot Start: Insufficient Address Space";
#else
  if (bytes <= 0x7fffffffu) return true;
  const char* refusal = "Cannot Start: 64-bit is required to use more than 2GB of memory.";
#endif
  Console::println(std::string(indent > 0 ? (upL_t)indent : 0, ' ') + refusal, 'R');
  Console::set_colour('w');
  return false;
}

const std::vector<std::string>& arguments() { return kzp::program_arguments; }
const std::string& executable_path() { return kzp::module_path; }
const std::string& executable_folder() { return kzp::module_folder; }
bool console_not_fresh() { return kzp::console_not_fresh; }

}  // namespace Environment
}  // namespace kzp
