// Our multiplication algorithms against GMP on the same operands: for every
// algorithm and length, the time of an n x n-word product and of an n-word
// square, GMP's time (mpn_mul, mpn_sqr) and their ratio, GMP time / our time
// (above 1: we are faster). Single-threaded. Each time is the minimum per call
// over several samples, ours and GMP's sampled alternately so that a noisy
// moment hurts both alike; only the ratios mean anything across machines.
//
// Every timed product is compared with GMP's, and an all-ones product is
// checked at each length as well; the guard words after the output and the
// scratch must come back untouched. A wrong product is reported and makes the
// program exit with 1.
//
// "n64" is the 64-bit NTT on one task; "n64-all" the same on every hardware
// thread (or --tasks N) through the push pool (or the framework named with
// --framework); its ratio is against single-threaded GMP. Both run only from
// 16384 words unless named. "n32" and "n32-all" are the 32-bit NTT likewise;
// when n64 (n32) runs in the same run, a table after the rows gives n64's time
// over n32's, and n32's time over n32-all's, at every length both ran.
//
// Usage: mul_bench [--algorithms a,b] [--min N] [--max N] [--lengths a,b,c]
//                  [--samples N] [--quick] [--framework key] [--tasks N]
// "hnt" and "hnt-all" are the hybrid NTT likewise, with tables of their own;
// its tables give n64's time over hnt's and hnt's over hnt-all's. "c17" and
// "c17-all" are the 48-bit-prime NTT likewise, compared with n64 and with each
// other in the same way.
// For the NTT: mul_bench --algorithms n64,n64-all --min 16384 --max 16777216
//              mul_bench --algorithms n32,n64,n32-all --min 16384 --max 16777216
// For HNT:     mul_bench --algorithms n64,hnt,hnt-all --min 65536 --max 4194304
// For C17:     mul_bench --algorithms n64,c17,c17-all --min 16384 --max 4194304
// "vst" and "vst-all" are the VST transform likewise, with the registry's tables.
// "registry" is the library's product ("Ram: 64-bit Word") on one task at any
// length, "registry-all" the same on every hardware thread (or --tasks N):
//              mul_bench --vs-flint --algorithms registry,registry-all --min 16384 --max 16777216
//
// Beside them the FLINT 3 peer (shared/peers/flint3 beside the source tree, or the program named by
// TARNEX_FLINT3 or with --flint; none when it is missing) multiplies the same
// lengths on the same thread counts in the same run: its best time, and FLINT
// time / our time for the product (above 1: we are faster). --flint path.
// For VST:     mul_bench --algorithms vst,n64,vst-all,n64-all --min 16384 --max 16777216
// With --vs-flint only products are timed, ours and FLINT's alternately (a
// sample of each per round, --samples rounds), and GMP computes the reference
// of the timed operands once, untimed: the way to put 2^24-word products beside
// FLINT in minutes on a busy machine.
//              mul_bench --vs-flint --algorithms vst,vst-all --min 16384 --max 16777216
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "multiply/fft/fft_multiplier.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/karatsuba.h"
#include "multiply/lookup_tables.h"
#include "multiply/ntt32/n32_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/c17/c17_multiplier.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/framework_registry.h"
#include "multiply/mul_context.h"
#include "words/kernels.h"
#include <thread>
#include "platform/types.h"

using namespace kzp;

namespace {

using Word = u64_t;
static_assert(sizeof(mp_limb_t) == sizeof(Word), "GMP limbs must be our words");

// An algorithm under test: products of two n-word operands and squares of one,
// into a 2n-word output, with caller scratch of scratch_words(n, square) words.
using MulFn = void (*)(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch);
using SqrFn = void (*)(Word* out, const Word* a, upL_t n, Word* scratch);
using ScratchFn = upL_t (*)(upL_t n, bool square);

struct Algorithm {
  const char* name;
  MulFn mul;
  SqrFn sqr;
  ScratchFn scratch_words;
  // Longest length run unless the algorithm is named on the command line
  // (0: no limit); keeps the quadratic ones from dominating the default run.
  upL_t default_max_length;
  // Shortest length run unless named (0: none).
  upL_t default_min_length = 0;
};

upL_t no_scratch(upL_t, bool) { return 0; }

void basecase_mul(Word* out, const Word* a, const Word* b, upL_t n, Word*) { kzp_mulB(out, a, n, b, n); }
void basecase_sqr(Word* out, const Word* a, upL_t n, Word*) { kzp_sqrB(out, a, n); }

upL_t karatsuba_scratch(upL_t n, bool square) {
  return kzp_kscratch_sum(n, square ? kzp_threshold_sqr<Word>() : kzp_threshold_mul<Word>());
}
void karatsuba_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  kzb_MULB_c64i_elm(out, a, b, n, scratch);
}
void karatsuba_sqr(Word* out, const Word* a, upL_t n, Word* scratch) { kzb_MULB_c64i_sqr(out, a, n, scratch); }

// The products through a multiplier object or the registry get one context:
// the process's lookup tables, no framework, one task, and the caller's
// scratch (aligned up to 64 bytes, hence the extra words).
constexpr upL_t ALIGN_WORDS = 8;
MulContext& bench_context(Word* scratch, upL_t words) {
  static MulContext ctx;
  ctx.framework = nullptr;
  ctx.tasks = 1;
  char* p = reinterpret_cast<char*>(scratch);
  p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
  ctx.scratch = p;
  ctx.scratch_bytes = words > ALIGN_WORDS ? (words - ALIGN_WORDS) * sizeof(Word) : 0;
  return ctx;
}
// Tables for the longest product of the run, set before any product.
const LookupTables* bench_tables = nullptr;
upL_t scratch_for_bytes(upL_t bytes) { return (bytes + sizeof(Word) - 1) / sizeof(Word) + ALIGN_WORDS; }

