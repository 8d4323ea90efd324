// Description of the machine: kernel, processor name and topology, physical
// memory, the main board and the installed memory modules; the memory warnings
// given before a computation and the processor-group warning of start-up.
#pragma once
#include <string>
#include <vector>
#include "platform/types.h"

namespace kzp {

// Global option (off by default): personally identifiable information such as
// the board's serial number is only read when it is on.
extern bool PII;

namespace Environment {

struct ProcessorInfo {
  std::string name;
  u64_t logical_processors = 0;
  u64_t cores = 0;
  u64_t sockets = 0;
  u64_t numa_nodes = 0;
  u64_t base_frequency = 0;  // Hz
};

struct BoardInfo {
  std::string manufacturer;
  std::string product;
  std::string version;
  std::string serial_number;
};

struct MemoryModule {
  std::string manufacturer;
  std::string part_number;
  u64_t capacity = 0;  // bytes
};

// A failure of the hardware inventory: the failing system code and a message.
struct WMI_Exception {
  s32_t code;
  std::string message;
};

// Where the kernel publishes the firmware's hardware tables.
struct DmiPaths {
  std::string board_folder = "/sys/class/dmi/id";
  std::string entries_folder = "/sys/firmware/dmi/entries";
};

struct SystemInfo {
  std::string os_version;
  u64_t usable_memory = 0;
  ProcessorInfo processor;
  BoardInfo board;
  u64_t installed_memory = 0;
  std::vector<MemoryModule> modules;

  void detect(const DmiPaths& paths = DmiPaths());
};

// Topology and hardware inventory only.
void detect_hardware(SystemInfo& info, const DmiPaths& paths = DmiPaths());

// Where the kernel publishes processors and memory nodes.
struct TopologyPaths {
  std::string cpu_folder = "/sys/devices/system/cpu";
  std::string node_folder = "/sys/devices/system/node";
};
// False when the processor relations cannot be read; name and base frequency
// are filled before that.
bool detect_topology(ProcessorInfo& info, const TopologyPaths& paths = TopologyPaths());

namespace WMI {
// Board texts, then one module per installed memory device. Throws
// WMI_Exception when a table that exists cannot be read.
bool detect(BoardInfo& board, u64_t& installed_memory, std::vector<MemoryModule>& modules,
            const DmiPaths& paths = DmiPaths());
// One raw firmware memory-device record; false when it is not one or holds
// no installed module.
bool parse_memory_device(const std::string& raw, MemoryModule& module);
}  // namespace WMI

// "16G", "1.5 k", "8589934592": a byte count with an optional binary unit.
u64_t parse_bytes(const std::string& text);

// The two physical-memory readings behind the warnings.
struct MemoryStatus {
  u64_t available = 0;  // capped; 0 when unknown
  bool total_known = false;
  u64_t total = 0;
};
MemoryStatus read_memory_status();

void warn_insufficient_memory(int indent, u64_t need);
void warn_insufficient_memory(int indent, u64_t need, const MemoryStatus& status);
void confirm_available_memory(u64_t need);
void confirm_available_memory(u64_t need, u64_t available);

// Linux gives a process one group of all the processors it may use.
void warn_imbalanced_processor_groups();
void warn_imbalanced_processor_groups(const std::vector<u64_t>& group_processor_counts);

// Lines of the validation text; "Unable to Detect" stands for 0.
std::string count_line(s64_t n);
std::string bytes_line(u64_t n);

}  // namespace Environment
}  // namespace kzp
