// The I/O performance analysis over Raid-File storage in a test folder: the
// settings keep the test file large enough for the strided tests whatever the
// buffers raise the memory to, and a whole run prints its measurements and
// notes.
#include "bench/swap/io_analysis.h"
#include <gtest/gtest.h>
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using namespace tarnex;

namespace {

// Settings over `paths` RAID 0 paths in the folder with small buffers.
void configure(IoAnalysisSettings& s, const std::string& folder, int paths, u64_t buffer_per_path) {
  for (int p = 0; p < paths; p++) {
    s.swap.config.add_group(RAID_0);
    s.swap.config.add_path(s.swap.config.groups.size() - 1, folder);
  }
  s.swap.config.LCM();
  s.swap.config.set_buffer_size(buffer_per_path);
  s.framework = std::make_unique<NoParallelizer>();
  s.tasks = 1;
}

// Buffers that raise the memory past what was asked keep the test file at 8
// times the memory: the strided tests stay inside it.
TEST(IoAnalysis, RaisedMemoryKeepsTheTestFileLargeEnough) {
  storage_test::TempFolder folder;
  IoAnalysisSettings s;
  configure(s, folder.path, 2, 1 << 20);
  s.set_memory(1 << 20);  // below the 2 MiB of buffers
  s.refresh();
  EXPECT_EQ(s.memory, 4u << 20);
  EXPECT_EQ(s.file_size, 32u << 20);
  EXPECT_EQ(s.swap.min_io_logical, 2 * s.min_io);
  s.swap.allocate_buffers(nullptr);
  s.test_file = s.swap.make_swapfile(s.file_size, "kqr_benchtest.sf");
  std::vector<char> working(s.memory);
  s.working_start = working.data();
  kzp_test::ScopedCapture quiet;
  const double W = measure_sequential(s, true, 2);
  EXPECT_GT(W, 0);
  EXPECT_NO_THROW(measure_strided(s, true, W, 2));
  EXPECT_NO_THROW(measure_strided(s, false, W, 2));
  s.test_file.reset();
}

TEST(IoAnalysis, AWholeRunPrintsItsMeasurementsAndNotes) {
  const char* const labels[] = {"Sequential Write:         ", "Sequential Read:          ",
                                "Threshold Strided Write:  ", "Threshold Strided Read:   "};
  // On a terminal each test's line is drawn again after every pass; in a
  // pipe or a log each test is one line: its label and its last figure.
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    storage_test::TempFolder folder;
    std::string text;
    {
      IoAnalysisSettings s;
      configure(s, folder.path, 1, 1 << 20);
      s.set_memory(8 << 20);
      s.refresh();
      s.status.on_terminal = terminal;
      kzp_test::ScopedCapture capture;
      EXPECT_TRUE(s.run());
      text = capture.sink.text;
    }
    for (const char* line : {"Reserving Working Memory...", "Allocating I/O Buffers...",
                             "Computation:", "Disk I/O   :", "Ratio      :", "\nNotes:\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_NE(text.find("/s  "), std::string::npos);
    for (const char* label : labels) EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
    if (terminal) {
      EXPECT_NE(text.find("%\r"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find('\r'), std::string::npos) << text;
      EXPECT_EQ(text.find('%'), std::string::npos) << text;
      for (const char* label : labels) {
        const upL_t at = text.find(std::string("\n") + label);
        ASSERT_NE(at, std::string::npos) << label << "\n" << text;
        const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        EXPECT_EQ(line.find("/s  "), line.size() - 4) << line;
        EXPECT_EQ(text.find(label, at + 2), std::string::npos) << label << "\n" << text;
      }
      EXPECT_NE(text.find("\nVST Streaming: \n    Computation:  "), std::string::npos) << text;
    }
    // The test file and the streaming files are gone with the settings.
    for (const std::string& f : storage_test::list(folder.path + "/kqs-00-0")) EXPECT_EQ(f, "") << f;
  }
}

// Memory the allocator refuses.
class RefusingAllocator : public BasicAllocator {
 public:
  RefusingAllocator() : BasicAllocator("refusing") {}
  using BasicAllocator::allocate;
  void* allocate(upL_t, upL_t, AllocationInfo&) override { return nullptr; }
  void free(void*) override {}
};

// An analysis that cannot have its memory, its address space or the disk
// space of its test file does not start: nothing reserved, and no folder made
// for the default path (the working folder) nor a file in a configured one.
TEST(IoAnalysis, ARunThatCannotStartMakesNothing) {
  RefusingAllocator refusing;
  struct Case {
    const char* what;
    u64_t memory;
    bool refuse_memory, configured;
    const char* message;
  };
  const Case cases[] = {
    {"memory refused", 8 << 20, true, false, "Large heap allocation failed."},
    {"memory refused, a path configured", 8 << 20, true, true, "Large heap allocation failed."},
#if defined(TARNEX_X64)
    {"disk too small", u64_t(1) << 60, false, false, "Cannot Start: Insufficient Disk Space"},
    {"disk too small, a path configured", u64_t(1) << 60, false, true, "Cannot Start: Insufficient Disk Space"},
#else
    {"beyond the address space", u64_t(3) << 30, false, true,
     "Cannot Start: 64-bit is required to use more than 2GB of memory."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage_test::TempFolder folder;
    storage_test::InFolder here(folder.path);
    IoAnalysisSettings s;
    if (c.configured) configure(s, folder.path, 1, 1 << 20);
    s.set_memory(c.memory);
    s.refresh();
    if (c.refuse_memory) s.working.allocator = &refusing;
    kzp_test::ScopedCapture capture;
    EXPECT_FALSE(s.run());
    EXPECT_NE(capture.sink.text.find(c.message), std::string::npos) << capture.sink.text;
    EXPECT_EQ(s.working.data, nullptr);
    EXPECT_EQ(s.test_file, nullptr);
    const std::vector<std::string> left = storage_test::list(folder.path);
    if (c.configured) {
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(storage_test::list(folder.path + "/kqs-00-0").empty());
    } else {
      EXPECT_TRUE(left.empty()) << left[0];
    }
  }
}

// The start takes what benchio takes: the minimum I/O size and the global
// one derived from it (twice it over two RAID 0 paths) within the memory.
// Over two paths 4 EiB is 8 EiB globally, a figure that once passed for a
// negative one and ended the strided tests in an assertion.
TEST(IoAnalysis, MinimumIoBeyondTheMemoryRefusesTheStart) {
  storage_test::TempFolder folder;
  IoAnalysisSettings s;
  configure(s, folder.path, 2, 1 << 20);
  s.set_memory(256 << 20);
  struct Case {
    u64_t min_io;
    const char* refused;  // the larger size shown, or null when it fits
  };
  const Case cases[] = {{128 << 20, nullptr},
                        {129 << 20, "Min I/O Size:                258 MiB\n"},
                        {1 << 30, "Min I/O Size:               2.00 GiB\n"},
                        {u64_t(4) << 60, "Min I/O Size:               8.00 EiB\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_io);
    EXPECT_EQ(s.set_min_io(c.min_io), "");
    s.refresh();
    kzp_test::ScopedCapture capture;
    EXPECT_EQ(s.min_io_fits(), c.refused == nullptr);
    if (c.refused == nullptr) continue;
    EXPECT_NE(capture.sink.text.find("The minimum I/O size is larger than the working memory of the analysis.\n" +
                                     std::string(c.refused) + "Working Memory:              256 MiB\n"),
              std::string::npos)
        << capture.sink.text;
  }
}

TEST(IoAnalysis, BandwidthColoursAndStreamingNotes) {
  struct Case {
    u64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {500u << 20, "500 MiB/s  "}, {1536u << 20, "1.50 GiB/s  "}, {20ull << 30, "20.0 GiB/s  WTF?!?!"}};
  for (const Case& c : cases) {
    kzp_test::ScopedCapture capture;
    print_bandwidth(c.bytes);
    EXPECT_NE(capture.sink.text.find(c.text), std::string::npos) << capture.sink.text;
  }
  kzp_test::ScopedCapture capture;
  print_streaming_notes('T');
  EXPECT_EQ(capture.sink.text, "");
  print_streaming_notes('B');
  EXPECT_NE(capture.sink.text.find("sufficient disk bandwidth"), std::string::npos);
}

}  // namespace

namespace {

// The streaming experiment searches the out-of-core VST transform's lengths
// past the shortest ones (which have no transform over swap) and runs the
// block pass of the plan that takes most of the memory: four of its blocks
// fill between a sixteenth and all of the memory.
TEST(IoAnalysis, StreamingRunsTheVstPlanThatTakesMostOfTheMemory) {
  storage_test::TempFolder folder;
  auto d = storage_test::make_raid(folder.path, {{RAID_0, 1}}, 1 << 20);
  SpawnParallelizer spawn;
  // corvo's transforms run under an emulator: a smaller second budget
  const u64_t larger = sizeof(void*) == 4 ? (u64_t)16 << 20 : (u64_t)48 << 20;
  for (u64_t memory : {(u64_t)4 << 20, larger}) {
    SCOPED_TRACE(memory);
    std::vector<u64_t> working(memory / 8 + 8);
    char* at = (char*)(((uintptr_t)working.data() + 63) & ~(uintptr_t)63);
    const StreamingResult r = find_VST_streaming_size(*d, at, memory, &spawn, 2, nullptr);
    const u64_t K = r.bytes / 6;
    EXPECT_GE(4 * K, memory / 16);
    EXPECT_LE(4 * K, memory);
    EXPECT_GT(r.compute_seconds, 0.0);
    EXPECT_TRUE(d->live_files.empty());
  }
}

}  // namespace
