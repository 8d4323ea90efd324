/*
 * Tests the system-information layer in two ways: against what the running Linux machine reports,
 * and against fixture trees built in scratch folders. Small helpers read files, run shell
 * commands, capture stdout and build raw firmware memory-device records byte by byte. Parsing and
 * formatting tests check worked values. Detection tests either compare with /proc and sysconf or
 * point the detectors at fake kernel and firmware folders through path structs. The process-wide
 * PII flag is set back to false after the test that changes it.
 */
#include "platform/system/system_info.h"
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include "platform/console/console.h"
#include "platform/system/cpu_features.h"
#include "platform/system/os_info.h"
#include "platform/system/clocks.h"

using namespace kzp;
using namespace kzp::Environment;

namespace {

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream s;
  s << file.rdbuf();
  return s.str();
}

// Writes the string as it is, embedded NUL bytes included, which the raw firmware records rely on.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// A scratch folder for fixture trees, removed at the end of the test.
class ScratchFolder {
 public:
  // mkdtemp replaces the XXXXXX suffix in the buffer with a unique name and creates the folder, so
  // each test gets its own tree.
  ScratchFolder() {
    char name[] = "/tmp/tarnex_sysinfo_XXXXXX";
    path = mkdtemp(name);
  }
  // Removes the whole tree, including every fixture file written under it.
  ~ScratchFolder() { std::filesystem::remove_all(path); }
  // Creates each path component in turn under the scratch root and returns the full path. mkdir
  // failing on components that already exist is ignored, so make("cpu/cpu0/topology") works after
  // make("cpu").
  std::string make(const std::string& relative) {
    std::string full = path;
    std::istringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
      full += "/" + part;
      mkdir(full.c_str(), 0755);
    }
    return full;
  }
  std::string path;
};

// A /proc/meminfo field in bytes, read here independently.
u64_t meminfo_bytes(const char* key) {
  // Splits each line into name, number and unit, and scales kB values to bytes. It returns 0 when
  // the key is absent, which the caller's ASSERT_GT turns into a failure.
  std::istringstream in(read_text("/proc/meminfo"));
  std::string name;
  u64_t value;
  std::string unit;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    fields >> name >> value >> unit;
    // The colon is part of the compared name, so MemTotal cannot match a MemTotalX line.
    if (name == std::string(key) + ":") return unit == "kB" ? value * 1024 : value;
  }
  return 0;
}

