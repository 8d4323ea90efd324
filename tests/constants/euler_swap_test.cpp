// The Euler-Mascheroni constant in swap mode with a working memory so small
// that the A/B sums (and, refined, the correction series) are summed over
// swap: the hexadecimal digits against MPFR's fingerprint, uninterrupted and
// after kills at a spread of checkpoint writes; A/B ranges split over several
// levels in swap against the same ranges in memory, word for word; and a
// one-term range that cannot fit stops instead of splitting into itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include "bench/validation/checksums.h"
#include "constants/euler.h"
#include "constants/runnable.h"
#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "platform/parallel/frameworks.h"
#include "series/p2b3_swap.h"
#include "series/swap_steps.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/raw_file.h"
#include "storage/swap_folders.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace tarnex;
using namespace kzp;
using storage_test::TempFolder;

namespace {

const char* const VERSION = "euler swap test";
// sha256_fold64 of MPFR's first 8,305 hexadecimal digits of gamma after the point.
constexpr unsigned long long GAMMA_HEX_8305 = 0xab1e56b447d42b1cull;
constexpr u64_t HEX = 8305;

constexpr bool X64 = sizeof(wtype) == 8;

// vesk: 20,000 digits, where the A/B blocks outgrow the swap products'
// memory. corvo (under emulation): 10,000 digits.
DigitCounts counts() {
  DigitCounts c;
  c.decimal = X64 ? 20000 : 10000;
  c.hex = X64 ? 16610 : HEX;
  c.precision = c.hex / (2 * sizeof(wtype)) + 2;
  return c;
}

// The hexadecimal digits after the point of a result in (0, 1).
std::string hex_fraction(const SwapFloat& x) {
  std::vector<u64_t> w(x.L);
  x.T.file->read(x.T.offset, 8 * x.L, w.data());
  std::string s;
  for (s64_t i = (s64_t)x.L - 1; i >= 0; i--) {
    if ((s64_t)i + x.exp >= 0) continue;  // the integer part is 0
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)w[(size_t)i]);
    s += buf;
  }
  return s;
}

std::unique_ptr<ConstantFormula_S> formula(bool refined, upL_t tasks) {
  const u32_t b = (u32_t)euler_exponent_for(counts().precision);
  if (refined) return std::make_unique<EulerGamma_BMR_S>(b - 1, counts(), tasks, 0, 262144);
  return std::make_unique<EulerGamma_BM_S>(b, counts(), tasks, 0, 262144);
}

// The working memory of the runs: what the swap products need, and halfway
// between what the A/B plan's last block and the whole plan need, so that
// the first blocks are summed (and split) in swap.
u64_t small_memory(bool refined, upL_t tasks) {
  const u64_t p = swap_precision(counts().precision);
  const u32_t b = (u32_t)euler_exponent_for(counts().precision) - (refined ? 1 : 0);
  const SwapABSeries series(b);
  const PSRPlan plan = make_PSR_plan(series, p, 1.0);
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 2 * p + 200, 262144, tasks, false);
  const u64_t whole = S_PSR_block_need(series, plan, 0, tasks);
  const u64_t last = S_PSR_block_need(series, plan, plan.blocks.size() - 1, tasks);
  return std::max(last + (whole - last) / 2, products);
}

struct Result {
  std::string hex;
  u64_t commits = 0;
};

// One start in the folder: resumes when a checkpoint is there.
Result run_once(const std::string& folder, bool refined, upL_t tasks) {
  auto d = storage_test::make_raid(folder, {{RAID_0, 2}}, 1 << 20);
  std::vector<std::string> folders;
  for (const L0_Descriptor& p : d->config.groups[0].paths) {
    clear_swap_directory(p.path);
    folders.push_back(p.path);
  }
  const bool resume = file_exists(join_path(folder, CHECKPOINT_FILE_NAME));
  CheckpointFile cp(VERSION, resume, folder);
  if (resume) cp.remove_stale_objects(folders);
  std::unique_ptr<ConstantFormula_S> f = formula(refined, tasks);
  const u64_t p = swap_precision(counts().precision);
  const u64_t memory = small_memory(refined, tasks);
  std::vector<u64_t> area(memory / 8 + 16);
  PushPoolParallelizer pool;
  NoParallelizer none;
  SwapRunContext ctx;
  ctx.tables = &lookup_tables_for_size((2 * p + 200) * 64)->tables;
  ctx.framework = tasks > 1 ? (BasicParallelizer*)&pool : (BasicParallelizer*)&none;
  ctx.tasks = tasks;
  ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = (upL_t)memory;
  ctx.swap = d.get();
  ctx.checkpoint = &cp;
  const u64_t first = cp.sequence_number;
  SwapFloatO out = f->compute(ctx);
  Result r{hex_fraction(out), cp.sequence_number - first};
  out = SwapFloatO();
  cp.complete();
  return r;
}

