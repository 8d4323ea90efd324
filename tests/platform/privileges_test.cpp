/*
 * Checks the lock-memory and preallocation rights with either the system's own answer or an
 * installed probe function that counts its requests. Answers are cached per process, so concurrent
 * first queries reach the probe once. Refusals are still reported each time, swap-mode warnings
 * are indented by their argument, and a required right that is refused ends the program with code
 * 1.
 */
#include "platform/system/privileges.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using namespace kzp;
using namespace kzp::Environment;

namespace {

// Counts of probe calls for each right, reset by use().
std::atomic<int> lock_requests{0};
std::atomic<int> volume_requests{0};

// Neither right granted; each request is counted and takes a moment, so that
// concurrent first requests overlap.
bool refuse_all(Privilege p) {
  (p == Privilege::LockMemory ? lock_requests : volume_requests)++;
  // The pause makes all eight threads ask at once, so a missing once-only guard would show as
  // extra requests.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return false;
}

bool grant_all(Privilege p) {
  (p == Privilege::LockMemory ? lock_requests : volume_requests)++;
  return true;
}

class Privileges : public testing::Test {
 protected:
  // Resets both counters and installs the probe; nullptr gives the system's own answer.
  void use(PrivilegeTesting::Probe probe) {
    lock_requests = 0;
    volume_requests = 0;
    PrivilegeTesting::set_probe(probe);
  }
  // Each test leaves the system probe in place for the next.
  void TearDown() override { PrivilegeTesting::set_probe(nullptr); }
};

template <typename F>
std::string captured(F f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

const char* const lock_text =
    "Unable to acquire the permission, \"CAP_IPC_LOCK\".\n"
    "Large pages and page locking will not be possible.\n";

}  // namespace

// The system's own answer, checked against what /proc tells independently.
TEST_F(Privileges, SystemAnswers) {
  use(nullptr);
  bool capability = false;
  u64_t free_pages = 0;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Bit 14 of the effective capability mask is CAP_IPC_LOCK.
    if (line.compare(0, 7, "CapEff:") == 0) capability = (std::stoull(line.substr(7), nullptr, 16) >> 14) & 1;
  }
  std::ifstream meminfo("/proc/meminfo");
  while (std::getline(meminfo, line)) {
    if (line.compare(0, 15, "HugePages_Free:") == 0) free_pages = std::stoull(line.substr(15));
  }
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &limit), 0);
  bool unlimited = limit.rlim_cur == RLIM_INFINITY;
  u64_t overcommit = 0;
  std::ifstream("/proc/sys/vm/nr_overcommit_hugepages") >> overcommit;
  // The right needs the capability or an unlimited lock limit, plus huge pages that are free or
  // can be overcommitted.
  EXPECT_EQ(has_lock_memory_privilege(), (capability || unlimited) && (free_pages > 0 || overcommit > 0));
  if (!has_lock_memory_privilege()) {
    std::string out = captured([] { acquire_lock_memory_privilege(); });
    EXPECT_NE(out.find((capability || unlimited)
                           ? "No huge pages are free or can be added (vm.nr_hugepages, vm.nr_overcommit_hugepages).\n"
                           : "Unable to acquire the permission, \"CAP_IPC_LOCK\".\n"),
              std::string::npos)
        << out;
  }
  EXPECT_EQ(acquire_privilege(Privilege::LockMemory), has_lock_memory_privilege());
  // Preallocating files needs no right on Linux.
  EXPECT_TRUE(has_manage_volume_privilege());
  EXPECT_TRUE(require_swap_privileges());
  EXPECT_EQ(captured([] { warn_swap_privileges(4); }), "");
}

TEST_F(Privileges, AskedOncePerProcess) {
  use(refuse_all);
  std::vector<std::thread> threads;
  std::atomic<int> granted{0};
  for (int i = 0; i < 8; i++) {
    threads.emplace_back([&] { granted += has_lock_memory_privilege() + has_manage_volume_privilege(); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(granted, 0);
  EXPECT_EQ(lock_requests, 1);
  EXPECT_EQ(volume_requests, 1);

  // Every refusal of large pages is reported, but the system is not asked again.
  for (int i = 0; i < 2; i++) {
    bool ok = true;
    std::string out = captured([&] { ok = acquire_lock_memory_privilege(); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find(lock_text), std::string::npos) << out;
  }
  EXPECT_EQ(lock_requests, 1);

  // use() resets the counter, and the new probe is expected to be asked exactly once, so the text
  // is empty and the right holds.
  use(grant_all);
  bool ok = false;
  EXPECT_EQ(captured([&] { ok = acquire_lock_memory_privilege(); }), "");
  EXPECT_TRUE(ok);
  EXPECT_TRUE(has_lock_memory_privilege());
  EXPECT_EQ(lock_requests, 1);
}

TEST_F(Privileges, SwapModeWithoutPreallocation) {
  use(refuse_all);
  // The argument sets the indent of both lines: 4 spaces here, none with 0.
  EXPECT_EQ(captured([] { warn_swap_privileges(4); }),
            "    Warning: Swap mode requires administrator privileges to be efficient.\n"
            "    Please run tarnex with the right to preallocate files (fallocate).\n");
  EXPECT_EQ(captured([] { warn_swap_privileges(0); }),
            "Warning: Swap mode requires administrator privileges to be efficient.\n"
            "Please run tarnex with the right to preallocate files (fallocate).\n");
  // Two warnings still made only one request.
  EXPECT_EQ(volume_requests, 1);
  // The refusal ends the program; its child reports the text on standard error.
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        std::atexit([] {
          std::string out = testing::internal::GetCapturedStdout();
          fputs(out.c_str(), stderr);
        });
        require_swap_privileges();
      },
      testing::ExitedWithCode(1),
      "Cannot Start: Swap mode requires administrator privileges.\n"
      "Please run tarnex with the right to preallocate files \\(fallocate\\).\n\n");
}
