// The constants against FLINT 3 in the same run: each constant computed by its
// first algorithm at each digit count, on one task and on every hardware
// thread, beside the peer program computing the same constant with the same
// thread count. Printed per run: our compute time, the peer's compute and
// total (decimal text included) times, and the ratios peer / ours (above 1:
// we are faster). Each figure is the best of a few runs.
//
// Every result of ours is checked against the peer's digits (its first and
// last digits of the requested count); a mismatch is reported and makes the
// program exit with 1.
//
// Usage: constants_bench [--quick] [--digits d1,d2,...] [--threads t1,t2,...]
//                        [--constants pi,e,...] [--runs n] [--peer path]
#include <gmp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "constants/runnable.h"
#include "multiply/lookup_tables.h"
#include "platform/console.h"
#include "platform/framework_registry.h"
#include "platform/frameworks.h"
#include "platform/stack_allocator.h"
#include "platform/threads.h"

using namespace tarnex;

namespace {

struct Constant {
  const char* peer_name;  // the peer's name of the constant
  u32_t id;
  u64_t parameter;
};

const Constant CONSTANTS[] = {
    {"pi", 3, 0}, {"e", 2, 0}, {"sqrt2", 0, 2}, {"log2", 5, 2}, {"zeta3", 6, 0}, {"catalan", 8, 0}, {"euler", 9, 0},
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The session's precision of a decimal digit count: its hexadecimal digits
// fill words of this program, two words more.
DigitCounts counts_for(u64_t digits) {
  const u64_t hex = (u64_t)((double)digits * 0.8304820237218405) + 1;
  return {hex / (2 * sizeof(wtype)) + 2, digits, 0};
}

struct Run {
  double seconds = 0;
  std::string digits;  // the decimal digits of the fraction, as many as asked
};

// The first and last digits of the value's fraction from its words (exact
// conversion of the fraction by repeated products by 10^k: slow, for checks).
std::string fraction_digits(const BigFloat<wtype>& x, u64_t count);

Run run_ours(const Constant& c, u64_t digits, upL_t threads, bool want_digits) {
  const DigitCounts counts = counts_for(digits);
  kzp::Console::OutputSink* quiet = nullptr;
  struct Null : kzp::Console::OutputSink {
    void write(const char*, upL_t) override {}
    void set_attribute(int) override {}
  } null_sink;
  quiet = kzp::Console::set_output_sink(&null_sink);
  std::unique_ptr<Runnable> r = get_runnable(c.id, c.parameter, counts.precision);
  std::unique_ptr<ConstantFormula_B> f = r->get_B(0, counts, threads);
  std::unique_ptr<kzp::BasicParallelizer> framework =
      threads > 1 ? kzp::default_parallelizer() : kzp::make_parallelizer("none");
  kzp::RunContext ctx;
  ctx.tables = &kzp::lookup_tables_for_size((4 * counts.precision + 4096) * 8 * sizeof(wtype))->tables;
  ctx.framework = framework.get();
  ctx.tasks = threads;
  kzp::StackAllocator arena(nullptr, (upL_t)(f->memory_bytes + (1 << 20)));
  ctx.allocator = &arena;
  BigFloat<wtype> out;
  const double t0 = now();
  f->compute(out, ctx);
  Run run;
  run.seconds = now() - t0;
  kzp::Console::set_output_sink(quiet);
  if (want_digits) run.digits = fraction_digits(out, digits);
  kzp::aligned_free(out.base);
  return run;
}

std::string fraction_digits(const BigFloat<wtype>& x, u64_t count) {
  // floor(fraction * 10^count) by GMP, written with leading zeros.
  mpz_t f, ten;
  mpz_init(f);
  mpz_init(ten);
  upL_t skip = 0;  // words at or above the radix point
  while (skip < x.L && x.exp + (s64_t)(x.L - 1 - skip) >= 0) skip++;
  const upL_t n = x.L - skip;
  mpz_import(f, n, -1, sizeof(wtype), 0, 0, x.T);
  // Words between the lowest stored word and the radix point that are not stored.
  const s64_t top = x.exp + (s64_t)n;  // <= 0: zero words just below the point
  mpz_ui_pow_ui(ten, 10, count);
  mpz_mul(f, f, ten);
  mpz_tdiv_q_2exp(f, f, (mp_bitcnt_t)(8 * sizeof(wtype) * (n - top)));
  char* text = mpz_get_str(nullptr, 10, f);
  std::string s(text);
  void (*release)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &release);
  release(text, std::strlen(text) + 1);
  mpz_clear(f);
  mpz_clear(ten);
  if (s.size() < count) s.insert(0, count - s.size(), '0');
  return s;
}

struct PeerRun {
  double compute = 0, text = 0, total = 0;
  std::string digits;
  bool ok = false;
};

PeerRun run_peer(const std::string& peer, const Constant& c, u64_t digits, upL_t threads, bool want_digits) {
  PeerRun r;
  const std::string cmd = peer + " " + c.peer_name + " " + std::to_string(digits) + " " + std::to_string(threads) +
                          (want_digits ? "" : " -q") + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) return r;
  const size_t at = out.find(": compute ");
  if (at == std::string::npos) return r;
  if (std::sscanf(out.c_str() + at, ": compute %lf s, text %lf s, total %lf s", &r.compute, &r.text, &r.total) != 3)
    return r;
  r.ok = true;
  if (want_digits) {
    const size_t dot = out.find('.');
    if (dot != std::string::npos) {
      size_t e = dot + 1;
      while (e < out.size() && out[e] >= '0' && out[e] <= '9') e++;
      r.digits = out.substr(dot + 1, e - dot - 1);
    }
  }
  return r;
}