// Runs the command through popen and collects all of its output; if the pipe cannot be opened, an
// empty string comes back.
std::string run_shell(const char* command) {
  std::string out;
  if (FILE* p = popen(command, "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), p)) out += buffer;
    pclose(p);
  }
  return out;
}

// Runs f while googletest redirects the process's stdout descriptor, and returns everything
// written, including output from threads that f starts.
template <typename F>
std::string captured(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// A firmware memory-device record: the formatted area and its strings.
std::string memory_device(u32_t size_field, u32_t extended_mib, const char* maker, const char* part) {
  // Builds a 0x22-byte formatted area. Byte 0 is the record type 17 and byte 1 is its length. The
  // size field sits little-endian at 0x0C-0x0D and the extended size little-endian at 0x1C-0x1F.
  std::string r(0x22, '\0');
  r[0] = 17;
  r[1] = 0x22;
  r[0x0C] = (char)(size_field & 0xFF);
  r[0x0D] = (char)(size_field >> 8);
  r[0x17] = 1;  // manufacturer: string 1
  r[0x18] = 3;  // serial: string 3 (not read)
  r[0x1A] = 2;  // part number: string 2
  for (int i = 0; i < 4; i++) r[0x1C + i] = (char)(extended_mib >> (8 * i));
  // The string set follows the formatted area. Each string ends in NUL, so indexes 1, 2 and 3 pick
  // maker, part and serial.
  r += maker;
  r += '\0';
  r += part;
  r += '\0';
  r += "SERIAL";
  r += '\0';
  // The extra NUL ends the string set; for the empty slot, maker and part are empty strings and
  // only their NULs remain.
  r += '\0';
  return r;
}

}  // namespace

// parse_bytes reads a decimal number with an optional binary unit K, M, G, T, P or E in either
// case. A fraction only counts with a unit and is rounded up, so 15.5E is 15.5 × 2^60 =
// 17870283321406128128, still in range. An unknown suffix is ignored, text without digits gives 0,
// and results past 2^64 - 1 saturate.
TEST(SystemInfo, ParseBytes) {
  const std::pair<const char*, u64_t> cases[] = {
      {"8589934592", 8589934592ull},
      {"16G", 17179869184ull},
      {"16g", 17179869184ull},
      {"1.5 k", 1536},
      {"0.1K", 103},  // ceil(102.4)
      {"12.7", 12},   // no unit: the fraction is dropped
      {"2M", 2097152},
      {"1T", 1ull << 40},
      {"3p", 3ull << 50},
      {"15E", 15ull << 60},
      {"7x", 7},
      {"", 0},
      {"abc", 0},
      // Too large for 64 bits: saturated, never wrapped to a small size.
      {"16E", ~0ull},
      {"99999999999999999999", ~0ull},
      {"18446744073709551616", ~0ull},
      {"17179869184G", ~0ull},
      {"15.5E", 17870283321406128128ull},
      {"18446744073709551615", ~0ull},
  };
  // The quoted input is printed with any failure, so an empty-string case can still be told apart.
  for (const auto& c : cases) EXPECT_EQ(parse_bytes(c.first), c.second) << '"' << c.first << '"';
}

// Both line builders end in CRLF and print Unable to Detect for zero; negative counts keep their
// sign and grouping.
TEST(SystemInfo, CountAndBytesLines) {
  EXPECT_EQ(count_line(0), "Unable to Detect\r\n");
  EXPECT_EQ(count_line(8), "8\r\n");
  EXPECT_EQ(count_line(1234567), "1,234,567\r\n");
  EXPECT_EQ(count_line(-1536), "-1,536\r\n");
  EXPECT_EQ(bytes_line(0), "Unable to Detect\r\n");
  // From 1000 bytes on, the unit part has four characters: 102399 / 1024 = 99.999 rounds to 100
  // and gets a leading space to keep the width.
  const std::pair<u64_t, const char*> cases[] = {
      {999, "999 (999 bytes)\r\n"},
      {1000, "1,000 (0.98 KiB)\r\n"},
      {1024, "1,024 (1.00 KiB)\r\n"},
      {10239, "10,239 (10.0 KiB)\r\n"},
      {102399, "102,399 ( 100 KiB)\r\n"},
      {1023999, "1,023,999 (0.98 MiB)\r\n"},
      {1048576, "1,048,576 (1.00 MiB)\r\n"},
      {1073741824, "1,073,741,824 (1.00 GiB)\r\n"},
      {25769803776ull, "25,769,803,776 (24.0 GiB)\r\n"},
      {~0ull, "18,446,744,073,709,551,615 (16.0 EiB)\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes_line(c.first), c.second) << c.first;
}

// Compares the library's totals with /proc/meminfo read by the helper above. Available memory
// changes while the test runs, so it only has to be positive and no larger than the total.
TEST(SystemInfo, MemoryMatchesProcMeminfo) {
  u64_t total = meminfo_bytes("MemTotal");
  ASSERT_GT(total, 0u);
  EXPECT_EQ(total_physical_memory(), total);
  u64_t available = available_physical_memory();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);

  SystemInfo info;
  info.detect();
  EXPECT_EQ(info.usable_memory, total);
  // The OS version is Linux plus the kernel release; strtok cuts the file's trailing newline in
  // place on the temporary string.
  EXPECT_EQ(info.os_version, "Linux " + std::string(strtok(&read_text("/proc/sys/kernel/osrelease")[0], "\n")));

  u64_t value = 0;
  // The sample has a key that prefixes another (MemTotal and MemTotalX), a line with no unit, and
  // a non-numeric value.
  const std::string text = "MemTotal:       24682156 kB\nMemTotalX:  5 kB\nHugePages_Free:        3\nBad:  x kB\n";
  EXPECT_TRUE(parse_meminfo(text, "MemTotal", value));
  EXPECT_EQ(value, 24682156ull * 1024);
  // Values without kB are taken as plain counts, so HugePages_Free is 3, not 3072.
  EXPECT_TRUE(parse_meminfo(text, "HugePages_Free", value));
  EXPECT_EQ(value, 3u);
  // An absent key, an unparseable value and a key that only prefixes a line's name all return
  // false.
  EXPECT_FALSE(parse_meminfo(text, "MemAvailable", value));
  EXPECT_FALSE(parse_meminfo(text, "Bad", value));
  EXPECT_FALSE(parse_meminfo(text, "MemTot", value));
}

TEST(SystemInfo, ProcessorCountsMatchTheSystem) {
  EXPECT_EQ(active_processor_count(), (upL_t)std::stoul(run_shell("nproc")));

  ProcessorInfo p;
  // The default overload reads the real kernel folders and must succeed on the test machine.
  ASSERT_TRUE(detect_topology(p));
  EXPECT_EQ(p.logical_processors, (u64_t)sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_GE(p.cores, 1u);
  EXPECT_LE(p.cores, p.logical_processors);
  EXPECT_GE(p.numa_nodes, 1u);
  EXPECT_GT(p.base_frequency, 100000000u);  // any x86 of this century
  EXPECT_LT(p.base_frequency, 20000000000ull);
  // A separate measurement must give exactly the same number, which holds only if the frequency is
  // measured once and reused.
  EXPECT_EQ(p.base_frequency, measure_tsc_frequency());  // cached

  // Packages and cores as /proc/cpuinfo numbers them (absent on some kernels).
  std::set<std::string> sockets;
  // Cores are keyed by package and core id together, since core ids repeat in each package.
  std::set<std::pair<std::string, std::string>> cores;
  std::istringstream in(read_text("/proc/cpuinfo"));
  std::string line, physical;
  while (std::getline(in, line)) {
    // Takes everything after the first colon, leading whitespace included. A line without a colon
    // gives npos + 1 = 0 and so the whole line. The spacing is the same on every line, so distinct
    // counts are unaffected.
    std::string value = line.substr(line.find(':') + 1);
    if (line.compare(0, 11, "physical id") == 0) {
      physical = value;
      sockets.insert(value);
    }
    // Each core id line follows its processor's physical id line, so physical holds the current
    // processor's package.
    if (line.compare(0, 7, "core id") == 0) cores.insert({physical, value});
  }
  // Checked only on 64-bit builds and only when the kernel lists physical ids.
  if (sizeof(void*) == 8 && !sockets.empty()) {
    EXPECT_EQ(p.sockets, sockets.size());
    EXPECT_EQ(p.cores, cores.size());
  }
}

TEST(SystemInfo, TopologyFromKernelFolders) {
  ScratchFolder tmp;
  // TopologyPaths points detection at a cpu folder and a node folder instead of the kernel's.
  TopologyPaths paths{tmp.make("cpu"), tmp.make("node")};
  // Two packages of two cores with two threads each; cpu 5 is offline.
  write_text(paths.cpu_folder + "/online", "0-4,6-8\n");
  // The online cpus are 0-4 and 6-8, eight in all. Their distinct sibling lists are 0,4 1,5 2,6
  // 3,7 and 8, which gives 5 cores.
  const char* siblings[] = {"0,4", "1,5", "2,6", "3,7", "0,4", "1,5", "2,6", "3,7", "8"};
  for (int c = 0; c <= 8; c++) {
    std::string t = tmp.make("cpu/cpu" + std::to_string(c) + "/topology");
    write_text(t + "/core_cpus_list", std::string(siblings[c]) + "\n");
    // c % 4 < 2 puts cpus 0, 1, 4, 5 and 8 in package 0 and the rest in package 1. Cpu 5 is
    // offline and adds nothing.
    write_text(t + "/physical_package_id", (c % 4 < 2 ? "0\n" : "1\n"));
  }
  // The expected count of 3 means nodeX is skipped, while node2 counts even though it is a plain
  // file.
  tmp.make("node/node0");
  tmp.make("node/node1");
  tmp.make("node/nodeX");
  write_text(paths.node_folder + "/node2", "");  // counted: the kernel's entries are links

  ProcessorInfo p;
  // The expected name is the processor's brand string, whatever the folders hold.
  ASSERT_TRUE(detect_topology(p, paths));
  EXPECT_EQ(p.logical_processors, 8u);
  EXPECT_EQ(p.cores, 5u);
  EXPECT_EQ(p.sockets, 2u);
  EXPECT_EQ(p.numa_nodes, 3u);
  EXPECT_EQ(p.name, cpu_brand_string());

  // Unreadable relations: the counts stay 0, name and clock are filled.
  ProcessorInfo q;
  EXPECT_FALSE(detect_topology(q, TopologyPaths{tmp.path + "/missing", tmp.path + "/missing"}));
  EXPECT_EQ(q.logical_processors + q.cores + q.sockets + q.numa_nodes, 0u);
  EXPECT_EQ(q.name, cpu_brand_string());
  // The clock is measured from the processor, not read from the folders, so it is set even when
  // detection fails.
  EXPECT_GT(q.base_frequency, 0u);
  // An online list that cannot be parsed also fails detection, although the per-cpu files are
  // still present.
  write_text(paths.cpu_folder + "/online", "garbage\n");
  EXPECT_FALSE(detect_topology(q, paths));
}

TEST(SystemInfo, MemoryDeviceRecords) {
  struct Case {
    u32_t size;
    u32_t extended;
    bool installed;
    u64_t capacity;
  };
  // The size rules, per these cases: a plain value is in MiB. Bit 15 set means the low bits are
  // KiB, and 0x7FFF defers to the 32-bit extended size in MiB. 0xFFFF is an unknown size that
  // still counts as installed with capacity 0, and 0 is an empty slot.
  const Case cases[] = {
      {8192, 0, true, 8ull << 30},            // MiB
      {0x8000 | 512, 0, true, 512ull << 10},  // KiB
      {0x7FFF, 65536, true, 64ull << 30},     // extended size
      {0xFFFF, 0, true, 0},                   // unknown size
      {0, 0, false, 0},                       // empty slot
  };
  for (const Case& c : cases) {
    MemoryModule m;
    // Returns whether a module is installed; the fields of m are only checked for installed ones.
    EXPECT_EQ(WMI::parse_memory_device(memory_device(c.size, c.extended, "Samsung", "M393A2K43BB1"), m), c.installed)
        << c.size;
    if (!c.installed) continue;
    EXPECT_EQ(m.capacity, c.capacity) << c.size;
    EXPECT_EQ(m.manufacturer, "Samsung");
    EXPECT_EQ(m.part_number, "M393A2K43BB1");
  }
  MemoryModule m;
  std::string record = memory_device(8192, 0, "A", "B");
  // Cut at 0x0F bytes, short of the full formatted area, the record is rejected even though the
  // size field lies within it.
  EXPECT_FALSE(WMI::parse_memory_device(record.substr(0, 0x0F), m));  // truncated
  // Byte 0 is the record type; any type other than 17 is rejected.
  record[0] = 16;
  EXPECT_FALSE(WMI::parse_memory_device(record, m));  // another table
  // Strings cut off by the end of the data leave the texts empty.
  record = memory_device(8192, 0, "A", "B").substr(0, 0x22);
  ASSERT_TRUE(WMI::parse_memory_device(record, m));
  EXPECT_EQ(m.manufacturer, "");
  EXPECT_EQ(m.capacity, 8ull << 30);
}

TEST(SystemInfo, BoardAndModulesFromFirmwareTables) {
  ScratchFolder tmp;
  // DmiPaths names a board folder with one file per field and a folder of raw firmware entries
  // named type-instance.
  DmiPaths paths{tmp.make("id"), tmp.make("entries")};
  write_text(paths.board_folder + "/board_vendor", "ASUSTeK COMPUTER INC.\n");
  write_text(paths.board_folder + "/board_name", "PRIME X670-P\n");
  write_text(paths.board_folder + "/board_version", "Rev 1.xx\n");
  write_text(paths.board_folder + "/board_serial", "230912345678\n");
  // Numeric order: 17-2 before 17-10; 17-1 is an empty slot.
  write_text(tmp.make("entries/17-0") + "/raw", memory_device(16384, 0, "Kingston", "KF560C36-16"));
  write_text(tmp.make("entries/17-1") + "/raw", memory_device(0, 0, "", ""));
  write_text(tmp.make("entries/17-10") + "/raw", memory_device(0x7FFF, 32768, "Micron", "MTC20C2085S1"));
  write_text(tmp.make("entries/17-2") + "/raw", memory_device(8192, 0, "Samsung", "M471A1K43DB1"));
  // A type 16 entry must be ignored by the memory listing.
  write_text(tmp.make("entries/16-0") + "/raw", memory_device(8192, 0, "Other", "Table"));

  // Runs once with PII off and once on; only the serial differs.
  for (bool pii : {false, true}) {
    // PII is process-wide, hence the reset to false after the loop.
    PII = pii;
    BoardInfo board;
    u64_t installed = 0;
    std::vector<MemoryModule> modules;
    EXPECT_TRUE(WMI::detect(board, installed, modules, paths));
    EXPECT_EQ(board.manufacturer, "ASUSTeK COMPUTER INC.");
    EXPECT_EQ(board.product, "PRIME X670-P");
    EXPECT_EQ(board.version, "Rev 1.xx");
    EXPECT_EQ(board.serial_number,
              pii ? "230912345678" : "Suppressed - Personally identifiable information is opt-in only.");
    // Installed memory is 16 GiB (17-0) + 8 GiB (17-2) + 32 GiB (17-10, 32768 MiB extended) = 56
    // GiB. The empty slot and the type 16 entry add nothing.
    EXPECT_EQ(installed, 56ull << 30);
    ASSERT_EQ(modules.size(), 3u);
    EXPECT_EQ(modules[0].part_number, "KF560C36-16");
    EXPECT_EQ(modules[1].manufacturer, "Samsung");
    EXPECT_EQ(modules[2].capacity, 32ull << 30);
  }
  PII = false;

  // No tables at all: no board object, so even the serial stays empty.
  BoardInfo board;
  u64_t installed = 0;
  std::vector<MemoryModule> modules;
  // Missing folders are not an error: detect returns true and leaves everything empty.
  EXPECT_TRUE(WMI::detect(board, installed, modules, DmiPaths{tmp.path + "/none", tmp.path + "/none"}));
  EXPECT_EQ(board.serial_number, "");
  EXPECT_EQ(board.manufacturer, "");
  EXPECT_TRUE(modules.empty());

  // A memory table that cannot be listed: the board and the rest of the
  // record stay filled, the memory stays empty.
  write_text(tmp.path + "/not_a_folder", "x");
  SystemInfo info;
  // SystemInfo::detect absorbs that failure, and the board, usable memory, processor and OS fields
  // are still filled.
  info.detect(DmiPaths{paths.board_folder, tmp.path + "/not_a_folder"});
  EXPECT_EQ(info.board.product, "PRIME X670-P");
  EXPECT_EQ(info.installed_memory, 0u);
  EXPECT_TRUE(info.modules.empty());
  EXPECT_GT(info.usable_memory, 0u);
  EXPECT_GT(info.processor.logical_processors, 0u);
  EXPECT_FALSE(info.os_version.empty());
  // Called directly, WMI::detect throws WMI_Exception for the unlistable folder, even when the
  // board folder is missing.
  EXPECT_THROW(WMI::detect(board, installed, modules, DmiPaths{tmp.path + "/none", tmp.path + "/not_a_folder"}),
               WMI_Exception);
}

TEST(SystemInfo, MemoryWarnings) {
  const u64_t GiB = 1ull << 30;
  struct Case {
    MemoryStatus status;
    u64_t need;
    const char* expected;
  };
  // From these cases, MemoryStatus acts as the available amount, a flag for a known total, and the
  // total. A false flag or a total of 0 skips the physical check, and an available of 0 gives no
  // warning at all.
  const Case cases[] = {
      // Too little installed takes precedence over too little free.
      {{8 * GiB, true, 16 * GiB}, 20 * GiB, "    Warning: There is insufficient physical memory.\n"},
      {{8 * GiB, true, 16 * GiB}, 12 * GiB, "    Warning: There is insufficient available physical memory.\n"},
      {{8 * GiB, true, 16 * GiB}, 8 * GiB, ""},
      {{8 * GiB, false, 0}, 20 * GiB, "    Warning: There is insufficient available physical memory.\n"},
      {{8 * GiB, true, 0}, 20 * GiB, "    Warning: There is insufficient available physical memory.\n"},
      {{0, false, 0}, 20 * GiB, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(captured([&] { warn_insufficient_memory(4, c.need, c.status); }), c.expected) << c.need;
  }

  const std::string thrashing =
      "Warning:\nThere is insufficient available memory to perform this operation.\n\n"
      "Insufficient memory may lead to virtual memory thrashing which can cause severe\n"
      "performance degradation and/or system unresponsiveness.\n";
  // Arguments are need and available. The warning appears only when available is below need, so
  // GiB - 1 triggers it and GiB does not.
  EXPECT_EQ(captured([&] { confirm_available_memory(GiB, 0); }), "");  // unreadable
  EXPECT_EQ(captured([&] { confirm_available_memory(GiB, GiB); }), "");
  EXPECT_NE(captured([&] { confirm_available_memory(GiB, GiB - 1); }).find(thrashing), std::string::npos);
#if defined(TARNEX_X86)
  // The 32-bit program counts at most 0x77fffff1 bytes as available...
  EXPECT_NE(captured([&] { confirm_available_memory(0x77fffff2u, 64 * GiB); }).find(thrashing), std::string::npos);
  EXPECT_EQ(captured([&] { confirm_available_memory(0x77fffff1u, 64 * GiB); }), "");
  // ...and can never address 4 GiB.
  EXPECT_EXIT(confirm_available_memory(4 * GiB), testing::ExitedWithCode(1), "");
#else
  // 64-bit builds have no such cap: needing 48 GiB with 64 GiB available passes.
  EXPECT_EQ(captured([&] { confirm_available_memory(48 * GiB, 64 * GiB); }), "");
#endif
}

// When group core counts differ, each group's count is listed; equal counts or a single group
// print nothing.
TEST(SystemInfo, ImbalancedProcessorGroups) {
  EXPECT_EQ(captured([] {
              warn_imbalanced_processor_groups({36, 28});
            }),
            "Warning: Imbalanced processor groups detected.\n"
            "This may lead to suboptimal performance.\n"
            "    Group  0:  36 cores\n"
            "    Group  1:  28 cores\n"
            "\n\n");
  EXPECT_EQ(captured([] { warn_imbalanced_processor_groups({32, 32}); }), "");
  EXPECT_EQ(captured([] { warn_imbalanced_processor_groups({7}); }), "");
  // Linux has a single group.
  EXPECT_EQ(captured([] { warn_imbalanced_processor_groups(); }), "");
}

// The lowest and highest CPUs in the process mask are the expected results of the pinning requests
// below.
TEST(OsInfo, ThreadAffinity) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(getpid(), sizeof(process), &process), 0);
  int lowest = -1, highest = -1;
  for (int c = 0; c < CPU_SETSIZE; c++) {
    if (CPU_ISSET(c, &process)) {
      if (lowest < 0) lowest = c;
      highest = c;
    }
  }
  // Pinned on a thread of its own so that the test runner stays free.
  auto pinned_to = [](u64_t index, bool& ok) {
    int cpu = -2;
    std::thread t([&] {
      ok = set_thread_affinity(index);
      cpu_set_t mine;
      sched_getaffinity(0, sizeof(mine), &mine);
      // The result is the single CPU the thread is left on, or -3 if its mask still holds several.
      cpu = CPU_COUNT(&mine) == 1 ? -1 : -3;
      for (int c = 0; c < CPU_SETSIZE; c++) {
        if (CPU_COUNT(&mine) == 1 && CPU_ISSET(c, &mine)) cpu = c;
      }
    });
    t.join();
    return cpu;
  };
  bool ok = false;
  // An index of ~0 selects the highest CPU the process may use instead of failing.
  EXPECT_EQ(pinned_to(~0ull, ok), highest);
  EXPECT_TRUE(ok);
  EXPECT_EQ(pinned_to((u64_t)lowest, ok), lowest);
  EXPECT_TRUE(ok);
  // Index 64 is expected to be refused with a printed message; captured also collects the helper
  // thread's output.
  std::string out = captured([&] { pinned_to(64, ok); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("Unable to set thread affinity.\n"), std::string::npos);
}

TEST(OsInfo, AddressSpace) {
#if defined(TARNEX_X64)
  const u64_t largest = 0x7FFFFFFFFFFFFFFFull;
  const char* refusal = "        Cannot Start: Insufficient Address Space\n";
#else
  const u64_t largest = 0x7FFFFFFFull;
  const char* refusal = "        Cannot Start: 64-bit is required to use more than 2GB of memory.\n";
#endif
  // Sizes up to 2^63 - 1 pass on 64-bit builds and up to 2^31 - 1 otherwise; anything above prints
  // the refusal.
  bool ok = false;
  EXPECT_EQ(captured([&] { ok = check_address_space(8, largest); }), "");
  EXPECT_TRUE(ok);
  // largest + 1 is the first refused value and ~0 is the top of the range.
  for (u64_t refused : {(u64_t)(largest + 1), ~(u64_t)0}) {
    EXPECT_EQ(captured([&] { ok = check_address_space(8, refused); }), refusal);
    EXPECT_FALSE(ok);
  }
}

// A frequency of 10^9 means the performance counter ticks in nanoseconds; two TSC reads in order
// must not go backwards.
TEST(OsInfo, ClocksAndEnvironment) {
  EXPECT_EQ(performance_frequency(), 1000000000u);
  u64_t a = read_tsc(), b = read_tsc();
  EXPECT_GE(b, a);
  EXPECT_TRUE(lower_process_priority());
  // The accessors return references to the kzp globals themselves, so the addresses compare equal.
  EXPECT_EQ(&arguments(), &kzp::program_arguments);
  EXPECT_EQ(&executable_path(), &kzp::module_path);
  EXPECT_EQ(&executable_folder(), &kzp::module_folder);
  // Environment::console_not_fresh must follow each change of the kzp flag.
  kzp::console_not_fresh = false;
  EXPECT_FALSE(Environment::console_not_fresh());
  kzp::console_not_fresh = true;
  EXPECT_TRUE(Environment::console_not_fresh());
#if defined(TARNEX_X64)
  EXPECT_TRUE(is_64bit_os());
#endif
}
