// The machine's description from /proc and /sys: topology from the kernel's
// processor folders, board and memory modules from the firmware tables.
#include "platform/system/system_info.h"
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include "platform/console/console.h"
#include "platform/system/cpu_features.h"
#include "platform/errors.h"
#include "platform/system/os_info.h"
#include "platform/system/clocks.h"
#include "platform/text.h"

namespace kzp {

// Read by WMI::detect: while false, the board's serial file is never opened and a notice takes its
// place.
bool PII = false;

namespace Environment {

namespace {

// A whole small file; false when it cannot be read.
bool read_file(const std::string& path, std::string& text) {
  // Binary mode keeps firmware records byte for byte, including their embedded zero bytes.
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream buffer;
  buffer << file.rdbuf();
  // Only a read error fails; an empty file gives an empty text and true.
  if (file.bad()) return false;
  text = buffer.str();
  return true;
}

// One line of a sysfs attribute, without its line end.
bool read_attribute(const std::string& path, std::string& value) {
  std::string text;
  if (!read_file(path, text)) return false;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  value = text;
  return true;
}

// A kernel list such as "0-3,8,10-11".
bool parse_cpu_list(const std::string& text, std::vector<u32_t>& cpus) {
  // Each comma-separated piece is a number or "lo-hi". For example, "0-3,8" appends 0, 1, 2, 3 and
  // 8, and empty pieces such as the one in "0,,2" are skipped.
  std::istringstream in(text);
  std::string range;
  while (std::getline(in, range, ',')) {
    if (range.empty()) continue;
    char* end;
    unsigned long lo = std::strtoul(range.c_str(), &end, 10);
    unsigned long hi = lo;
    if (end == range.c_str()) return false;
    if (*end == '-') {
      const char* start = end + 1;
      hi = std::strtoul(start, &end, 10);
      // A reversed range or one more than 65536 wide is refused, which bounds how many entries a
      // single piece can append.
      if (end == start || hi < lo || hi - lo > 65536) return false;
    }
    // A newline after a number is accepted; any other trailing character fails the whole list,
    // though numbers from earlier pieces stay in cpus.
    if (*end != 0 && *end != '\n') return false;
    for (unsigned long c = lo; c <= hi; c++) cpus.push_back((u32_t)c);
  }
  return true;
}

// The 64-bit forms: the 32-bit ones fail with EOVERFLOW on file systems with
// large inode numbers.
bool folder_exists(const std::string& path) {
  struct stat64 s;
  return stat64(path.c_str(), &s) == 0;
}

// Names in a folder; throws the inventory's exception when it exists but
// cannot be listed.
std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  // The errno of the failed open travels in the exception, so detect_hardware's catch covers it.
  if (dir == nullptr) throw WMI_Exception{errno, "Query for object failed."};
  while (struct dirent64* entry = readdir64(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

}  // namespace

// Name and base frequency are set before anything can fail, so they survive a false return.
bool detect_topology(ProcessorInfo& info, const TopologyPaths& paths) {
  info.name = cpu_brand_string();
  info.base_frequency = measure_tsc_frequency();

  std::string online;
  std::vector<u32_t> cpus;
  // Without a readable, nonempty online list the topology counts keep whatever values the caller
  // had.
  if (!read_attribute(paths.cpu_folder + "/online", online) || !parse_cpu_list(online, cpus) || cpus.empty()) {
    return false;
  }

  // A core is the set of logical processors that share it; a package is a socket.
  std::set<std::string> cores;
  std::set<std::string> packages;
  u64_t logical = 0;
  for (u32_t cpu : cpus) {
    std::string topology = paths.cpu_folder + "/cpu" + std::to_string(cpu) + "/topology/";
    std::string siblings, package;
    // core_cpus_list is preferred and thread_siblings_list is the fallback. Identical sibling
    // lists collapse in the set: cpus 0-3 listing "0,2", "1,3", "0,2", "1,3" give 2 cores and 4
    // logical processors.
    if (read_attribute(topology + "core_cpus_list", siblings) ||
        read_attribute(topology + "thread_siblings_list", siblings)) {
      cores.insert(siblings);
      logical++;
    }
    // Sockets are counted as distinct package ids; a processor whose id cannot be read adds none.
    if (read_attribute(topology + "physical_package_id", package)) packages.insert(package);
  }
  info.cores = cores.size();
  info.sockets = packages.size();
  // When no sibling list could be read, the logical count falls back to the processors this
  // process may use.
  info.logical_processors = logical != 0 ? logical : active_processor_count();

  // A kernel without memory nodes runs the whole machine as one.
  u64_t nodes = 0;
  DIR* dir = opendir(paths.node_folder.c_str());
  if (dir != nullptr) {
    while (struct dirent64* entry = readdir64(dir)) {
      std::string name = entry->d_name;
      // Only "node" followed by at least one digit counts, so "node" alone and other entries of
      // the folder are not nodes.
      if (name.size() > 4 && name.compare(0, 4, "node") == 0 &&
          name.find_first_not_of("0123456789", 4) == std::string::npos) {
        nodes++;
      }
    }
    closedir(dir);
  }
  info.numa_nodes = nodes != 0 ? nodes : 1;
  return true;
}

namespace WMI {

// Parses an SMBIOS memory-device structure (type 17): byte 0 is the type and byte 1 the length of
// the formatted area, which must lie within the data.
bool parse_memory_device(const std::string& raw, MemoryModule& module) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  upL_t size = raw.size();
  if (size < 0x10 || p[0] != 17) return false;
  upL_t length = p[1];
  if (length < 0x10 || length > size) return false;
  auto word = [&](upL_t at) { return (u32_t)p[at] | ((u32_t)p[at + 1] << 8); };

  // The size word at 0x0C reads 0 for an empty slot, 0xFFFF for unknown and 0x7FFF for extended;
  // otherwise bit 15 selects KiB over MiB. For example, 0x2000 gives 8192 MiB and 0x8200 gives 512
  // KiB.
  u32_t size_field = word(0x0C);
  if (size_field == 0) return false;  // an empty slot
  u64_t capacity = 0;
  if (size_field == 0x7FFF && length >= 0x20) {
    // The extended size is a 32-bit MiB count at 0x1C with its top bit masked off; 0x00010000
    // gives 64 GiB. It is read only when the formatted area reaches 0x20, and a shorter record
    // keeps capacity 0.
    u64_t mib = (u64_t)word(0x1C) | ((u64_t)word(0x1E) << 16);
    capacity = (mib & 0x7FFFFFFF) << 20;
  } else if (size_field != 0xFFFF) {  // 0xFFFF: size unknown
    // An unknown size (0xFFFF) leaves capacity at 0, but the module is still accepted.
    capacity = (size_field & 0x8000) ? (u64_t)(size_field & 0x7FFF) << 10 : (u64_t)size_field << 20;
  }

  // The strings follow the formatted area, numbered from 1, each ended by 0.
  std::vector<std::string> strings;
  // The string set starts right after the formatted area. The loop stops at a zero byte where a
  // string would begin, which ends the set, or at the end of the data, so a record whose first
  // such byte is zero has no strings.
  upL_t i = length;
  while (i < size && p[i] != 0) {
    upL_t start = i;
    while (i < size && p[i] != 0) i++;
    strings.emplace_back(raw, start, i - start);
    i++;
  }
  auto string_at = [&](upL_t offset, std::string& out) {
    // Offsets outside the formatted area, index 0 and indices past the list all leave the field
    // empty.
    if (offset >= length) return;
    u32_t index = p[offset];
    if (index != 0 && index <= strings.size()) out = strings[index - 1];
  };
  // The module is cleared only once the record is accepted, so a rejected record leaves the
  // caller's module untouched.
  module = MemoryModule();
  string_at(0x17, module.manufacturer);
  string_at(0x1A, module.part_number);
  module.capacity = capacity;
  return true;
}

bool detect(BoardInfo& board, u64_t& installed_memory, std::vector<MemoryModule>& modules, const DmiPaths& paths) {
  // Board: absent tables mean no board object; unreadable texts are skipped.
  if (folder_exists(paths.board_folder)) {
    // The listing is discarded; the call only makes an existing but unlistable folder throw.
    list_folder(paths.board_folder);
    std::string value;
    if (read_attribute(paths.board_folder + "/board_vendor", value)) board.manufacturer = value;
    if (read_attribute(paths.board_folder + "/board_name", value)) board.product = value;
    if (read_attribute(paths.board_folder + "/board_version", value)) board.version = value;
    if (PII) {
      if (read_attribute(paths.board_folder + "/board_serial", value)) board.serial_number = value;
    } else {
      board.serial_number = "Suppressed - Personally identifiable information is opt-in only.";
    }
  }

  // Memory devices are the entries "17-<n>", in the firmware's order.
  if (folder_exists(paths.entries_folder)) {
    // Entries are keyed by their numeric suffix, so "17-10" sorts after "17-2", which plain string
    // order would reverse.
    std::vector<std::pair<u64_t, std::string>> devices;
    for (const std::string& name : list_folder(paths.entries_folder)) {
      if (name.size() > 3 && name.compare(0, 3, "17-") == 0 &&
          name.find_first_not_of("0123456789", 3) == std::string::npos) {
        devices.emplace_back(std::strtoull(name.c_str() + 3, nullptr, 10), name);
      }
    }
    std::sort(devices.begin(), devices.end());
    for (const auto& device : devices) {
      std::string raw;
      MemoryModule module;
      // Unreadable and rejected records are skipped without notice.
      if (!read_file(paths.entries_folder + "/" + device.second + "/raw", raw)) continue;
      if (!parse_memory_device(raw, module)) continue;
      // Capacities add to the caller's running value, which this function never resets.
      installed_memory += module.capacity;
      modules.push_back(module);
    }
  }
  return true;
}

}  // namespace WMI

void detect_hardware(SystemInfo& info, const DmiPaths& paths) {
  detect_topology(info.processor);
  try {
    WMI::detect(info.board, info.installed_memory, info.modules, paths);
  } catch (const WMI_Exception&) {
    // The inventory is optional: what it filled before failing stays.
  }
}

// The order is kernel version, then total physical memory, then topology and inventory; a failing
// inventory still leaves the first two set.
void SystemInfo::detect(const DmiPaths& paths) {
  os_version = get_os_version();
  usable_memory = total_physical_memory();
  detect_hardware(*this, paths);
}

u64_t parse_bytes(const std::string& text) {
  // Sizes too large for 64 bits saturate instead of wrapping into a small,
  // plausible-looking size.
  const u64_t max = ~(u64_t)0;
  const char* p = text.c_str();
  u64_t v = 0;
  bool overflow = false;
  while (*p >= '0' && *p <= '9') {
    u64_t digit = (u64_t)(*p++ - '0');
    // v * 10 + digit exceeds max exactly when v > (max - digit) / 10. Parsing continues after an
    // overflow so that the unit letter is still reached.
    if (v > (max - digit) / 10) overflow = true;
    v = v * 10 + digit;
  }
  double fraction = 0;
  if (*p == '.') {
    p++;
    double scale = 0.1;
    while (*p >= '0' && *p <= '9') {
      fraction += (*p++ - '0') * scale;
      scale *= 0.1;
    }
  }
  while (*p == ' ') p++;
  int shift;
  switch (*p) {
    case 'k':
    case 'K': shift = 10; break;
    case 'm':
    case 'M': shift = 20; break;
    case 'g':
    case 'G': shift = 30; break;
    case 't':
    case 'T': shift = 40; break;
    case 'p':
    case 'P': shift = 50; break;
    case 'e':
    case 'E': shift = 60; break;
    // Without a unit the fraction is dropped: "1.5" gives 1.
    default: return overflow ? max : v;
  }
  // Nonzero high bits would be shifted out. For example, "16E" is 16 << 60 = 2^64, so it
  // saturates.
  if (overflow || (v >> (64 - shift)) != 0) return max;
  u64_t whole = v << shift;
  // The fractional bytes round up: "0.1k" gives ceil(102.4) = 103.
  double part = std::ceil(fraction * std::ldexp(1.0, shift));
  // The first test keeps the conversion of part to an integer within range.
  if (part >= 18446744073709551616.0 || (u64_t)part > max - whole) return max;
  return whole + (u64_t)part;
}

MemoryStatus read_memory_status() {
  MemoryStatus status;
  status.available = available_physical_memory();
  // total_known stays false when MemTotal cannot be read, and the total warning is then skipped.
  status.total_known = read_meminfo("MemTotal", status.total);
  return status;
}

void warn_insufficient_memory(int indent, u64_t need) { warn_insufficient_memory(indent, need, read_memory_status()); }

void warn_insufficient_memory(int indent, u64_t need, const MemoryStatus& status) {
  std::string blanks(indent > 0 ? (upL_t)indent : 0, ' ');
  // A shortfall of total memory takes precedence; the available reading is only compared when the
  // total suffices or is unknown. A zero reading means unknown and never warns.
  if (status.total_known && status.total != 0 && status.total < need) {
    Console::println(blanks + "Warning: There is insufficient physical memory.", 'R');
  } else if (status.available != 0 && status.available < need) {
    Console::println(blanks + "Warning: There is insufficient available physical memory.", 'R');
  }
  // The colour is reset on every call, even when nothing was printed.
  Console::set_colour('w');
}

void confirm_available_memory(u64_t need) {
#if defined(TARNEX_X86)
  // Checked before asking the system: such a request can never be addressed.
  if ((need >> 32) != 0) {
    // On the 32-bit build any need of 2^32 bytes or more ends the program before memory is even
    // read.
    print_error("Fatal Error:\nCannot allocate more memory than what the address space provides.\n");
    exit_with_pause(1);
  }
#endif
  confirm_available_memory(need, available_physical_memory());
}

void confirm_available_memory(u64_t need, u64_t available) {
  if (available > Environment::MEMORY_CAP) available = Environment::MEMORY_CAP;
  // Unknown memory (0) lets the computation go ahead without a warning.
  if (available == 0 || available >= need) return;
  print_error(
      "Warning:\nThere is insufficient available memory to perform this operation.\n\n"
      "Insufficient memory may lead to virtual memory thrashing which can cause severe\n"
      "performance degradation and/or system unresponsiveness.\n");
  // The warning is not fatal: after the user's key the caller continues.
  Console::pause(' ');
  Console::println("\n", ' ');
}

// A single group's count is passed, so on Linux this overload returns without printing.
void warn_imbalanced_processor_groups() { warn_imbalanced_processor_groups({(u64_t)active_processor_count()}); }

void warn_imbalanced_processor_groups(const std::vector<u64_t>& counts) {
  if (counts.size() <= 1) return;
  bool equal = true;
  // Every group is compared with the first; any difference triggers the warning.
  for (u64_t c : counts) equal = equal && c == counts[0];
  if (equal) return;
  Console::println("Warning: Imbalanced processor groups detected.", 'R');
  Console::println("This may lead to suboptimal performance.", ' ');
  for (upL_t g = 0; g < counts.size(); g++) {
    Console::print("    Group ", ' ');
    // Group numbers and counts are right-aligned in two columns.
    Console::print_right_s(2, (s64_t)g, ' ');
    Console::print(":  ", ' ');
    Console::print_right_s(2, (s64_t)counts[g], ' ');
    Console::println(" cores", ' ');
  }
  Console::println("\n", 'w');
  Console::pause(' ');
}

std::string count_line(s64_t n) {
  // Zero means the value is unknown; other values get digit grouping and a CRLF line end.
  if (n == 0) return "Unable to Detect\r\n";
  return to_string_commas_s(n) + "\r\n";
}

std::string bytes_line(u64_t n) {
  // For example, 1536 gives "1,536 (1.50 KiB)" followed by CRLF.
  if (n == 0) return "Unable to Detect\r\n";
  return to_string_commas(n) + " (" + to_string_bytes(n) + ")\r\n";
}

}  // namespace Environment
}  // namespace kzp
