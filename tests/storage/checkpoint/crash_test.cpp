// Crashes at every step of a checkpointed computation: a child process runs a
// computation of nested frames and is killed at a chosen point (a stage of a
// checkpoint write, or between pieces of work), then later runs resume it,
// also after being killed again. The result must equal an uninterrupted
// run's, and completion must leave no file behind.
//
// CI runs a spread of kill points; TARNEX_KILL_SWEEP=1 runs them all, and
// every pair of a first and a second kill (scripts/kill_sweep.sh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/swap_folders.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/checkpoint/test_object.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace kzp;
using storage_test::TempFolder;
using storage_test::Words;

namespace {

const char* const VERSION = "crash test";

int events = 0;
int kill_at = -1;

// A place where the process may die.
void point() {
  if (++events == kill_at) raise(SIGKILL);
}

std::vector<u64_t> map_words(std::vector<u64_t> v, u64_t mul, u64_t add) {
  for (u64_t& x : v) x = x * mul + add;
  return v;
}

u64_t sum(const std::vector<u64_t>& v) {
  u64_t s = 0;
  for (u64_t x : v) s = s * 1000003 + x;
  return s;
}

// Two steps that record an object of one name and number in both (as a
// formula records its "T" again at every step).
std::vector<u64_t> inner(CheckpointStack& cp, SwapDescriptor& d, const std::vector<u64_t>& a) {
  auto f = cp.push_frame("inner()");
  const u64_t s = f->get_step();
  Words* t = nullptr;
  if (s < 1) {
    Words w(d, map_words(a, 3, 1));
    point();
    f->start_step(1);
    t = static_cast<Words*>(f->process_GFP(d, "T", 0, w));
    f->commit();
  } else if (s == 1) {
    Words fresh;
    f->start_step(1);
    t = static_cast<Words*>(f->process_GFP(d, "T", 0, fresh));
    f->commit();
  }
  if (s < 2) {
    Words w(d, map_words(t->values(), 5, 7));
    point();
    f->start_step(2);
    t = static_cast<Words*>(f->process_GFP(d, "T", 0, w));
    f->commit();
  } else if (s == 2) {
    Words fresh;
    f->start_step(2);
    t = static_cast<Words*>(f->process_GFP(d, "T", 0, fresh));
    f->commit();
  }
  point();
  return t->values();
}

u64_t outer(CheckpointStack& cp, SwapDescriptor& d) {
  auto f = cp.push_frame("outer()");
  const u64_t s = f->get_step();
  s64_t acc = 0;
  Words *a = nullptr, *b = nullptr;
  if (s < 1) {
    std::vector<u64_t> start(600);
    for (u64_t i = 0; i < start.size(); i++) start[i] = i * i + 11;
    Words w(d, start);
    acc = 7;
    point();
    f->start_step(1);
    f->process_integer("acc:", acc);
    a = static_cast<Words*>(f->process_GFP(d, "A", 0, w));
    f->commit();
  } else if (s == 1) {
    Words fresh;
    f->start_step(1);
    f->process_integer("acc:", acc);
    a = static_cast<Words*>(f->process_GFP(d, "A", 0, fresh));
    f->commit();
  }
  if (s < 2) {
    std::vector<u64_t> v = inner(cp, d, a->values());
    Words w(d, v);
    acc = acc * 31 + s64_t(v[0]);
    point();
    f->start_step(2);
    f->process_integer("acc:", acc);
    f->process_checkpointable(d, 0, a);
    b = static_cast<Words*>(f->process_GFP(d, "B", 0, w));
    f->commit();
  } else if (s == 2) {
    f->start_step(2);
    f->process_integer("acc:", acc);
    a = static_cast<Words*>(f->process_checkpointable(d, 0, std::make_unique<Words>()));
    Words fresh;
    b = static_cast<Words*>(f->process_GFP(d, "B", 0, fresh));
    f->commit();
  }
  if (s < 3) {
    acc = acc * 31 + s64_t(sum(a->values()) ^ sum(b->values()));
    point();
    f->start_step(3);
    f->process_integer("acc:", acc);
    f->commit();
  } else {
    f->start_step(3);
    f->process_integer("acc:", acc);
    f->commit();
  }
  return u64_t(acc);
}

// One start of the program in the folder: resume when there is a checkpoint.
u64_t run_once(const std::string& folder) {
  auto d = storage_test::make_raid(folder, {{RAID_3, 3}}, 1 << 20);
  std::vector<std::string> folders;
  for (const L0_Descriptor& p : d->config.groups[0].paths) {
    clear_swap_directory(p.path);
    folders.push_back(p.path);
  }
  const bool resume = file_exists(join_path(folder, CHECKPOINT_FILE_NAME));
  CheckpointFile cp(VERSION, resume, folder);
  if (resume) cp.remove_stale_objects(folders);
  u64_t result = outer(cp, *d);
  cp.complete();
  return result;
}

// A child process that runs once and is killed at the point (or finishes
// and leaves its result in the folder).
bool run_child(const std::string& folder, int kill_point) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    kzp_test::prepare_fatal_child();
    events = 0;
    kill_at = kill_point;
    CheckpointFile::write_stage_hook = [](int) { point(); };
    try {
      u64_t result = run_once(folder);
      std::ofstream(folder + "/result") << result;
    } catch (...) {
      std::fflush(stdout);
      _exit(2);  // the child never returns into the test program
    }
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return true;
}