// The FFT alone, also past its registry row: the process's tables are built
// for the registry's rows, so the FFT gets tables of its own, deep enough for
// the longest FFT product of the run.
const FFT_Multiplier64 fft_multiplier;
LookupTableEntry fft_tables;
// The longest operands the FFT multiplies (its longest product, in words, halved).
constexpr upL_t FFT_LONGEST = FFT_MAX_BITS / 128;
void build_fft_tables(upL_t n) {
  LookupTableSet set;
  fft_multiplier.reserve_table(set, 2 * 64 * (u64_t)n);
  LookupTableBuffer::allocate_and_build(fft_tables, set);
}
upL_t fft_scratch(upL_t n, bool) { return scratch_for_bytes(fft_multiplier.get_memory(2 * n, 1)); }
void fft_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  MulContext& ctx = bench_context(scratch, fft_scratch(n, false));
  ctx.tables = &fft_tables.tables;
  fft_multiplier.mul(ctx, out, a, n, b, n);
}
void fft_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  MulContext& ctx = bench_context(scratch, fft_scratch(n, true));
  ctx.tables = &fft_tables.tables;
  fft_multiplier.sqr(ctx, out, a, n);
}

upL_t hardware_threads() { return std::max<upL_t>(1, std::thread::hardware_concurrency()); }
// The task count and framework of the rows on every hardware thread (--tasks,
// --framework); the framework is made and started before any product, so no
// timed call pays for creating its threads.
upL_t all_tasks = 0;
std::unique_ptr<BasicParallelizer> pool;
upL_t all_threads() { return all_tasks != 0 ? all_tasks : hardware_threads(); }
BasicParallelizer& bench_pool() { return *pool; }

// The registry's own choice ("Ram: 64-bit Word"), on one task and on every
// hardware thread ("registry-all", the framework of n64-all): the library's
// product at any length.
template <bool ALL>
upL_t registry_scratch(upL_t n, bool) {
  return scratch_for_bytes(kzp_mul_memory_B(ram64_registry(), 2 * n, ALL ? all_threads() : 1, false));
}
template <bool ALL>
MulContext& registry_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, registry_scratch<ALL>(n, false));
  ctx.tables = bench_tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <bool ALL>
void registry_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  RamMul64_dispatch_mul(registry_context<ALL>(scratch, n), out, a, n, b, n);
}
template <bool ALL>
void registry_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  RamMul64_dispatch_sqr(registry_context<ALL>(scratch, n), out, a, n);
}

// The 64-bit NTT alone, on one task and on every hardware thread.
const N64_Multiplier64 n64_multiplier;
template <bool ALL>
upL_t n64_scratch(upL_t n, bool) {
  return scratch_for_bytes(n64_multiplier.get_memory(2 * n, ALL ? all_threads() : 1));
}
template <bool ALL>
MulContext& n64_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, n64_scratch<ALL>(n, false));
  ctx.tables = bench_tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <bool ALL>
void n64_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  n64_multiplier.mul(n64_context<ALL>(scratch, n), out, a, n, b, n);
}
template <bool ALL>
void n64_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  n64_multiplier.sqr(n64_context<ALL>(scratch, n), out, a, n);
}

// The 32-bit NTT alone, on one task and on every hardware thread (the same
// framework). It is in no registry row: its tables are its own, built for the
// longest product of the run.
const N32_Multiplier64 n32_multiplier;
LookupTableEntry n32_tables;
void build_n32_tables(upL_t n) {
  LookupTableSet set;
  n32_multiplier.reserve_table(set, 2 * 64 * (u64_t)n);
  LookupTableBuffer::allocate_and_build(n32_tables, set);
}
template <bool ALL>
upL_t n32_scratch(upL_t n, bool) {
  return scratch_for_bytes(n32_multiplier.get_memory(2 * n, ALL ? all_threads() : 1));
}
template <bool ALL>
MulContext& n32_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, n32_scratch<ALL>(n, false));
  ctx.tables = &n32_tables.tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <bool ALL>
void n32_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  n32_multiplier.mul(n32_context<ALL>(scratch, n), out, a, n, b, n);
}
template <bool ALL>
void n32_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  n32_multiplier.sqr(n32_context<ALL>(scratch, n), out, a, n);
}

// The hybrid NTT alone, on one task and on every hardware thread (the same
// framework). No registry row of this program names it: its tables are its own,
// the FFT table widened for the points of the longest product of the run.
const HNT_Multiplier64 hnt_multiplier;
LookupTableEntry hnt_tables;
void build_hnt_tables(upL_t n) {
  LookupTableSet set;
  set.size = 2 * 64 * (u64_t)n;
  hnt_multiplier.reserve_table(set, 2 * 64 * (u64_t)n);
  LookupTableBuffer::allocate_and_build(hnt_tables, set);
  hnt_tables.tables.size = set.size;
}
template <bool ALL>
upL_t hnt_scratch(upL_t n, bool) {
  return scratch_for_bytes(hnt_multiplier.get_memory(2 * n, ALL ? all_threads() : 1));
}
template <bool ALL>
MulContext& hnt_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, hnt_scratch<ALL>(n, false));
  ctx.tables = &hnt_tables.tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <bool ALL>
