// Pi in swap mode with a working memory so small that the series engine must
// split its first blocks in swap: its hexadecimal digits against MPFR's
// fingerprint, uninterrupted and after kills at every stage of a spread of
// checkpoint writes (each later start resumes from the checkpoint on disk).
// And the ranges of both series kinds split over several levels in swap
// against the same ranges computed in memory, word for word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include "bench/validation/checksums.h"
#include "constants/catalan.h"
#include "constants/e.h"
#include "constants/pi.h"
#include "series/bbp_swap.h"
#include "multiply/catalogue.h"
#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "platform/parallel/frameworks.h"
#include "series/p2b3_swap.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/raw_file.h"
#include "storage/swap_folders.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/raid/raid_test_util.h"

using namespace tarnex;
using namespace kzp;
using storage_test::TempFolder;

namespace {

const char* const VERSION = "pi swap test";
// sha256_fold64 of MPFR's first 8,305 hexadecimal digits of Pi after the point.
constexpr unsigned long long PI_HEX_8305 = 0x433a4ad9aafd5839ull;
constexpr u64_t HEX = 8305;

constexpr bool X64 = sizeof(wtype) == 8;

// vesk: 200,000 digits: at this size the first block needs more than the
// swap products do, so it cannot stay in memory. corvo (under emulation):
// 10,000 digits, the series in memory, the formula's steps in swap.
DigitCounts counts() {
  DigitCounts c;
  c.decimal = X64 ? 200000 : 10000;
  c.hex = X64 ? 166096 : HEX;
  c.precision = c.hex / (2 * sizeof(wtype)) + 2;
  return c;
}

// The hexadecimal digits after the point of a result in [3, 4).
std::string hex_fraction(const SwapFloat& x) {
  std::vector<u64_t> w(x.L);
  x.T.file->read(x.T.offset, 8 * x.L, w.data());
  std::string s;
  for (upL_t i = x.L - 1; i-- > 0;) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", (unsigned long long)w[i]);
    s += buf;
  }
  return s;
}

int events = 0;
int kill_at = -1;

struct Result {
  std::string hex;
  u64_t commits = 0;
};

// One start in the folder: resumes when a checkpoint is there. The working
// memory is what the plan's last block and the swap products need, so the
// earlier blocks are summed, and the first ones split, in swap.
Result run_once(const std::string& folder, upL_t tasks) {
  auto d = storage_test::make_raid(folder, {{RAID_0, 2}}, 1 << 20);
  std::vector<std::string> folders;
  for (const L0_Descriptor& p : d->config.groups[0].paths) {
    clear_swap_directory(p.path);
    folders.push_back(p.path);
  }
  const bool resume = file_exists(join_path(folder, CHECKPOINT_FILE_NAME));
  CheckpointFile cp(VERSION, resume, folder);
  if (resume) cp.remove_stale_objects(folders);
  Pi_Series_S formula(Pi_Chudnovsky_formula(), counts(), tasks, 0, 262144);
  const u64_t p = swap_precision(counts().precision);
  const PSRPlan plan = make_PSR_plan(*formula.series, p, 1.0);
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 2 * p + 200, 262144, tasks, false);
  const u64_t memory = std::max(S_PSR_block_need(*formula.series, plan, plan.blocks.size() - 1, tasks), products);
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
  SwapFloatO out = formula.compute(ctx);
  Result r{hex_fraction(out), cp.sequence_number - first};
  out = SwapFloatO();
  cp.complete();
  return r;
}