struct Reference {
  u64_t result;
  int events;
};

Reference reference() {
  TempFolder dir;
  events = 0;
  kill_at = -1;
  CheckpointFile::write_stage_hook = [](int) { point(); };
  Reference r{run_once(dir.path), events};
  CheckpointFile::write_stage_hook = nullptr;
  return r;
}

bool full_sweep() {
  const char* v = std::getenv("TARNEX_KILL_SWEEP");
  return v != nullptr && v[0] == '1';
}

// Kills at first, then (when second >= 0) at second in the resumed run, then
// resumes to the end and checks the result and what is left in the folder.
void crash_and_resume(const Reference& ref, int first, int second) {
  SCOPED_TRACE("kill at " + std::to_string(first) + ", then " + std::to_string(second));
  TempFolder dir;
  ASSERT_FALSE(run_child(dir.path, first));
  if (second >= 0 && run_child(dir.path, second)) return;  // that run went through: nothing more to try
  ASSERT_TRUE(run_child(dir.path, -1));
  std::ifstream in(dir.path + "/result");
  u64_t result = 0;
  in >> result;
  EXPECT_EQ(result, ref.result);
  std::vector<std::string> left;
  for (const std::string& name : storage_test::list(dir.path)) {
    if (name == "result") continue;
    if (name.compare(0, 4, "kqs-") == 0) {
      for (const std::string& f : storage_test::list(dir.path + "/" + name)) left.push_back(name + "/" + f);
    } else {
      left.push_back(name);
    }
  }
  EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left[0];
}

}  // namespace

TEST(CheckpointCrash, KilledAtEveryStepResumesToTheSameResult) {
  const Reference ref = reference();
  ASSERT_GT(ref.events, 30);  // 5 writes of 6 stages and the points between
  const int spread = full_sweep() ? 1 : 4;
  if (full_sweep()) std::printf("kill points: %d\n", ref.events);
  for (int k = 1; k <= ref.events; k += spread) crash_and_resume(ref, k, -1);
}

TEST(CheckpointCrash, KilledAgainAfterAResume) {
  const Reference ref = reference();
  if (full_sweep()) {
    for (int k = 1; k <= ref.events; k++) {
      for (int j = 1; j <= ref.events; j++) crash_and_resume(ref, k, j);
    }
    return;
  }
  // A few: a kill during a write, then kills inside and after the replay.
  for (auto [k, j] : {std::pair{9, 2}, std::pair{17, 5}, std::pair{23, 12}, std::pair{30, 1}})
    crash_and_resume(ref, k, j);
}