void hnt_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  hnt_multiplier.mul(hnt_context<ALL>(scratch, n), out, a, n, b, n);
}
template <bool ALL>
void hnt_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  hnt_multiplier.sqr(hnt_context<ALL>(scratch, n), out, a, n);
}

// The 48-bit-prime NTT alone, on one task and on every hardware thread, and its
// older form likewise. No registry row names them: their tables are their own,
// built for the longest product of the run.
const C17_Multiplier64 c17_multiplier;
LookupTableEntry c17_tables;
void build_c17_tables(upL_t n) {
  LookupTableSet set;
  c17_multiplier.reserve_table(set, 2 * 64 * (u64_t)n);
  LookupTableBuffer::allocate_and_build(c17_tables, set);
}
template <const auto& M, bool ALL>
upL_t c17_scratch(upL_t n, bool) {
  return scratch_for_bytes(M.get_memory(2 * n, ALL ? all_threads() : 1));
}
template <const auto& M, bool ALL>
MulContext& c17_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, c17_scratch<M, ALL>(n, false));
  ctx.tables = &c17_tables.tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <const auto& M, bool ALL>
void c17_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  M.mul(c17_context<M, ALL>(scratch, n), out, a, n, b, n);
}
template <const auto& M, bool ALL>
void c17_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  M.sqr(c17_context<M, ALL>(scratch, n), out, a, n);
}

// VST alone, on one task and on every hardware thread (the same framework).
const VST_Multiplier64 vst_multiplier;
template <bool ALL>
upL_t vst_scratch(upL_t n, bool) {
  return scratch_for_bytes(vst_multiplier.get_memory(2 * n, ALL ? all_threads() : 1));
}
template <bool ALL>
MulContext& vst_context(Word* scratch, upL_t n) {
  MulContext& ctx = bench_context(scratch, vst_scratch<ALL>(n, false));
  ctx.tables = bench_tables;
  ctx.framework = &bench_pool();
  ctx.tasks = ALL ? all_threads() : 1;
  return ctx;
}
template <bool ALL>
void vst_mul(Word* out, const Word* a, const Word* b, upL_t n, Word* scratch) {
  vst_multiplier.mul(vst_context<ALL>(scratch, n), out, a, n, b, n);
}
template <bool ALL>
void vst_sqr(Word* out, const Word* a, upL_t n, Word* scratch) {
  vst_multiplier.sqr(vst_context<ALL>(scratch, n), out, a, n);
}

// The FLINT 3 peer: "mul WORDS THREADS" prints
// "mul W words, T threads: flint X s, gmp Y s, gmp/flint Z ok".
std::string flint_path = TARNEX_FLINT3_DEFAULT;
bool flint_named = false;
// FLINT's product time for n words on t threads, 0 when the peer is missing or
// fails; each length and thread count runs once unless fresh.
double flint_time(upL_t n, upL_t t, bool fresh = false) {
  static std::map<std::pair<upL_t, upL_t>, double> seen;
  const auto key = std::make_pair(n, t);
  auto it = seen.find(key);
  if (it != seen.end() && !fresh) return it->second;
  double seconds = 0;
  const std::string cmd = flint_path + " mul " + std::to_string(n) + " " + std::to_string(t) + " 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      const char* at = std::strstr(line, "flint ");
      if (at != nullptr && std::strstr(line, " ok") != nullptr) seconds = std::strtod(at + 6, nullptr);
    }
    pclose(p);
  }
  seen[key] = seconds;
  return seconds;
}

// The longest operands whose products the registry's FFT row serves (2^20-bit
// products); the FFT's tables from the process cache reach that far.
constexpr upL_t FFT_ROW_TOP = 8192;

// One entry per algorithm.
const Algorithm ALGORITHMS[] = {
    {"basecase", basecase_mul, basecase_sqr, no_scratch, 2048},
    {"karatsuba", karatsuba_mul, karatsuba_sqr, karatsuba_scratch, 0},
    {"fft", fft_mul, fft_sqr, fft_scratch, FFT_ROW_TOP},
    {"registry", registry_mul<false>, registry_sqr<false>, registry_scratch<false>, 0},
    {"registry-all", registry_mul<true>, registry_sqr<true>, registry_scratch<true>, 0, 16384},
    {"n64", n64_mul<false>, n64_sqr<false>, n64_scratch<false>, 0, 16384},
    {"n64-all", n64_mul<true>, n64_sqr<true>, n64_scratch<true>, 0, 16384},
    {"n32", n32_mul<false>, n32_sqr<false>, n32_scratch<false>, 0, 16384},
    {"n32-all", n32_mul<true>, n32_sqr<true>, n32_scratch<true>, 0, 16384},
    {"hnt", hnt_mul<false>, hnt_sqr<false>, hnt_scratch<false>, 0, 16384},
    {"hnt-all", hnt_mul<true>, hnt_sqr<true>, hnt_scratch<true>, 0, 16384},
    {"c17", c17_mul<c17_multiplier, false>, c17_sqr<c17_multiplier, false>, c17_scratch<c17_multiplier, false>, 0,
     16384},
    {"c17-all", c17_mul<c17_multiplier, true>, c17_sqr<c17_multiplier, true>, c17_scratch<c17_multiplier, true>, 0,
     16384},
    {"vst", vst_mul<false>, vst_sqr<false>, vst_scratch<false>, 0, 16384},
    {"vst-all", vst_mul<true>, vst_sqr<true>, vst_scratch<true>, 0, 16384},
};

