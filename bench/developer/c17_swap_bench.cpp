// The out-of-core C17 square against the in-memory C17 square, in one run:
// an operand of n 64-bit words (2^24, or the largest C17 takes), squared over
// swap files with a work buffer of 1/fraction of its transform (swap folder in
// the page cache: a tmpfs folder), and in memory. No target: the ratio is
// reported. Both squares are compared; a difference makes the program exit
// with 1. Times are the minimum of --samples runs.
//
// Usage: c17_swap_bench [--quick] [--words N] [--fraction F] [--tasks T]
//                       [--folder tmpfs-path] [--samples S]
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "multiply/c17/c17_swap_transform.h"
#include "multiply/catalogue.h"
#include "multiply/swap_multiplier.h"
#include "platform/parallel/frameworks.h"
#include "multiply/lookup_storage.h"
#include "platform/parallel/threads.h"
#include "storage/raid/raid_descriptor.h"

using namespace kzp;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <typename F>
double best_time(int samples, F&& f) {
  double best = 1e300;
  for (int i = 0; i < samples; i++) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  return best;
}

struct Aligned {
  std::vector<u64_t> area;
  void* data;
  explicit Aligned(u64_t bytes) : area(bytes / 8 + 512) {
    data = (void*)(((uintptr_t)area.data() + 4095) & ~(uintptr_t)4095);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  u64_t words = (u64_t)1 << 24, fraction = 4, tasks = 0;
  int samples = 1;
  std::string folder = "/dev/shm/tarnex-c17-swap-bench";
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--quick")
      quick = true;
    else if (arg == "--words")
      words = std::strtoull(next().c_str(), nullptr, 10);
    else if (arg == "--fraction")
      fraction = std::strtoull(next().c_str(), nullptr, 10);
    else if (arg == "--tasks")
      tasks = std::strtoull(next().c_str(), nullptr, 10);
    else if (arg == "--folder")
      folder = next();
    else if (arg == "--samples")
      samples = std::atoi(next().c_str());
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (quick) words = (u64_t)1 << 15, folder = "c17_swap_bench_files";
  ::mkdir(folder.c_str(), 0755);
  if (tasks == 0) tasks = std::max<u64_t>(1, Threads::active_processors());
  const Multiplier64& ram = *get_multiplier_ram64("C17");
  const SwapMultiplier& swap = *get_multiplier_swap64("C17");
  // The largest square C17 takes.
  words = std::min<u64_t>(words, ram.limit / 128);
  const u64_t n = words, L = 2 * n;
  SpawnParallelizer fw;

  LookupTableEntry entry;
  {
    LookupTableSet set;
    ram.reserve_table(set, L * 64);
    swap.reserve_table(set, L * 64);
    LookupTableBuffer::allocate_and_build(entry, set);
  }
  const LookupTables* tables = &entry.tables;

  std::mt19937_64 rng(1);
  std::vector<u64_t> a(n);
  for (u64_t& w : a) w = rng();

  // In memory.
  std::vector<u64_t> sq(L);
  double t_ram = 0;
  {
    MulContext m;
    m.tables = tables;
    m.framework = &fw;
    m.tasks = tasks;
    const u64_t bytes = ram.get_memory(L, tasks);
    Aligned area(bytes);
    m.scratch = area.data;
    m.scratch_bytes = bytes;
    t_ram = best_time(samples, [&] { ram.sqr(m, sq.data(), a.data(), n); });
  }

  // Over swap, with 1/fraction of the transform as buffer.
  auto d = std::make_unique<RaidFileDescriptor>();
  d->config.add_group(RAID_0);
  d->config.add_path(0, folder);
  d->config.LCM();
  d->config.set_buffer_size(RAID_DEFAULT_BUFFER);
  d->allocate_buffers(nullptr);
  const auto probe = swap.new_transform(tables, L, 0, d->min_io_logical, &fw, tasks);
  const u64_t bytes = std::max(probe->transform_bytes / fraction, probe->scratch_bytes);
  Aligned buffer(bytes);
  const auto t = swap.new_transform(tables, L, bytes, d->min_io_logical, &fw, tasks);
  const C17_SwapTransform& ct = dynamic_cast<const C17_SwapTransform&>(*t);
  auto A = d->make_swapfile_u64(n, "A.sf");
  A->write(0, 8 * n, a.data());
  std::unique_ptr<SwapFile> C;
  const double t_swap = best_time(samples, [&] {
    C.reset();
    t->square_to_swapfile<u64_t>(C, *d, "C.sf", L, 0, L, {A.get(), 0}, n, buffer.data, bytes, nullptr);
  });
  std::vector<u64_t> got(L);
  C->read(0, 8 * L, got.data());
  C.reset();
  A.reset();
  const bool ok = got == sq;
  const NTT_Parameters& p = ct.params;
  std::printf("C17 square of %llu words (f = %d, m = %d, k = %d, %llu task(s)): transform %.1f MiB, buffer %.1f MiB\n",
              (unsigned long long)n, p.f, p.m, p.k, (unsigned long long)tasks, ct.transform_bytes / 1048576.0,
              bytes / 1048576.0);
  std::printf("  a = %u of %u row levels, %u pass(es) of %u, strides of %u\n", ct.memory_levels, ct.row_levels,
              ct.pass_count, ct.pass_levels, ct.stride_levels);
  std::printf("  in memory %.3f s   over swap %.3f s   ratio %.2f\n", t_ram, t_swap, t_swap / t_ram);
  std::printf(ok ? "all products agree\n" : "MISMATCH: the square over swap differs from the in-memory square\n");
  return ok ? 0 : 1;
}
