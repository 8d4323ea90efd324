// Pi (or the Euler-Mascheroni constant, plain or refined Brent-McMillan)
// computed over swap files against the same computation in memory, in one
// process: the swap run gets a fraction of the memory the RAM run needs (1/4
// by default) and one folder on a local disk. Prints both times, their ratio,
// and the checkpoint commits' share of the swap run (the time from the start
// of each checkpoint write to the release of the old checkpoint's data).
//
//   swap_run_bench [--quick] [--digits N] [--tasks T] [--fraction F] [--folder DIR]
//                  [--constant pi|gamma|gamma-refined]
//
// --quick: 100,000 digits; checks that both runs agree (also without it).
#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "constants/euler.h"
#include "constants/pi.h"
#include "constants/runnable.h"
#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "platform/console/console.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/stack_allocator.h"
#include "series/p2b3_swap.h"
#include "storage/checkpoint/checkpoint_file.h"
#include "storage/raid/raid_descriptor.h"
#include "storage/swap_folders.h"

using namespace tarnex;
using namespace kzp;

namespace {

// Seconds on the monotonic steady clock; only differences between two calls are meaningful.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Filled in by the checkpoint write-stage hook: stage 1 stores the start, stage 6 adds the elapsed
// time and counts one commit.
double commit_seconds = 0, commit_start = 0;
u64_t commits = 0;

}  // namespace