// A number as (exponent, words) with its low zero words removed.
std::pair<s64_t, std::vector<u64_t>> normalized(s64_t exp, std::vector<u64_t> w) {
  size_t z = 0;
  while (z < w.size() && w[z] == 0) z++;
  w.erase(w.begin(), w.begin() + z);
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

bool run_child(const std::string& folder, int kill_point) {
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
      std::ofstream(folder + "/result") << run_once(folder, 2).hex;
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

TEST(PiSwap, DigitsWithTheFirstBlocksSplitInSwap) {
  for (upL_t tasks : {1, 3}) {
    TempFolder dir;
    kzp_test::ScopedCapture quiet;
    const Result r = run_once(dir.path, tasks);
    ASSERT_GE(r.hex.size(), HEX);
    EXPECT_EQ(sha256_fold64(r.hex.data(), HEX), PI_HEX_8305) << "tasks " << tasks;
    // A block merged in swap: more commits than the formula's own three.
    EXPECT_GE(r.commits, X64 ? 5u : 3u) << "tasks " << tasks;
    EXPECT_FALSE(file_exists(dir / CHECKPOINT_FILE_NAME));
  }
}

TEST(PiSwap, KilledInACheckpointWriteResumesToTheSameDigits) {
  // Every write has six stages; a spread of them over the run (all of them
  // with TARNEX_KILL_SWEEP=1).
  const char* sweep = std::getenv("TARNEX_KILL_SWEEP");
  const int step = sweep != nullptr && sweep[0] == '1' ? 1 : 3;
  int total = 0;
  {
    TempFolder dir;
    kzp_test::ScopedCapture quiet;
    total = (int)run_once(dir.path, 2).commits * 6;
  }
  int kills = 0;
  for (int k = 1; k <= total; k += step) {
    TempFolder dir;
    bool finished = run_child(dir.path, k);
    kills += finished ? 0 : 1;
    for (int again = 0; !finished && again < 3; again++) finished = run_child(dir.path, -1);
    ASSERT_TRUE(finished) << "kill point " << k;
    std::ifstream in(dir / "result");
    std::string hex;
    in >> hex;
    ASSERT_GE(hex.size(), HEX) << "kill point " << k;
    EXPECT_EQ(sha256_fold64(hex.data(), HEX), PI_HEX_8305) << "kill point " << k;
    EXPECT_FALSE(file_exists(dir / CHECKPOINT_FILE_NAME)) << "kill point " << k;
  }
  // corvo (emulated) runs the smaller computation with fewer commits.
  EXPECT_GE(kills, X64 ? 10 : 5);
}

TEST(PiSwap, RangesSplitInSwapEqualTheRangeInMemory) {
  // A range far larger than the working memory: split over several levels,
  // each level's halves checkpointed, joined exactly in swap.
  const Series_Pi_Chudnovsky<u64_t> series;
  // corvo's swap products need more memory than such a range at any size it
  // can run under emulation in reasonable time: vesk only.
  if (!X64) GTEST_SKIP() << "the range would fit the swap products' memory";
  const u64_t n = 60000;
  const u64_t e = series.range_words(0, n);
  // The exact range in memory, with room to spare.
  const BlockWorkspace ws = block_workspace<u64_t>(e, series.level_pad, 1, false);
  std::vector<u64_t> big(ws.scratch_bytes / 8 + 4 * ws.words + 64);
  u64_t* base = (u64_t*)(((uintptr_t)big.data() + 63) & ~(uintptr_t)63);
  const upL_t t = (upL_t)ws.words;
  ExactFloat<u64_t> P(base, t), Q(base + t, t), R(base + 2 * t, t), D(base + 3 * t, t);
  NoParallelizer none;
  MulContext mc;
  mc.tables = &lookup_tables_for_size(4 * e * 64 + 4096)->tables;
  mc.framework = &none;
  mc.scratch = base + 4 * t + 8;
  mc.scratch_bytes = (upL_t)ws.scratch_bytes;
  series.B_BSR(mc, nullptr, P, Q, R, D, 0, n, t, 1);

  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
  CheckpointFile cp(VERSION, false, dir.path);
  u64_t disk = 0, memory = 0;
  kzp_mul_memory_S(swap64_registry(), disk, memory, e + 64, 262144, 1, false);
  std::vector<u64_t> area(memory / 8 + 16);
  SwapRunContext ctx;
  ctx.tables = mc.tables;
  ctx.framework = &none;
  ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = (upL_t)memory;
  ctx.swap = d.get();
  ctx.checkpoint = &cp;
  ASSERT_GT(4 * 8 * ws.words, memory) << "the range would fit";
  SwapFloatO Ps, Qs, Rs;
  {
    kzp_test::ScopedCapture quiet;
    auto frame = cp.push_frame("test()");
    S_BSR(series, ctx, Ps, Qs, Rs, 0, 0, n);
  }
  EXPECT_GE(cp.sequence_number, 4u);  // two levels at least
  EXPECT_EQ(normalized(Ps), normalized(P));
  EXPECT_EQ(normalized(Qs), normalized(Q));
  EXPECT_EQ(normalized(Rs), normalized(R));
  Ps = SwapFloatO();
  Qs = SwapFloatO();
  Rs = SwapFloatO();
  cp.complete();
}

TEST(PiSwap, BBPRangesSplitInSwapEqualTheRangeInMemory) {
  if (!X64) GTEST_SKIP() << "the range would fit the swap products' memory";
  const Series_Catalan_Huvent<u64_t> series;
  const u64_t n = 40000;
  const u64_t e = series.range_words(0, n);
  const BlockWorkspace ws = block_workspace<u64_t>(e, series.level_pad, 1, false);
  std::vector<u64_t> big(ws.scratch_bytes / 8 + 3 * ws.words + 64);
  u64_t* base = (u64_t*)(((uintptr_t)big.data() + 63) & ~(uintptr_t)63);
  const upL_t t = (upL_t)ws.words;
  ExactFloat<u64_t> P(base, t), Q(base + t, t), T(base + 2 * t, t);
  NoParallelizer none;
  MulContext mc;
  mc.tables = &lookup_tables_for_size(4 * e * 64 + 4096)->tables;
  mc.framework = &none;
  mc.scratch = base + 3 * t + 8;
  mc.scratch_bytes = (upL_t)ws.scratch_bytes;
  series.B_BSR(mc, P, Q, T, 0, n, t, 1, nullptr);

  TempFolder dir;
  auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
  CheckpointFile cp(VERSION, false, dir.path);
  u64_t disk = 0, memory = 0;
  kzp_mul_memory_S(swap64_registry(), disk, memory, e + 64, 262144, 1, false);
  std::vector<u64_t> area(memory / 8 + 16);
  SwapRunContext ctx;
  ctx.tables = mc.tables;
  ctx.framework = &none;
  ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = (upL_t)memory;
  ctx.swap = d.get();
  ctx.checkpoint = &cp;
  ASSERT_GT(3 * 8 * ws.words, memory) << "the range would fit";
  SwapFloatO Ps, Qs;
  {
    kzp_test::ScopedCapture quiet;
    auto frame = cp.push_frame("test()");
    S_BSR(series, ctx, Ps, Qs, 0, 0, n);
  }
  EXPECT_GE(cp.sequence_number, 4u);
  EXPECT_EQ(normalized(Ps), normalized(P));
  EXPECT_EQ(normalized(Qs), normalized(Q));
  Ps = SwapFloatO();
  Qs = SwapFloatO();
  cp.complete();
}

// The series engines over swap with no working memory at all: a one-term
// range cannot be split, and no block of the plan can start the sum in
// memory. Each stops the run in its own words.
void swap_series_without_memory(int step) {
  kzp_test::prepare_fatal_child();
  static TempFolder dir;  // static: removed when the run ends through exit()
  CheckpointFile cp(VERSION, false, dir.path);
  NoParallelizer none;
  SwapRunContext ctx;  // no swap storage: nothing reaches it
  ctx.framework = &none;
  ctx.checkpoint = &cp;
  const Series_Pi_Chudnovsky<u64_t> pi;
  const Series_Catalan_Huvent<u64_t> catalan;
  SwapFloatO P, Q, R;
  auto frame = cp.push_frame("test()");
  if (step == 0) S_BSR(pi, ctx, P, Q, R, 0, 1000, 1001);
  if (step == 1) S_BSR(catalan, ctx, P, Q, 0, 1000, 1001);
  if (step == 2) S_PSR(pi, ctx, make_PSR_plan(pi, 1000, 1.0), 0, P, Q);
  if (step == 3) S_PSR(catalan, ctx, make_PSR_plan(catalan, 1000, 1.0), 0, P, Q);
  std::exit(0);
}

TEST(SeriesSwapDeathTest, NoWorkingMemoryStopsTheRunNamingTheEngine) {
  const char* const expected[] = {
      "BSS_P2B3_Type0::S_BSR_End\\(\\): Insufficient Allocated Space",
      "BSS_P2B2_BBP::S_BSR_End\\(\\): Insufficient Allocated Space",
      "BSS_P2B3_Type0::S_PSR_Start\\(\\): Working memory is too small\\.",
      "BSS_P2B2_BBP::S_PSR_Start\\(\\): Working memory is too small\\.",
  };
  for (int step = 0; step < 4; step++) {
    EXPECT_EXIT(swap_series_without_memory(step), testing::ExitedWithCode(1), expected[step]) << step;
  }
}

TEST(ESwap, DigitsWithTheSumSplitInSwap) {
  // e's whole sum is one range: with only the swap products' memory it is
  // split in swap over several levels. exp(1) and exp(-1) against MPFR's
  // first 8,305 hexadecimal digits of e.
  constexpr unsigned long long E_HEX_8305 = 0x646e557c982b07b6ull;
  for (bool alternating : {false, true}) {
    TempFolder dir;
    auto d = storage_test::make_raid(dir.path, {{RAID_0, 1}}, 1 << 20);
    CheckpointFile cp(VERSION, false, dir.path);
    // vesk: a million digits, where the products need less than the whole
    // sum in memory.
    DigitCounts c = counts();
    if (X64) c = DigitCounts{830483 / 16 + 2, 1000000, 830483};
    e_Taylor_S formula(alternating, c, 1, 0, 262144);
    const u64_t p = swap_precision(c.precision);
    u64_t disk = 0, memory = 0;
    kzp_mul_memory_S(swap64_registry(), disk, memory, p + 100, 262144, 1, false);
    // corvo's swap products of this size go through HNT, whose memory lies far
    // below what one term range of the sum needs: the NTT64 row's at least.
    u64_t n64_disk = 0, n64_memory = 0;
    get_multiplier_swap64("NTT64")->get_memory(n64_disk, n64_memory, p + 100, 262144, 1);
    memory = std::max(memory, n64_memory);
    std::vector<u64_t> area(memory / 8 + 16);
    NoParallelizer none;
    SwapRunContext ctx;
    ctx.tables = &lookup_tables_for_size((2 * p + 200) * 64)->tables;
    ctx.framework = &none;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = (upL_t)memory;
    ctx.swap = d.get();
    ctx.checkpoint = &cp;
    kzp_test::ScopedCapture quiet;
    SwapFloatO out = formula.compute(ctx);
    const std::string hex = hex_fraction(out);
    out = SwapFloatO();
    ASSERT_GE(hex.size(), HEX);
    EXPECT_EQ(sha256_fold64(hex.data(), HEX), E_HEX_8305) << "alternating " << alternating;
    if (X64) {  // split twice at least
      EXPECT_GE(cp.sequence_number, 5u) << "alternating " << alternating;
    }
    cp.complete();
  }
}