void gmp_mul(Word* out, const Word* a, const Word* b, upL_t n) {
  mpn_mul((mp_limb_t*)out, (const mp_limb_t*)a, (mp_size_t)n, (const mp_limb_t*)b, (mp_size_t)n);
}
void gmp_sqr(Word* out, const Word* a, upL_t n) { mpn_sqr((mp_limb_t*)out, (const mp_limb_t*)a, (mp_size_t)n); }

constexpr upL_t GUARD_WORDS = 8;
constexpr Word GUARD = 0x5EC0DE5EC0DE5EC0ull;
constexpr Word SCRATCH_FILL = 0xA5A5A5A5A5A5A5A5ull;

// A buffer of n words followed by guard words.
struct Guarded {
  explicit Guarded(upL_t n) : n(n), words(n + GUARD_WORDS, GUARD) {}
  Word* data() { return words.data(); }
  bool guards_intact() const {
    for (upL_t i = n; i < words.size(); i++) {
      if (words[i] != GUARD) return false;
    }
    return true;
  }
  upL_t n;
  std::vector<Word> words;
};

struct Options {
  std::vector<const Algorithm*> algorithms;
  bool algorithms_named = false;
  std::vector<upL_t> lengths;
  int samples = 7;
  double sample_seconds = 0.01;
  bool quick = false;
  bool vs_flint = false;
  double loop_seconds = 0;
  std::string framework = "pushpool";
};

int failures = 0;

void report_failure(const char* alg, const char* op, upL_t n, const char* what, const Word* ours, const Word* ref) {
  failures++;
  std::fprintf(stderr, "\n*** WRONG %s: %s, %llu words: %s\n", op, alg, (unsigned long long)n, what);
  if (ours && ref) {
    for (upL_t i = 0; i < 2 * n; i++) {
      if (ours[i] != ref[i]) {
        std::fprintf(stderr, "***   first difference at word %llu: ours %016llx, GMP %016llx\n", (unsigned long long)i,
                     (unsigned long long)ours[i], (unsigned long long)ref[i]);
        break;
      }
    }
  }
}

// The output, scratch and reference buffers of one algorithm at one length,
// made once and shared by its timings and checks: fresh buffers for every
// check would spend the run mapping and zeroing memory.
struct Workspace {
  Workspace(const Algorithm& alg, upL_t n)
      : out(2 * n), scratch(std::max(alg.scratch_words(n, false), alg.scratch_words(n, true))), ref(2 * n) {}
  // Scratch and output refilled with the fill pattern before a product.
  void refill() {
    std::fill(scratch.words.begin(), scratch.words.begin() + scratch.n, SCRATCH_FILL);
    std::fill(out.words.begin(), out.words.begin() + out.n, SCRATCH_FILL);
  }
  Guarded out, scratch;
  std::vector<Word> ref;
};

// Checks the output in ws against GMP's product in ws.ref and the guards.
bool check_output(const Algorithm& alg, bool square, upL_t n, Workspace& ws, const char* label) {
  const char* op = square ? "square" : "product";
  bool ok = true;
  if (!std::equal(ws.ref.begin(), ws.ref.end(), ws.out.words.begin())) {
    report_failure(alg.name, op, n, label, ws.out.data(), ws.ref.data());
    ok = false;
  }
  if (!ws.out.guards_intact()) {
    report_failure(alg.name, op, n, "wrote past the end of the output", nullptr, nullptr);
    ok = false;
  }
  if (!ws.scratch.guards_intact()) {
    report_failure(alg.name, op, n, "wrote past the end of its scratch", nullptr, nullptr);
    ok = false;
  }
  return ok;
}