std::pair<s64_t, std::vector<u64_t>> normalized(s64_t exp, std::vector<u64_t> w) {
  size_t z = 0;
  while (z < w.size() && w[z] == 0) z++;
  w.erase(w.begin(), w.begin() + z);
  while (!w.empty() && w.back() == 0) w.pop_back();
  return {w.empty() ? 0 : exp + (s64_t)z, w};
}

std::pair<s64_t, std::vector<u64_t>> normalized(const SwapFloat& x) {
  std::vector<u64_t> w(x.L);
  if (x.L != 0) x.T.file->read(x.T.offset, 8 * x.L, w.data());
  return normalized(x.exp, w);
}

std::pair<s64_t, std::vector<u64_t>> normalized(const ExactFloat<u64_t>& x) {
  return normalized(x.exp, std::vector<u64_t>(x.T, x.T + x.L));
}

int events = 0;
int kill_at = -1;

bool run_child(const std::string& folder, bool refined, int kill_point) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    kzp_test::prepare_fatal_child();
    events = 0;
    kill_at = kill_point;
    CheckpointFile::write_stage_hook = [](int) {
      if (++events == kill_at) raise(SIGKILL);
    };
    try {
      std::ofstream(folder + "/result") << run_once(folder, refined, 2).hex;
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return true;
}

// A swap context over a memory of the given size in a folder of its own.
struct Rig {
  TempFolder dir;
  std::unique_ptr<SwapDescriptor> d;
  std::unique_ptr<CheckpointFile> cp;
  std::vector<u64_t> area;
  NoParallelizer none;
  SwapRunContext ctx;
  Rig(u64_t memory, const LookupTables* tables) {
    d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
    cp = std::make_unique<CheckpointFile>(VERSION, false, dir.path);
    area.resize(memory / 8 + 16);
    ctx.tables = tables;
    ctx.framework = &none;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = (upL_t)memory;
    ctx.swap = d.get();
    ctx.checkpoint = cp.get();
  }
};

}  // namespace

TEST(EulerSwap, DigitsWithTheSumsSplitInSwap) {
  struct Case {
    bool refined;
    upL_t tasks;
  };
  const Case cases[] = {{false, 3}, {true, 1}};
  for (const Case& c : cases) {
    TempFolder dir;
    kzp_test::ScopedCapture quiet;
    const Result r = run_once(dir.path, c.refined, c.tasks);
    ASSERT_GE(r.hex.size(), HEX);
    EXPECT_EQ(sha256_fold64(r.hex.data(), HEX), GAMMA_HEX_8305) << "refined " << c.refined << " tasks " << c.tasks;
    // Blocks merged in swap: more commits than the formula's own steps.
    if (X64 && !c.refined) {
      EXPECT_GE(r.commits, 9u) << "refined " << c.refined << " tasks " << c.tasks;
    }
    EXPECT_FALSE(file_exists(dir / CHECKPOINT_FILE_NAME));
  }
}