std::vector<u64_t> parse_list(const char* text) {
  std::vector<u64_t> v;
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) v.push_back(std::strtoull(item.c_str(), nullptr, 10));
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<u64_t> digit_counts = {1000000, 10000000};
  const upL_t all = (upL_t)std::max<kzp::u64_t>(1, kzp::Threads::active_processors());
  std::vector<u64_t> thread_counts = {1, all};
  std::vector<std::string> names;
  std::string peer = "../shared/peers/flint3";
  int runs = 2;
  bool check = true;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--quick") {
      digit_counts = {10000};
      thread_counts = {1, 2};
      runs = 1;
    } else if (a == "--digits" && i + 1 < argc) {
      digit_counts = parse_list(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      thread_counts = parse_list(argv[++i]);
    } else if (a == "--constants" && i + 1 < argc) {
      std::stringstream s(argv[++i]);
      std::string item;
      while (std::getline(s, item, ',')) names.push_back(item);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--peer" && i + 1 < argc) {
      peer = argv[++i];
    } else if (a == "--no-check") {
      check = false;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick] [--digits d,...] [--threads t,...] [--constants c,...] "
                   "[--runs n] [--peer path] [--no-check]\n",
                   argv[0]);
      return 2;
    }
  }
  if (std::getenv("TARNEX_FLINT3")) peer = std::getenv("TARNEX_FLINT3");
  int status = 0;
  std::printf("%-8s %10s %4s %10s %10s %10s %9s %9s  %s\n", "constant", "digits", "thr", "ours s", "peer comp",
              "peer total", "comp x", "total x", "check");
  for (const Constant& c : CONSTANTS) {
    if (!names.empty() && std::find(names.begin(), names.end(), c.peer_name) == names.end()) continue;
    for (u64_t d : digit_counts) {
      for (u64_t t : thread_counts) {
        Run best;
        best.seconds = 1e30;
        PeerRun peer_best;
        peer_best.compute = peer_best.total = 1e30;
        bool peer_ok = false;
        for (int k = 0; k < runs; k++) {
          // Digits are compared at the first run only (their text is slow).
          const bool want = check && k == 0;
          Run r = run_ours(c, d, (upL_t)t, want);
          if (want) best.digits = r.digits;
          best.seconds = std::min(best.seconds, r.seconds);
          PeerRun p = run_peer(peer, c, d, (upL_t)t, want);
          if (p.ok) {
            peer_ok = true;
            if (want) peer_best.digits = p.digits;
            peer_best.compute = std::min(peer_best.compute, p.compute);
            peer_best.total = std::min(peer_best.total, p.total);
          }
        }
        std::string verdict = "-";
        if (check && peer_ok) {
          // The peer rounds its last digit: compare all but the last two.
          const size_t n = std::min(best.digits.size(), peer_best.digits.size());
          const size_t keep = n > 2 ? n - 2 : 0;
          verdict = keep > 0 && best.digits.compare(0, keep, peer_best.digits, 0, keep) == 0 ? "ok" : "MISMATCH";
          if (verdict != "ok") status = 1;
        }
        if (peer_ok)
          std::printf("%-8s %10llu %4llu %10.3f %10.3f %10.3f %9.2f %9.2f  %s\n", c.peer_name, (unsigned long long)d,
                      (unsigned long long)t, best.seconds, peer_best.compute, peer_best.total,
                      peer_best.compute / best.seconds, peer_best.total / best.seconds, verdict.c_str());
        else
          std::printf("%-8s %10llu %4llu %10.3f %10s %10s %9s %9s  %s\n", c.peer_name, (unsigned long long)d,
                      (unsigned long long)t, best.seconds, "-", "-", "-", "-", "(no peer)");
        std::fflush(stdout);
      }
    }
  }
  return status;
}