// Runs one algorithm's product (or square) once into refilled buffers and
// checks it against GMP's, the guards included. Returns false on a wrong result.
bool check_once(const Algorithm& alg, bool square, const Word* a, const Word* b, upL_t n, Workspace& ws,
                const char* label) {
  ws.refill();
  if (square) {
    alg.sqr(ws.out.data(), a, n, ws.scratch.data());
    gmp_sqr(ws.ref.data(), a, n);
  } else {
    alg.mul(ws.out.data(), a, b, n, ws.scratch.data());
    gmp_mul(ws.ref.data(), a, b, n);
  }
  return check_output(alg, square, n, ws, label);
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per call of f() over `reps` calls.
template <typename F>
double time_calls(F&& f, u64_t reps) {
  double t0 = now_seconds();
  for (u64_t r = 0; r < reps; r++) f();
  return (now_seconds() - t0) / (double)reps;
}

// Calls per sample so that one sample of the slower of the two lasts about
// `seconds`.
template <typename F, typename G>
u64_t calibrate(F&& f, G&& g, double seconds) {
  u64_t reps = 1;
  for (;;) {
    double t0 = now_seconds();
    for (u64_t r = 0; r < reps; r++) f();
    for (u64_t r = 0; r < reps; r++) g();
    double t = now_seconds() - t0;
    if (t >= seconds || reps >= (u64_t)1 << 40) {
      return std::max<u64_t>(1, (u64_t)((double)reps * seconds / std::max(t, 1e-9)));
    }
    reps *= t < seconds / 64 ? 8 : 2;
  }
}

struct Timing {
  double ours = 0, gmp = 0;
  bool ok = true;
};

// Times one operation of one algorithm against GMP, alternating the samples,
// then checks the last product of each against the other.
Timing measure(const Algorithm& alg, bool square, const Word* a, const Word* b, upL_t n, Workspace& ws,
               const Options& opt) {
  ws.refill();
  Word* o = ws.out.data();
  Word* s = ws.scratch.data();
  Word* r = ws.ref.data();
  auto ours = [&] {
    if (square) {
      alg.sqr(o, a, n, s);
    } else {
      alg.mul(o, a, b, n, s);
    }
  };
  auto theirs = [&] {
    if (square) {
      gmp_sqr(r, a, n);
    } else {
      gmp_mul(r, a, b, n);
    }
  };
  u64_t reps = calibrate(ours, theirs, opt.sample_seconds);
  Timing t;
  t.ours = t.gmp = 1e30;
  // On a busy machine a few samples may all be disturbed: keep sampling until
  // neither minimum has improved for `samples` rounds (at most 5x as many).
  int stale = 0;
  for (int i = 0; i < 5 * opt.samples && stale < opt.samples; i++) {
    // One untimed call first: after GMP's single-threaded sample the other
    // processors have gone idle, and waking them would be timed as ours. In a
    // computation products follow each other with the threads already running.
    ours();
    double o1 = time_calls(ours, reps);
    double g1 = time_calls(theirs, reps);
    bool better = o1 < t.ours * 0.995 || g1 < t.gmp * 0.995;
    t.ours = std::min(t.ours, o1);
    t.gmp = std::min(t.gmp, g1);
    stale = better ? 0 : stale + 1;
  }
  t.ok = check_output(alg, square, n, ws, "timed operands");
  return t;
}

std::string format_time(double seconds) {
  char buf[32];
  double us = seconds * 1e6;
  if (us < 10) {
    std::snprintf(buf, sizeof buf, "%.3f us", us);
  } else if (us < 10000) {
    std::snprintf(buf, sizeof buf, "%.1f us", us);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f ms", us / 1000);
  }
  return buf;
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "mul_bench: %s\n", message.c_str());
  std::fprintf(stderr,
               "Usage: mul_bench [--algorithms a,b] [--min N] [--max N] [--lengths a,b,c] [--samples N] [--quick]\n"
               "                 [--framework key] [--tasks N] [--flint path] [--vs-flint] [--loop seconds]\n"
               "Algorithms:");
  for (const Algorithm& alg : ALGORITHMS) std::fprintf(stderr, " %s", alg.name);
  std::fprintf(stderr, "\n");
  std::exit(2);
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    parts.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

upL_t parse_length(const std::string& s) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0 || v == 0 || v > ((upL_t)1 << 32) || s[0] == '-') {
    usage_error("not a length in words: \"" + s + "\"");
  }
  return (upL_t)v;
}

Options parse_options(int argc, char** argv) {
  Options opt;
  upL_t min_len = 32, max_len = 16384;
  std::vector<upL_t> listed;
  bool& quick = opt.quick;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage_error("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--algorithms") {
      opt.algorithms.clear();
      for (const std::string& name : split(value())) {
        const Algorithm* found = nullptr;
        for (const Algorithm& alg : ALGORITHMS) {
          if (name == alg.name) found = &alg;
        }
        if (!found) usage_error("unknown algorithm: \"" + name + "\"");
        opt.algorithms.push_back(found);
      }
      opt.algorithms_named = true;
    } else if (arg == "--min") {
      min_len = parse_length(value());
    } else if (arg == "--max") {
      max_len = parse_length(value());
    } else if (arg == "--lengths") {
      for (const std::string& s : split(value())) listed.push_back(parse_length(s));
    } else if (arg == "--samples") {
      upL_t s = parse_length(value());
      opt.samples = (int)std::min<upL_t>(s, 1000);
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg == "--framework") {
      opt.framework = value();
      if (!make_parallelizer(opt.framework)) usage_error("unknown framework: \"" + opt.framework + "\"");
    } else if (arg == "--flint") {
      flint_path = value();
      flint_named = true;
    } else if (arg == "--vs-flint") {
      opt.vs_flint = true;
    } else if (arg == "--loop") {
      opt.loop_seconds = std::atof(value().c_str());
      if (!(opt.loop_seconds > 0)) usage_error("--loop takes a positive number of seconds");
    } else if (arg == "--tasks") {
      all_tasks = parse_length(value());
    } else if (arg == "--help" || arg == "-h") {
      usage_error("products of n-word operands, ours against GMP");
    } else {
      usage_error("unknown option: \"" + arg + "\"");
    }
  }
  if (min_len > max_len) usage_error("--min is above --max");
  if (opt.algorithms.empty()) {
    for (const Algorithm& alg : ALGORITHMS) opt.algorithms.push_back(&alg);
  }
  if (quick) {
    // A brief run for CI: the lengths around the thresholds and the first
    // recursion levels, timed just long enough to exercise the timing path.
    opt.samples = 1;
    opt.sample_seconds = 0.0002;
    if (listed.empty())
      listed = {1,  2,  3,  4,  7,  8,  13, 14, 15, 16, 21,  22,  23,  30,  31, 32,
                33, 47, 48, 61, 62, 63, 64, 65, 80, 96, 127, 128, 129, 255, 300};
  }
  if (!listed.empty()) {
    opt.lengths = listed;
  } else {
    for (upL_t n = min_len; n <= max_len; n *= 2) opt.lengths.push_back(n);
    for (upL_t n : {48, 80, 96, 1000, 6000}) {
      if (n >= min_len && n <= max_len) opt.lengths.push_back(n);
    }
  }
  std::sort(opt.lengths.begin(), opt.lengths.end());
  opt.lengths.erase(std::unique(opt.lengths.begin(), opt.lengths.end()), opt.lengths.end());
  return opt;
}