TEST(EulerSwap, KilledInACheckpointWriteResumesToTheSameDigits) {
  // The plain form: the A/B blocks and splits and the formula's own steps;
  // the refined form: the correction series' steps too. Every write has six
  // stages; a spread of them over the run (all of them with
  // TARNEX_KILL_SWEEP=1). corvo (emulated, its sums in memory at its size)
  // kills the refined form only.
  const char* sweep = std::getenv("TARNEX_KILL_SWEEP");
  struct Case {
    bool refined;
    int points;
  };
  const Case cases[] = {{false, X64 ? 5 : 0}, {true, X64 ? 6 : 3}};
  for (const Case& c : cases) {
    if (c.points == 0) continue;
    int total = 0;
    {
      TempFolder dir;
      kzp_test::ScopedCapture quiet;
      total = (int)run_once(dir.path, c.refined, 2).commits * 6;
    }
    const int step = sweep != nullptr && sweep[0] == '1' ? 1 : std::max(1, total / c.points);
    int kills = 0;
    for (int k = step / 2 + 1; k <= total; k += step) {
      TempFolder dir;
      bool finished = run_child(dir.path, c.refined, k);
      kills += finished ? 0 : 1;
      for (int again = 0; !finished && again < 3; again++) finished = run_child(dir.path, c.refined, -1);
      ASSERT_TRUE(finished) << "refined " << c.refined << " kill point " << k;
      std::ifstream in(dir / "result");
      std::string hex;
      in >> hex;
      ASSERT_GE(hex.size(), HEX) << "refined " << c.refined << " kill point " << k;
      EXPECT_EQ(sha256_fold64(hex.data(), HEX), GAMMA_HEX_8305) << "refined " << c.refined << " kill point " << k;
      EXPECT_FALSE(file_exists(dir / CHECKPOINT_FILE_NAME)) << "refined " << c.refined << " kill point " << k;
    }
    EXPECT_GE(kills, c.points - 1) << "refined " << c.refined;
  }
}

namespace {

const SwapABSeries RANGE_SERIES(14);

// The four numbers of a range as text: each one's exponent and words with its
// low zero words removed.
template <typename X>
std::string range_text(const X& P, const X& Q, const X& R, const X& T) {
  std::string s;
  for (const X* x : {&P, &Q, &R, &T}) {
    const auto n = normalized(*x);
    s += std::to_string(n.first) + ":";
    for (u64_t w : n.second) s += std::to_string(w) + ",";
    s += "\n";
  }
  return s;
}

// [a, n) in memory, with room to spare.
std::string range_in_memory(u64_t a, u64_t n) {
  const u64_t e = RANGE_SERIES.range_words(a, n);
  const BlockWorkspace ws = block_workspace<u64_t>(e, RANGE_SERIES.level_pad, 1, false);
  const upL_t t = (upL_t)(ws.words + 7) & ~(upL_t)7;  // every buffer 64-byte aligned
  std::vector<u64_t> big(ws.scratch_bytes / 8 + 7 * t + 64);
  u64_t* base = (u64_t*)(((uintptr_t)big.data() + 63) & ~(uintptr_t)63);
  ExactFloat<u64_t> P(base, t), Q(base + t, t), R(base + 2 * t, t), T(base + 3 * t, t);
  ExactFloat<u64_t> W1(base + 4 * t, t), W2(base + 5 * t, t), W3(base + 6 * t, t);
  NoParallelizer none;
  MulContext mc;
  mc.tables = &lookup_tables_for_size(4 * e * 64 + 4096)->tables;
  mc.framework = &none;
  mc.tasks = 1;
  mc.scratch = base + 7 * t;
  mc.scratch_bytes = (upL_t)ws.scratch_bytes;
  RANGE_SERIES.B_BSR(mc, P, Q, R, T, W1, W2, W3, a, n, t, 1, nullptr);
  return range_text(P, Q, R, T);
}

struct RangeResult {
  std::string text;
  u64_t commits = 0;
};

// One start of [a, n) split in swap in the folder (resumed from the
// checkpoint there when there is one). Four tasks, run one after the other,
// make a range in memory need a sequential top and more room than the swap
// products take (in vesk).
RangeResult range_in_swap(const std::string& folder, u64_t a, u64_t n) {
  const u64_t e = RANGE_SERIES.range_words(a, n);
  auto d = storage_test::make_raid(folder, {{RAID_0, 1}}, 1 << 20);
  std::vector<std::string> folders;
  for (const L0_Descriptor& p : d->config.groups[0].paths) {
    clear_swap_directory(p.path);
    folders.push_back(p.path);
  }
  const bool resume = file_exists(join_path(folder, CHECKPOINT_FILE_NAME));
  CheckpointFile cp(VERSION, resume, folder);
  if (resume) cp.remove_stale_objects(folders);
  u64_t disk = 0, memory = 0;
  kzp_mul_memory_S(swap64_registry(), disk, memory, e + 64, 262144, 4, false);
  // Never below what a quarter of the range needs in memory, so that the
  // splits end (the 32-bit program's swap products need little memory).
  const BlockWorkspace quarter = block_workspace<u64_t>(e / 4, RANGE_SERIES.level_pad, 4, true);
  const u64_t t = quarter.words;
  memory = std::max(memory, round64(quarter.scratch_bytes) + 2 * round64(8 * (t / 2)) + 5 * round64(8 * t));
  std::vector<u64_t> area(memory / 8 + 16);
  NoParallelizer none;
  SwapRunContext ctx;
  ctx.tables = &lookup_tables_for_size(4 * e * 64 + 4096)->tables;
  ctx.framework = &none;
  ctx.tasks = 4;
  ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = (upL_t)memory;
  ctx.swap = d.get();
  ctx.checkpoint = &cp;
  const u64_t first = cp.sequence_number;
  SwapFloatO P, Q, R, T;
  {
    auto frame = cp.push_frame("test()");
    S_BSR(RANGE_SERIES, ctx, P, Q, R, T, 0, a, n);
  }
  RangeResult r{range_text(P, Q, R, T), cp.sequence_number - first};
  P = SwapFloatO(), Q = SwapFloatO(), R = SwapFloatO(), T = SwapFloatO();
  cp.complete();
  return r;
}

bool range_child(const std::string& folder, u64_t a, u64_t n, int kill_point) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    kzp_test::prepare_fatal_child();
    events = 0;
    kill_at = kill_point;
    CheckpointFile::write_stage_hook = [](int) {
      if (++events == kill_at) raise(SIGKILL);
    };
    try {
      std::ofstream(folder + "/result") << range_in_swap(folder, a, n).text;
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return true;
}

}  // namespace

