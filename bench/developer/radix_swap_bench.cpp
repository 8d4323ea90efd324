// The radix conversion over swap files against the same conversion in memory
// and GMP's mpz_get_str, in one run.
//
// For each size, one random fraction of L words converted into d = n / 19 + 3
// words of 10^19:
//   memory  the in-memory conversion, its whole block in memory;
//   swap    the conversion over swap files (a tmpfs folder: the page cache)
//           with the working memory a swap run gives the digit output (the
//           output's own need, at least the swap products' need);
//   gmp     mpz_get_str of the L-word integer, one thread (the floor).
// Times are the minimum of --samples runs; the ratios are swap time over
// memory time (target: <= 3, the bar of the swap products) and GMP's time over
// ours. The swap words must equal the memory words; a difference makes the
// program exit with 1.
//
// Usage: radix_swap_bench [--quick] [--digits d1,d2,...] [--tasks T] [--samples S]
//                         [--folder tmpfs-path]
#include <gmp.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "numbers/swap_float.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"
#include "radix/cbr_swap.h"
#include "radix/digit_output_swap.h"
#include "storage/raid/raid_descriptor.h"

using namespace kzp;

namespace {

constexpr u64_t R = DecimalRadix<u64_t>::R;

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

std::unique_ptr<RaidFileDescriptor> descriptor(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  auto d = std::make_unique<RaidFileDescriptor>();
  d->config.add_group(RAID_0);
  d->config.add_path(0, folder);
  d->config.LCM();
  d->config.set_buffer_size(RAID_DEFAULT_BUFFER);
  d->allocate_buffers(nullptr);
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<u64_t> sizes = {10000000, 50000000};
  u64_t tasks = 0;
  int samples = 1;
  bool quick = false;
  std::string folder = "/dev/shm/tarnex-radix-swap-bench";
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--quick") {
      quick = true;
      sizes = {200000, 1000000};
    } else if (a == "--digits" && i + 1 < argc) {
      sizes.clear();
      for (char* p = argv[++i]; *p;) {
        sizes.push_back(std::strtoull(p, &p, 10));
        if (*p == ',') p++;
      }
    } else if (a == "--tasks" && i + 1 < argc) {
      tasks = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--samples" && i + 1 < argc) {
      samples = std::atoi(argv[++i]);
    } else if (a == "--folder" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: radix_swap_bench [--quick] [--digits d1,...] [--tasks T] [--samples S] [--folder F]\n");
      return 2;
    }
  }
  if (tasks == 0) tasks = Threads::active_processors();
  std::unique_ptr<BasicParallelizer> fw = make_parallelizer(tasks == 1 ? "none" : "pushpool");
  auto swap = descriptor(folder);
  bool failed = false;

  std::printf("%12s %10s %10s %10s %12s %12s %10s %10s\n", "digits", "memory s", "swap s", "gmp s", "memory MiB",
              "swap MiB", "swap/mem", "gmp/swap");
  for (u64_t n : sizes) {
    const u64_t d = swap_decimal_words(n);
    const u64_t L = (u64_t)((double)d * (19 * 3.321928094887362 / 64)) + 4;
    std::mt19937_64 rng(n);
    std::vector<u64_t> x(L);
    for (u64_t& w : x) w = rng();
    const LookupTables* tables = &lookup_tables_for_size(4 * (d + 16) * 64)->tables;

    // In memory.
    const u64_t ram_bytes = cbr_memory_bytes<u64_t>(R, d, (upL_t)tasks);
    Aligned block(ram_bytes);
    std::vector<u64_t> ram_words(d);
    const double t_ram = best_time(samples, [&] {
      CBRv2_convert_ram<u64_t>(tables, R, ram_words.data() + d, d, nullptr, x.data() + L, (upL_t)L, block.data,
                               fw.get(), (upL_t)tasks, nullptr);
    });

    // Over swap.
    u64_t disk = 0, products = 0;
    kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, (upL_t)swap->min_io_logical, (upL_t)tasks, false);
    const u64_t swap_bytes = std::max(swap_output_memory(L, n, 0, (upL_t)tasks), products);
    Aligned work(swap_bytes);
    SwapRunContext ctx;
    ctx.tables = tables;
    ctx.framework = fw.get();
    ctx.tasks = (upL_t)tasks;
    ctx.scratch = work.data;
    ctx.scratch_bytes = (upL_t)swap_bytes;
    ctx.swap = swap.get();
    std::unique_ptr<SwapFile> xf = swap->make_swapfile_u64(L, "x.sf");
    xf->write(0, 8 * L, x.data());
    SwapFloatO X(xf, L, L, -(s64_t)L);
    std::vector<u64_t> swap_words(d);
    const double t_swap = best_time(samples, [&] {
      std::unique_ptr<SwapFile> out = swap->make_swapfile_u64(d, "kqr_R.sf");
      if (CBRv2_convert_swap(ctx, *out, d, X) != 0) failed = true;
      out->read(0, 8 * d, swap_words.data());
    });
    if (swap_words != ram_words) {
      std::printf("  MISMATCH at %llu digits\n", (unsigned long long)n);
      failed = true;
    }

    // GMP: the decimal text of the L-word integer.
    mpz_t z;
    mpz_init(z);
    mpz_import(z, L, -1, 8, 0, 0, x.data());
    std::vector<char> text(mpz_sizeinbase(z, 10) + 2);
    const double t_gmp = best_time(quick ? 1 : samples, [&] { mpz_get_str(text.data(), 10, z); });
    mpz_clear(z);

    std::printf("%12llu %10.3f %10.3f %10.3f %12.1f %12.1f %10.2f %10.2f\n", (unsigned long long)n, t_ram, t_swap,
                t_gmp, ram_bytes / 1048576.0, swap_bytes / 1048576.0, t_swap / t_ram, t_gmp / t_swap);
  }
  std::printf(failed ? "MISMATCH\n" : "all conversions agree\n");
  return failed ? 1 : 0;
}