// The ratios between the NTT rows of the run at the lengths where both ran:
// n64 time / n32 time (target 1.2 from 2^16 words) and n32 time / n32-all time
// (target 4 from 2^20 words), products and squares, with the worst of each.
void print_ntt_ratios(const std::map<std::pair<std::string, upL_t>, std::pair<double, double>>& times, bool quick) {
  struct Pair {
    const char* base;
    const char* other;
    const char* label;
    upL_t from;
    double goal;
    upL_t to = ~(upL_t)0;
  } pairs[] = {{"n64", "n32", "n32 against n64 (n64 time / n32 time)", (upL_t)1 << 16, 1.2},
               {"n32", "n32-all", "n32-all against n32 (n32 time / n32-all time)", (upL_t)1 << 20, 4},
               {"n64", "hnt", "hnt against n64 (n64 time / hnt time)", (upL_t)1 << 16, 0},
               {"hnt", "hnt-all", "hnt-all against hnt (hnt time / hnt-all time)", (upL_t)1 << 20, 3},
               {"n64", "c17", "c17 against n64 (n64 time / c17 time)", (upL_t)1 << 16, 1.0, (upL_t)1 << 22},
               {"c17", "c17-all", "c17-all against c17 (c17 time / c17-all time)", (upL_t)1 << 20, 4}};
  for (const Pair& p : pairs) {
    bool any = false;
    double worst = 1e30;
    upL_t worst_at = 0;
    for (const auto& [key, t] : times) {
      if (key.first != p.other) continue;
      auto base = times.find({p.base, key.second});
      if (base == times.end()) continue;
      if (!any) std::printf("\n%s:\n%8s %7s %7s\n", p.label, "words", "mul", "sqr");
      any = true;
      const double rm = base->second.first / t.first, rs = base->second.second / t.second;
      std::printf("%8llu %7.2f %7.2f\n", (unsigned long long)key.second, rm, rs);
      if (key.second >= p.from && key.second <= p.to && std::min(rm, rs) < worst) {
        worst = std::min(rm, rs);
        worst_at = key.second;
      }
    }
    // A goal of 0: the ratio is reported, not aimed at.
    if (worst_at != 0 && !quick && p.goal > 0)
      std::printf("Target: %s at least %.1f from %llu words%s: %s (worst %.2f at %llu words).\n", p.label, p.goal,
                  (unsigned long long)p.from, p.to != ~(upL_t)0 ? (" to " + std::to_string(p.to)).c_str() : "",
                  worst >= p.goal ? "met" : "NOT met", worst, (unsigned long long)worst_at);
  }
}

}  // namespace

// Whether an algorithm runs at length n in this run.
bool runs_at(const Options& opt, const Algorithm& alg, upL_t n) {
  if (!opt.algorithms_named && alg.default_max_length != 0 && n > alg.default_max_length) return false;
  if (!opt.algorithms_named && n < alg.default_min_length) return false;
  return true;
}

std::vector<Word> random_words(std::mt19937_64& rng, upL_t n) {
  std::vector<Word> v(n);
  for (Word& w : v) w = rng();
  return v;
}

// Random n-word operands and a refilled workspace for one algorithm's timed
// product.
struct TimedProduct {
  TimedProduct(const Algorithm& alg, upL_t n, std::mt19937_64& rng)
      : alg(alg), n(n), a(random_words(rng, n)), b(random_words(rng, n)), ws(alg, n) {
    ws.refill();
  }
  void run() { alg.mul(ws.out.data(), a.data(), b.data(), n, ws.scratch.data()); }
  const Algorithm& alg;
  upL_t n;
  std::vector<Word> a, b;
  Workspace ws;
};

// --loop: each algorithm's product at each length, over and over for the given
// seconds and nothing else (no GMP, no peer, buffers made once), for a profiler:
//              perf record -g mul_bench --loop 20 --algorithms vst --lengths 16777216
int run_loop(const Options& opt) {
  std::mt19937_64 rng(20261213);
  for (const Algorithm* alg : opt.algorithms) {
    for (upL_t n : opt.lengths) {
      if (!runs_at(opt, *alg, n)) continue;
      TimedProduct product(*alg, n, rng);
      auto ours = [&] { product.run(); };
      ours();
      const auto start = std::chrono::steady_clock::now();
      u64_t calls = 0;
      double best = 1e30, elapsed = 0;
      do {
        const auto t0 = std::chrono::steady_clock::now();
        ours();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
        elapsed = std::chrono::duration<double>(t1 - start).count();
        calls++;
      } while (elapsed < opt.loop_seconds);
      const upL_t work_words = alg->scratch_words(n, false);
      std::printf("%-12s %8llu: %llu calls, best %s, work area %llu words\n", alg->name, (unsigned long long)n,
                  (unsigned long long)calls, format_time(best).c_str(),
                  (unsigned long long)(work_words > ALIGN_WORDS ? work_words - ALIGN_WORDS : 0));
      std::fflush(stdout);
    }
  }
  return 0;
}