TEST(EulerSwap, RangesSplitInSwapEqualTheRangeInMemory) {
  // A/B ranges larger than the working memory: split over two levels at
  // least, each level's halves checkpointed, joined exactly in swap; killed
  // in a spread of the splits' checkpoint writes, the resumed run ends with
  // the same numbers. An odd start puts the split's rounding to an even
  // index to work.
  for (u64_t a : {u64_t(0), u64_t(3001)}) {
    const u64_t n = a + (X64 ? 60000 : 6000);
    const std::string expected = range_in_memory(a, n);
    RangeResult r;
    {
      TempFolder dir;
      kzp_test::ScopedCapture quiet;
      r = range_in_swap(dir.path, a, n);
    }
    EXPECT_GE(r.commits, 4u) << "a " << a;  // two levels at least
    EXPECT_TRUE(r.text == expected) << "a " << a;
    const int total = (int)r.commits * 6;
    for (int k = 2; k <= total; k += total / 4) {
      TempFolder dir;
      bool finished = range_child(dir.path, a, n, k);
      EXPECT_FALSE(finished) << "a " << a << " kill point " << k;
      for (int again = 0; !finished && again < 3; again++) finished = range_child(dir.path, a, n, -1);
      ASSERT_TRUE(finished) << "a " << a << " kill point " << k;
      std::ifstream in(dir / "result");
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(text == expected) << "a " << a << " kill point " << k;
      EXPECT_FALSE(file_exists(dir / CHECKPOINT_FILE_NAME)) << "a " << a << " kill point " << k;
    }
  }
}

// Sums the one-term range [1000, 1001) with no working memory at all.
void one_term_without_memory() {
  kzp_test::prepare_fatal_child();
  const SwapABSeries series(14);
  Rig rig(0, nullptr);
  SwapFloatO P, Q, R, T;
  S_BSR(series, rig.ctx, P, Q, R, T, 0, 1000, 1001);
  std::exit(0);
}

TEST(EulerSwapDeathTest, AOneTermRangeThatDoesNotFitStops) {
  // A one-term range cannot be split: the run ends rather than splitting it
  // into itself for ever.
  EXPECT_EXIT(one_term_without_memory(), testing::ExitedWithCode(1),
              "Series_EulerGamma_BM_AB::S_BSR_End\\(\\): Insufficient Allocated Space");
}
