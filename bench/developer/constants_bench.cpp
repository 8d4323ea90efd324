// The constants against FLINT 3 in the same run: each constant computed by its
// first algorithm at each digit count, on one task and on every hardware
// thread, beside the peer program computing the same constant with the same
// thread count. Ours is timed as a computation runs it: the formula's compute,
// then the verified decimal output into a digit text file (in a temporary
// folder). Printed per run: our compute and total times, the peer's compute and
// total (decimal text included), and the ratios peer / ours (above 1: we are
// faster). Each figure is the best of a few runs.
//
// Every decimal text of ours is compared with the peer's digits (all but the
// last two, which the peer rounds); a mismatch is reported and makes the
// program exit with 1.
//
// Usage: constants_bench [--quick] [--digits d1,d2,...] [--threads t1,t2,...]
//                        [--constants pi,e,...] [--runs n] [--peer path]
//                        [--no-check] [--verbose]
// The peer is shared/peers/flint3 beside the source tree unless --peer or
// TARNEX_FLINT3 names another.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "constants/constant_catalogue.h"
#include "constants/runnable.h"
#include "radix/digit_output.h"
#include "multiply/lookup_tables.h"
#include "platform/console/console.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"

using namespace tarnex;

namespace {

struct Constant {
  const char* peer_name;  // the peer's name of the constant
  const char* word;       // ours, as the command line names it
  u64_t parameter;
};

const Constant CONSTANTS[] = {
    {"pi", "pi", 0},           {"e", "e", 0},         {"sqrt2", "sqrt", 2}, {"log2", "log", 2}, {"zeta3", "zeta(3)", 0},
    {"catalan", "catalan", 0}, {"euler", "gamma", 0},
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The session's precision of a decimal digit count: its hexadecimal digits
// fill words of this program, two words more.
DigitCounts counts_for(u64_t digits) {
  const u64_t hex = (u64_t)((double)digits * 0.8304820237218405) + 1;
  return {hex / (2 * sizeof(wtype)) + 2, digits, 0};
}

struct Run {
  double compute = 0, total = 0;
  std::string digits;  // the decimal digits after the point, as many as asked
};

std::string read_file(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// With verbose, the computation's own console lines and step times are shown.
bool verbose = false;

Run run_ours(const Constant& c, u64_t digits, upL_t threads, const std::string& folder, bool want_digits) {
  const DigitCounts counts = counts_for(digits);
  struct Null : kzp::Console::OutputSink {
    void write(const char*, upL_t) override {}
    void set_attribute(int) override {}
  } null_sink;
  kzp::Console::OutputSink* previous = verbose ? nullptr : kzp::Console::set_output_sink(&null_sink);
  kzp::StatusLine status(1.0, false, 79);
  std::unique_ptr<Runnable> r = get_runnable(constant_row_of_word(c.word)->id, c.parameter, counts.precision);
  std::unique_ptr<ConstantFormula_B> f = r->get_B(0, counts, threads);
  std::unique_ptr<kzp::BasicParallelizer> framework =
      threads > 1 ? kzp::default_parallelizer() : kzp::make_parallelizer("none");
  kzp::RunContext ctx;
  ctx.tables = &kzp::lookup_tables_for_size((4 * counts.precision + 4096) * 8 * sizeof(wtype))->tables;
  ctx.framework = framework.get();
  ctx.tasks = threads;
  kzp::StackAllocator arena(nullptr, (upL_t)(f->memory_bytes + 0x100040));
  ctx.allocator = &arena;
  if (verbose) ctx.status = &status;
  BigFloat<wtype> out;
  Run run;
  const double t0 = now();
  f->compute(out, ctx);
  run.compute = now() - t0;
  kzp::OutputDigitStats stats;
  kzp::DigitOutputSettings settings;
  settings.path = folder;
  kzp::write_decimal_B<wtype>(stats, digits, settings, "bench", "run", ctx, out);
  run.total = now() - t0;
  stats.reader.reset();
  kzp::aligned_free(out.base);
  if (!verbose) kzp::Console::set_output_sink(previous);
  const std::string file = folder + "/bench - Dec - run.txt";
  if (want_digits) {
    const std::string text = read_file(file);
    const size_t dot = text.find('.');
    if (dot != std::string::npos) run.digits = text.substr(dot + 1, digits);
  }
  std::remove(file.c_str());
  return run;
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
  std::string peer = TARNEX_FLINT3_DEFAULT;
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
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--quick] [--digits d,...] [--threads t,...] [--constants c,...] "
                   "[--runs n] [--peer path] [--no-check] [--verbose]\n",
                   argv[0]);
      return 2;
    }
  }
  if (std::getenv("TARNEX_FLINT3")) peer = std::getenv("TARNEX_FLINT3");
  int status = 0;
  const std::string folder = "/tmp/constants_bench_" + std::to_string((long long)getpid());
  mkdir(folder.c_str(), 0700);
  std::printf("%-8s %10s %4s %9s %9s %9s %9s %7s %7s  %s\n", "constant", "digits", "thr", "compute", "total",
              "peer comp", "peer tot", "comp x", "total x", "check");
  for (const Constant& c : CONSTANTS) {
    if (!names.empty() && std::find(names.begin(), names.end(), c.peer_name) == names.end()) continue;
    for (u64_t d : digit_counts) {
      for (u64_t t : thread_counts) {
        // The row's first columns before the runs: a run that ends the program
        // leaves them as the record of where it stopped.
        std::printf("%-8s %10llu %4llu ", c.peer_name, (unsigned long long)d, (unsigned long long)t);
        std::fflush(stdout);
        Run best;
        best.compute = best.total = 1e30;
        PeerRun peer_best;
        peer_best.compute = peer_best.total = 1e30;
        bool peer_ok = false;
        for (int k = 0; k < runs; k++) {
          // Digits are compared at the first run only (their text is slow).
          const bool want = check && k == 0;
          Run r = run_ours(c, d, (upL_t)t, folder, want);
          if (want) best.digits = r.digits;
          best.compute = std::min(best.compute, r.compute);
          best.total = std::min(best.total, r.total);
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
          verdict = keep > 0 && best.digits.size() == d && best.digits.compare(0, keep, peer_best.digits, 0, keep) == 0
                        ? "ok"
                        : "MISMATCH";
          if (verdict != "ok") status = 1;
        }
        if (peer_ok)
          std::printf("%9.3f %9.3f %9.3f %9.3f %7.2f %7.2f  %s\n", best.compute, best.total, peer_best.compute,
                      peer_best.total, peer_best.compute / best.compute, peer_best.total / best.total, verdict.c_str());
        else
          std::printf("%9.3f %9.3f %9s %9s %7s %7s  %s\n", best.compute, best.total, "-", "-", "-", "-", "(no peer)");
        std::fflush(stdout);
      }
    }
  }
  rmdir(folder.c_str());
  return status;
}