// --vs-flint: the products of every algorithm and length against FLINT 3 on the
// same thread count, a sample of ours and one run of the peer per round, the
// minimum of each; the timed operands' product checked against GMP's once.
int run_vs_flint(const Options& opt) {
  std::printf(
      "Products of n-word operands (64-bit words) against FLINT 3 on the same thread count (-all: %llu),\n"
      "alternately over %d rounds. Ratio: FLINT time / our time (above 1: we are faster).\n\n",
      (unsigned long long)all_threads(), opt.samples);
  std::printf("%-12s %8s %7s %12s %12s %7s\n", "algorithm", "words", "threads", "mul ours", "mul FLINT", "F/ours");
  std::mt19937_64 rng(20261213);
  double worst = 1e30;
  upL_t worst_at = 0;
  for (const Algorithm* alg : opt.algorithms) {
    const upL_t threads = std::strstr(alg->name, "-all") != nullptr ? all_threads() : 1;
    for (upL_t n : opt.lengths) {
      if (!runs_at(opt, *alg, n)) continue;
      TimedProduct product(*alg, n, rng);
      Workspace& ws = product.ws;
      auto ours = [&] { product.run(); };
      const u64_t reps = calibrate(
          ours, [] {}, opt.sample_seconds);
      double mine = 1e30, peer = 1e30;
      for (int i = 0; i < opt.samples; i++) {
        ours();
        mine = std::min(mine, time_calls(ours, reps));
        const double f = flint_time(n, threads, true);
        if (f > 0) peer = std::min(peer, f);
      }
      gmp_mul(ws.ref.data(), product.a.data(), product.b.data(), n);
      const bool ok = check_output(*alg, false, n, ws, "timed operands");
      std::printf("%-12s %8llu %7llu %12s", alg->name, (unsigned long long)n, (unsigned long long)threads,
                  format_time(mine).c_str());
      if (peer < 1e30) {
        std::printf(" %12s %7.2f", format_time(peer).c_str(), peer / mine);
        if (peer / mine < worst) worst = peer / mine, worst_at = n;
      }
      std::printf("%s\n", ok ? "" : "  WRONG");
      std::fflush(stdout);
    }
  }
  if (worst_at != 0)
    std::printf("\nWorst ratio %.2f at %llu words (target: at least 1, aiming at 1.25).\n", worst,
                (unsigned long long)worst_at);
  if (failures != 0) {
    std::fprintf(stderr, "\n*** %d WRONG RESULT(S): see above.\n", failures);
    return 1;
  }
  std::printf("\nAll products agree with GMP's.\n");
  return 0;
}