int main(int argc, char** argv) {
  u64_t digits = 100000000;
  upL_t tasks = 8;
  double fraction = 0.25;
  std::string folder = "swap_run_bench.tmp";
  std::string constant = "pi";
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // When an option is the last argument its value is "", so "--digits" at the end parses as 0;
    // the i++ then ends the loop.
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--quick") {
      digits = 100000;
    } else if (a == "--digits") {
      digits = std::strtoull(v, nullptr, 10), i++;
    } else if (a == "--tasks") {
      tasks = (upL_t)std::strtoull(v, nullptr, 10), i++;
    } else if (a == "--fraction") {
      fraction = std::strtod(v, nullptr), i++;
    } else if (a == "--folder") {
      folder = v, i++;
    } else if (a == "--constant" &&
               (std::string(v) == "pi" || std::string(v) == "gamma" || std::string(v) == "gamma-refined")) {
      constant = v, i++;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  ::mkdir(folder.c_str(), 0755);
  // Hex digits for the same precision, rounded down plus one; for example 100,000 digits gives
  // 83,049.
  const u64_t hex = (u64_t)((double)digits * 0.8304820237218405) + 1;
  // Two hex digits per byte of wtype, plus two words; with an 8-byte wtype, 83,049 hex digits give
  // 83,049 / 16 + 2 = 5,192 words.
  const DigitCounts counts{hex / (2 * sizeof(wtype)) + 2, digits, hex};
  struct Null : Console::OutputSink {
    void write(const char*, upL_t) override {}
    void set_attribute(int) override {}
  } null_sink;
  // Both runs write to a sink that drops everything; the previous sink is restored once both are
  // done.
  Console::OutputSink* previous = Console::set_output_sink(&null_sink);
  // A single task gets the "none" framework instead of the default parallelizer.
  std::unique_ptr<BasicParallelizer> framework = tasks > 1 ? default_parallelizer() : make_parallelizer("none");
  framework->start();
  const u64_t p = swap_precision(counts.precision);
  // One set of tables, sized for 2p + 400 words of 64 bits, serves both runs.
  const LookupTables* tables = &lookup_tables_for_size((2 * p + 400) * 64)->tables;

  // In memory.
  const bool pi = constant == "pi", refined = constant == "gamma-refined";
  // The refined variant uses an exponent one lower than the plain one.
  const u32_t b = (u32_t)euler_exponent_for(counts.precision) - (refined ? 1 : 0);
  std::unique_ptr<ConstantFormula_B> ram_owned;
  if (pi)
    ram_owned = std::make_unique<Pi_Chudnovsky_B>(Pi_Chudnovsky_formula(), counts, tasks);
  else
    ram_owned = std::make_unique<EulerGamma_BM_B>(refined, b, counts, tasks);
  ConstantFormula_B& ram_formula = *ram_owned;
  const u64_t ram_need = ram_formula.memory_bytes;
  std::vector<u64_t> ram_words;
  double ram_seconds = 0;
  {
    RunContext ctx;
    ctx.tables = tables;
    ctx.framework = framework.get();
    ctx.tasks = tasks;
    // The arena holds the formula's stated memory plus 0x100040 bytes of slack.
    StackAllocator arena(nullptr, (upL_t)(ram_need + 0x100040));
    ctx.allocator = &arena;
    BigFloat<wtype> out;
    const double t0 = now();
    ram_formula.compute(out, ctx);
    ram_seconds = now() - t0;
    std::vector<wtype> w(out.T, out.T + out.L);
    // Regroups the wtype words into u64 words so they can be compared with the swap result, which
    // is read as 8-byte words; a trailing partial group is dropped.
    for (size_t i = 0; i + sizeof(u64_t) / sizeof(wtype) <= w.size(); i += sizeof(u64_t) / sizeof(wtype)) {
      u64_t x = 0;
      std::memcpy(&x, &w[i], sizeof(u64_t));
      ram_words.push_back(x);
    }
    // The result's buffer is freed here through its base pointer.
    aligned_free(out.base);
  }

  // Over swap files, with the fraction of that memory (never below what the
  // swap computation needs at least).
  std::unique_ptr<ConstantFormula_S> swap_owned;
  // Only the minimums feed the memory choice; the disk estimates are filled in but not used.
  u64_t series_min = 0, disk = 0, product_disk = 0, product_min = 0;
  if (pi) {
    auto f = std::make_unique<Pi_Series_S>(Pi_Chudnovsky_formula(), counts, tasks, 0, 262144);
    estimate_series_S(*f->series, p, 0, 262144, tasks, series_min, disk);
    swap_owned = std::move(f);
  } else {
    // The A/B sums' last block, and the correction's.
    const SwapABSeries ab(b);
    const PSRPlan plan = make_PSR_plan(ab, p, 1.0);
    // For the Euler sums the minimum is the need of the PSR plan's last block.
    series_min = S_PSR_block_need(ab, plan, plan.blocks.size() - 1, tasks);
    const u64_t pc = euler_correction_words_of<u64_t>(b, p);
    // Only the refined variant has a correction series, and only when it has words at this
    // precision.
    if (refined && pc > 0) {
      u64_t c_min = 0, c_disk = 0;
      estimate_series_S(Series_EulerGamma_BMR_C<u64_t>(b), pc, 0, 262144, tasks, c_min, c_disk);
      series_min = std::max(series_min, c_min);
    }
    if (refined)
      swap_owned = std::make_unique<EulerGamma_BMR_S>(b, counts, tasks, 0, 262144);
    else
      swap_owned = std::make_unique<EulerGamma_BM_S>(b, counts, tasks, 0, 262144);
  }
  ConstantFormula_S& swap_formula = *swap_owned;
  // The minimum memory for a swap product of 2p + 200 words.
  kzp_mul_memory_S(swap64_registry(), product_disk, product_min, 2 * p + 200, 262144, tasks, false);
  // For example, with a RAM need of 400 MiB and the default fraction this is 100 MiB, unless a
  // minimum is larger.
  const u64_t memory = std::max({(u64_t)((double)ram_need * fraction), series_min, product_min});
  double swap_seconds = 0;
  std::vector<u64_t> swap_words;
  {
    auto d = std::make_unique<RaidFileDescriptor>();
    d->config.add_group(RAID_0);
    d->config.add_path(0, folder);
    d->config.LCM();
    // The configuration has one RAID-0 group with one path and 64 MiB buffers; LCM() runs before
    // the buffer size is set.
    d->config.set_buffer_size(1 << 26);
    d->allocate_buffers(nullptr);
    // Removes swap files left in the folder by an earlier run.
    clear_swap_directory(d->config.groups[0].paths[0].path);
    CheckpointFile cp("swap_run_bench", false, folder);
    CheckpointFile::write_stage_hook = [](int stage) {
      if (stage == 1) commit_start = now();
      if (stage == 6) commit_seconds += now() - commit_start, commits++;
    };
    LargeHeapBuffer block(default_allocator);
    // The extra 128 bytes leave room for the 64-byte rounding of the pointer below and still
    // provide `memory` usable bytes.
    block.allocate(framework.get(), tasks, "", (upL_t)(memory + 128), 64);
    SwapRunContext ctx;
    ctx.tables = tables;
    ctx.framework = framework.get();
    ctx.tasks = tasks;
    ctx.scratch = (void*)(((uintptr_t)block.data + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = (upL_t)memory;
    ctx.swap = d.get();
    ctx.checkpoint = &cp;
    const double t0 = now();
    SwapFloatO out = swap_formula.compute(ctx);
    swap_seconds = now() - t0;
    swap_words.resize(out.L);
    // The result is read back from its swap file as L 8-byte words starting at its offset.
    out.T.file->read(out.T.offset, 8 * out.L, swap_words.data());
    // The result is reset before the checkpoint is completed, and the hook is cleared after that,
    // so later checkpoint writes are not timed.
    out = SwapFloatO();
    cp.complete();
    CheckpointFile::write_stage_hook = nullptr;
    block.release();
  }
  Console::set_output_sink(previous);

  // The top words of both results, down to the precision's guard words.
  const size_t compare =
      std::min(ram_words.size(), swap_words.size()) > 4 ? std::min(ram_words.size(), swap_words.size()) - 4 : 0;
  bool agree = compare > 0;
  // Compares from the most significant word, at the end of each vector, downward.
  for (size_t i = 1; i <= compare && agree; i++)
    agree = ram_words[ram_words.size() - i] == swap_words[swap_words.size() - i];

  std::printf("%s, %llu digits, %llu tasks, one folder (%s)\n", constant.c_str(), (unsigned long long)digits,
              (unsigned long long)tasks, folder.c_str());
  std::printf("  %-28s %12.1f MiB\n", "RAM run memory", ram_need / 1048576.0);
  std::printf("  %-28s %12.1f MiB  (%.2f of it)\n", "swap run working memory", memory / 1048576.0,
              (double)memory / (double)ram_need);
  std::printf("  %-28s %12.3f s\n", "RAM run", ram_seconds);
  std::printf("  %-28s %12.3f s\n", "swap run", swap_seconds);
  // With a target of 3, a ratio of 2.5 means the swap run took two and a half times the RAM run.
  std::printf("  %-28s %12.2f   (target <= 3)\n", "ratio swap / RAM", swap_seconds / ram_seconds);
  std::printf("  %-28s %12llu   %.3f s = %.2f %% of the swap run (target < 2 %%)\n", "checkpoint commits",
              (unsigned long long)commits, commit_seconds, 100.0 * commit_seconds / swap_seconds);
  std::printf("%s\n", agree ? "swap and RAM agree" : "swap and RAM DIFFER");
  // The exit code is 0 only when the compared words all match.
  return agree ? 0 : 1;
}
