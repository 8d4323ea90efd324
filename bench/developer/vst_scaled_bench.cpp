// corvo's VST kernels on scaled doubles (the x87 unit) against the same
// transforms on the integer kernel set, on the same operands: for each length n
// (32-bit words per operand), the time of an n x n-word product by each and
// their ratio, scaled time / integer time (below 1: the x87 form is faster).
// Single-threaded; each time is the minimum per call over several samples, the
// two sampled alternately so that a noisy moment hurts both alike. Both
// products are compared with Karatsuba's; a difference exits with 1.
//
// vesk compiles its copy of the scaled set for the x87 unit (-mfpmath=387
// -mpc64), so that it measures natively what corvo runs; its integer set runs
// on 64-bit registers, which corvo does not have. corvo's own times come from
// the emulator.
//
// Usage: vst_scaled_bench [--lengths a,b,c] [--samples N] [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/developer/vst_scaled_x87.h"
#include "multiply/karatsuba.h"
#include "multiply/vst/vst_block_passes.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_transform.h"
#include "bench/developer/bench_timing.h"
#include "platform/types.h"

using namespace kzp;

namespace {

struct Options {
  std::vector<upL_t> n = {1000, 4000, 16000, 60000};
  int samples = 5;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--quick") {
      o.n = {300, 2000};
      o.samples = 1;
    } else if (a == "--samples" && i + 1 < argc) {
      o.samples = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--lengths" && i + 1 < argc) {
      o.n = bench_timing::parse_lengths(argv[++i]);
    } else {
      std::fprintf(stderr, "Usage: vst_scaled_bench [--lengths a,b,c] [--samples N] [--quick]\n");
      std::exit(2);
    }
  }
  return o;
}

// An entry storage in which the entry (f, m) is built with one kernel set.
struct Tables {
  std::vector<u64_t> entries, tables;
  Tables(u32_t f, u32_t m, u32_t depth, const VST_Kernels& K) : entries(VST_ENTRY_STORAGE_BYTES / 8 + 8, 0) {
    tables.assign(VST_TableEntry::build_bytes(f, m, depth, depth) / 8 + 8, 0);
    VST_TableEntry* e = vst_entry(base(), f, m);
    e->init(vst_prime_set(f, m), depth, depth);
    e->passes.set(&vst_block_passes());
    e->build((char*)(((uintptr_t)tables.data() + 31) & ~(uintptr_t)31), &K);
  }
  void* base() { return (void*)(((uintptr_t)entries.data() + 31) & ~(uintptr_t)31); }
};

// Seconds per call of f: enough calls for about 2e-2 s.
template <class F>
double per_call(F&& f) {
  return bench_timing::per_call(f, 2e-2);
}

// One product; a function of its own per kernel set (Set: 0 integer, 1 scaled),
// so that an instruction count (valgrind --tool=callgrind) shows each set's
// inclusive cost and calls.
template <int Set>
[[gnu::noinline]] void product(VST_Transform& t, std::vector<u32_t>& out, const std::vector<u32_t>& a,
                               const std::vector<u32_t>& b, std::vector<u64_t>& area) {
  static volatile int calls = Set;  // keeps the two instances apart (no folding)
  calls = calls + 1;
  t.mul(out.data(), a.data(), a.size(), b.data(), b.size(), area.data());
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  const VST_Kernels& scaled = vst_bench_scaled_kernels();
  const VST_Kernels& integer = vst_kernels_portable();
  std::printf("VST on scaled doubles (%s) against the integer set (%s), %s build\n", scaled.name, integer.name,
              sizeof(void*) == 4 ? "32-bit" : "64-bit");
  std::printf("%10s %10s %14s %14s %10s\n", "words", "f/m/k", "integer us", "scaled us", "sc/int");
  std::mt19937_64 rng(11);
  bool agree = true;
  for (upL_t n : o.n) {
    const VST_Transform sizes((u64_t)64 * n, 1);
    const NTT_Parameters p = sizes.params;
    const u32_t depth = std::max<u32_t>(8, (u32_t)p.k - vst_row_shift((u32_t)p.m));
    Tables ts((u32_t)p.f, (u32_t)p.m, depth, scaled), ti((u32_t)p.f, (u32_t)p.m, depth, integer);
    VST_Transform t_s(ts.base(), p, nullptr, 1), t_i(ti.base(), p, nullptr, 1);
    std::vector<u32_t> a(n), b(n), want(2 * n), got_s(2 * n), got_i(2 * n);
    for (u32_t& w : a) w = u32_t(rng());
    for (u32_t& w : b) w = u32_t(rng());
    std::vector<u32_t> kscratch(kzp_kscratch_mul(n) + 64);
    kzb_MULB_c32i_mul(a.data(), n, b.data(), n, want.data(), kscratch.data());
    std::vector<u64_t> area_s((2 * t_s.buffer_bytes + t_s.scratch_bytes) / 8 + 16);
    std::vector<u64_t> area_i((2 * t_i.buffer_bytes + t_i.scratch_bytes) / 8 + 16);
    auto run_s = [&] { product<1>(t_s, got_s, a, b, area_s); };
    auto run_i = [&] { product<0>(t_i, got_i, a, b, area_i); };
    run_s();
    run_i();
    if (got_s != want || got_i != want) {
      std::printf("%10lu: a product differs from Karatsuba's (scaled %s, integer %s)\n", (unsigned long)n,
                  got_s == want ? "agrees" : "differs", got_i == want ? "agrees" : "differs");
      agree = false;
      continue;
    }
    double ti_s = 1e30, ts_s = 1e30;
    for (int s = 0; s < o.samples; s++) {
      ti_s = std::min(ti_s, per_call(run_i));
      ts_s = std::min(ts_s, per_call(run_s));
    }
    char shape[32];
    std::snprintf(shape, sizeof(shape), "%d/%d/%d", p.f, p.m, p.k);
    std::printf("%10lu %10s %14.1f %14.1f %10.3f\n", (unsigned long)n, shape, ti_s * 1e6, ts_s * 1e6, ts_s / ti_s);
  }
  std::printf(agree ? "all products agree\n" : "some products differ\n");
  return agree ? 0 : 1;
}