int main(int argc, char** argv) {
  if (std::getenv("TARNEX_FLINT3")) flint_path = std::getenv("TARNEX_FLINT3");
  Options opt = parse_options(argc, argv);
  // The registry's tables for the longest product, and N64's and VST's for the
  // rows that run them directly (the registry builds N64's only past VST's row).
  static LookupTableEntry tables;
  {
    const u64_t bits = 2 * 64 * (u64_t)opt.lengths.back();
    LookupTableSet set;
    MultiplierRegistry<Multiplier64>::configure_tables(ram64_registry(), set, bits);
    N64_reserve_table(set, bits);
    VST_reserve_table(set, bits);
    LookupTableBuffer::allocate_and_build(tables, set);
    bench_tables = &tables.tables;
  }
  for (const Algorithm* alg : opt.algorithms) {
    if (alg->mul != fft_mul) continue;
    upL_t longest = 0;
    for (upL_t n : opt.lengths)
      if (runs_at(opt, *alg, n)) longest = n;
    if (longest > FFT_LONGEST) {
      usage_error("fft multiplies operands of at most " + std::to_string(FFT_LONGEST) + " words, not " +
                  std::to_string(longest));
    }
    if (longest != 0) build_fft_tables(longest);
  }
  for (const Algorithm* alg : opt.algorithms) {
    if (alg->mul != hnt_mul<false> && alg->mul != hnt_mul<true>) continue;
    build_hnt_tables(opt.lengths.back());
    break;
  }
  for (const Algorithm* alg : opt.algorithms) {
    if (alg->mul != n32_mul<false> && alg->mul != n32_mul<true>) continue;
    build_n32_tables(opt.lengths.back());
    break;
  }
  for (const Algorithm* alg : opt.algorithms) {
    if (std::strncmp(alg->name, "c17", 3) != 0) continue;
    build_c17_tables(opt.lengths.back());
    break;
  }
  pool = make_parallelizer(opt.framework);
  pool->start();
  if (opt.loop_seconds > 0) return run_loop(opt);
  if (opt.vs_flint) return run_vs_flint(opt);

  std::printf(
      "Products and squares of n-word operands (64-bit words), single-threaded (n64-all, vst-all: %llu tasks, %s),\n"
      "against single-threaded GMP %s.\n",
      (unsigned long long)all_threads(), pool->name().c_str(), gmp_version);
  std::printf(
      "Times: minimum per call over at least %d samples. Ratio: GMP time / our time (above 1: we are faster).\n\n",
      opt.samples);
  std::printf("%-12s %8s %12s %12s %7s %12s %12s %7s %12s %7s\n", "algorithm", "words", "mul ours", "mul GMP", "ratio",
              "sqr ours", "sqr GMP", "ratio", "mul FLINT", "F/ours");

  std::mt19937_64 rng(20261213);
  // Worst product ratios against FLINT 3 where VST has its target: at least as
  // fast from 2^14 words, aiming at 1.25x.
  struct FlintTarget {
    const char* name;
    double worst;
    upL_t at;
  } flint_targets[] = {{"vst", 1e30, 0}, {"vst-all", 1e30, 0}};
  // Worst Karatsuba ratios at 32-80 words, products and squares apart.
  double kara_worst[2] = {1e30, 1e30};
  upL_t kara_worst_len[2] = {0, 0};
  // Worst N64 product ratios where they have targets: one task from 2^18
  // words, all threads from 2^20.
  struct Target {
    const char* name;
    upL_t from;
    double goal;
    double worst;
    upL_t at;
  } targets[] = {{"n64", (upL_t)1 << 18, 3, 1e30, 0},
                 {"n64-all", (upL_t)1 << 20, 10, 1e30, 0},
                 {"n32", (upL_t)1 << 18, 3.5, 1e30, 0},
                 {"hnt", (upL_t)1 << 16, 0.7, 1e30, 0},
                 {"c17", (upL_t)1 << 18, 1.5, 1e30, 0}};
  // The product and square times of the NTT rows, by name and length, for the
  // ratios between them.
  std::map<std::pair<std::string, upL_t>, std::pair<double, double>> ntt_times;
  for (const Algorithm* alg : opt.algorithms) {
    for (upL_t n : opt.lengths) {
      if (!runs_at(opt, *alg, n)) continue;
      const std::vector<Word> a = random_words(rng, n), b = random_words(rng, n);
      Workspace ws(*alg, n);
      Timing mul = measure(*alg, false, a.data(), b.data(), n, ws, opt);
      Timing sqr = measure(*alg, true, a.data(), nullptr, n, ws, opt);

      // Carries everywhere: every word at its maximum.
      std::vector<Word> ones(n, ~(Word)0);
      check_once(*alg, false, ones.data(), ones.data(), n, ws, "all-ones operands");
      check_once(*alg, true, ones.data(), nullptr, n, ws, "all-ones operand");
      // Equal operands through the product path (the same array as both).
      check_once(*alg, false, a.data(), a.data(), n, ws, "one array as both operands");

      double rmul = mul.gmp / mul.ours, rsqr = sqr.gmp / sqr.ours;
      std::printf("%-12s %8llu %12s %12s %7.2f %12s %12s %7.2f", alg->name, (unsigned long long)n,
                  format_time(mul.ours).c_str(), format_time(mul.gmp).c_str(), rmul, format_time(sqr.ours).c_str(),
                  format_time(sqr.gmp).c_str(), rsqr);
      // The FLINT 3 peer on the same thread count.
      const bool all = std::strstr(alg->name, "-all") != nullptr;
      const bool peer = !opt.quick && (flint_named || std::strncmp(alg->name, "vst", 3) == 0 ||
                                       std::strncmp(alg->name, "n64", 3) == 0);
      if (peer) {
        const double f = flint_time(n, all ? all_threads() : 1);
        if (f > 0) {
          std::printf(" %12s %7.2f", format_time(f).c_str(), f / mul.ours);
          for (FlintTarget& t : flint_targets)
            if (std::strcmp(alg->name, t.name) == 0 && f / mul.ours < t.worst) t.worst = f / mul.ours, t.at = n;
        }
      }
      std::printf("%s\n", mul.ok && sqr.ok ? "" : "  WRONG");
      std::fflush(stdout);
      if (std::strncmp(alg->name, "n32", 3) == 0 || std::strncmp(alg->name, "n64", 3) == 0 ||
          std::strncmp(alg->name, "hnt", 3) == 0 || std::strncmp(alg->name, "c17", 3) == 0)
        ntt_times[{alg->name, n}] = {mul.ours, sqr.ours};
      for (Target& t : targets) {
        if (std::strcmp(alg->name, t.name) == 0 && n >= t.from && std::min(rmul, rsqr) < t.worst) {
          t.worst = std::min(rmul, rsqr);
          t.at = n;
        }
      }
      if (std::strcmp(alg->name, "karatsuba") == 0 && n >= 32 && n <= 80) {
        const double r[2] = {rmul, rsqr};
        for (int k = 0; k < 2; k++) {
          if (r[k] < kara_worst[k]) {
            kara_worst[k] = r[k];
            kara_worst_len[k] = n;
          }
        }
      }
    }
  }

  if (kara_worst_len[0] != 0 && !opt.quick) {
    std::printf("\nTarget: Karatsuba within 1.5x of GMP at 32-80 words (ratio >= 0.67).\n");
    const char* ops[2] = {"products", "squares"};
    for (int k = 0; k < 2; k++) {
      std::printf("  %-8s %s: worst ratio %.2f at %llu words\n", ops[k], kara_worst[k] >= 1 / 1.5 ? "met" : "NOT met",
                  kara_worst[k], (unsigned long long)kara_worst_len[k]);
    }
  }
  for (const Target& t : targets) {
    if (t.at == 0 || opt.quick) continue;
    // The all-threads goal is set for eight tasks; fewer make it meaningless.
    if (std::strstr(t.name, "-all") != nullptr && all_threads() < 8) continue;
    std::printf(
        "\nTarget: %s ratio (GMP time / %s time) at least %.1f from %llu words: %s (worst ratio %.2f at %llu words).\n",
        t.name, t.name, t.goal, (unsigned long long)t.from, t.worst >= t.goal ? "met" : "NOT met", t.worst,
        (unsigned long long)t.at);
  }
  print_ntt_ratios(ntt_times, opt.quick);
  for (const FlintTarget& t : flint_targets) {
    if (t.at == 0 || opt.quick) continue;
    std::printf(
        "\nTarget: %s at least as fast as FLINT 3 (aiming at 1.25x) from 16384 words: %s (worst ratio %.2f at "
        "%llu words).\n",
        t.name, t.worst >= 1 ? "met" : "NOT met", t.worst, (unsigned long long)t.at);
  }
  if (failures != 0) {
    std::fprintf(stderr, "\n*** %d WRONG RESULT(S): see above.\n", failures);
    return 1;
  }
  std::printf("\nAll products agree with GMP's.\n");
  return 0;
}
