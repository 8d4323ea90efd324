// Reciprocal, division and inverse square root by Newton's iteration against
// MPFR (mpfr_ui_div, mpfr_div, mpfr_rec_sqrt) at the same precision (64 p bits
// for p words). Our operations run twice: on one task over the "none" framework
// and on every hardware thread over the default framework of a computation.
// MPFR always runs on one thread. Printed per operation and size: the times,
// the ratios MPFR time / our time (above 1: we are faster) for each of our two
// runs, and each operation's cost in products: our time over the time of one
// p x p-word product through the registry on the same tasks, measured in the
// same run. Each time is the minimum per call over several samples, all the
// functions of a size sampled in turn.
//
// MPFR at the largest sizes takes tens of seconds a call: its time at a size is
// estimated from the previous size (or from a probe at a tenth of it) and MPFR
// is skipped there, with a note, when the estimate passes the limit.
//
// Every result is compared with MPFR's wherever MPFR runs; a result off by more
// than the Newton tests allow is reported and makes the program exit with 1.
//
// Usage: newton_bench [--quick] [--sizes p1,p2,...]
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "numbers/newton.h"
#include "numbers/records.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "multiply/mul_context.h"
#include "platform/parallel/threads.h"
#include "platform/types.h"

using namespace kzp;

namespace {

using Word = u64_t;
constexpr int BITS = 64;

// The longest product (in words) the registry serves.
upL_t registry_top() { return (upL_t)ram64_registry().rows().back().threshold; }

// Two contexts over one work area, used one at a time: a single task over the
// "none" framework and every hardware thread over the default framework. The
// area serves every product up to max_product words on either.
struct Contexts {
  std::unique_ptr<BasicParallelizer> none, pool;
  std::vector<u64_t> area;
  MulContext single, all;
  upL_t threads;
  explicit Contexts(upL_t max_product) {
    threads = (upL_t)std::max<u64_t>(1, Threads::active_processors());
    none = make_parallelizer("none");
    pool = default_parallelizer();
    const u64_t bytes = std::max(kzp_mul_memory_B(ram64_registry(), max_product, 1, false),
                                 kzp_mul_memory_B(ram64_registry(), max_product, threads, false));
    area.resize(bytes / 8 + 16);
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    for (MulContext* c : {&single, &all}) {
      c->tables = &lookup_tables_for_size((u64_t)max_product * BITS)->tables;
      c->scratch = p;
      c->scratch_bytes = (upL_t)bytes;
    }
    single.framework = none.get();
    single.tasks = 1;
    all.framework = pool.get();
    all.tasks = threads;
  }
};

struct Float {
  std::vector<Word> buf;
  BigFloat<Word> f;
  explicit Float(upL_t capacity) : buf(capacity + 1, 0), f(buf.data(), capacity) {}
};

// A random normalized float of n words, value in [1/2^64, 1) * 2^(64 * exp).
Float random_float(std::mt19937_64& rng, upL_t n, s64_t exp) {
  Float x(n);
  for (upL_t i = 0; i < n; i++) x.buf[i] = rng();
  if (x.buf[n - 1] == 0) x.buf[n - 1] = 1;
  x.f.L = n;
  x.f.exp = exp;
  x.f.sign = 1;
  return x;
}

struct Mpfr {
  mpfr_t x;
  explicit Mpfr(mpfr_prec_t bits) { mpfr_init2(x, bits); }
  ~Mpfr() { mpfr_clear(x); }
  Mpfr(const Mpfr&) = delete;
  Mpfr& operator=(const Mpfr&) = delete;
};

void to_mpfr(mpfr_t out, const BigFloat<Word>& f) {
  mpz_t z;
  mpz_init(z);
  mpz_import(z, f.L, -1, sizeof(Word), 0, 0, f.T);
  mpfr_set_z(out, z, MPFR_RNDN);
  mpz_clear(z);
  mpfr_mul_2si(out, out, (long)(f.exp * BITS), MPFR_RNDN);
  if (!f.sign) mpfr_neg(out, out, MPFR_RNDN);
}

// log2 of |got - want| / |want|, to a fraction of a bit: the exponents and
// leading bits of the difference and of want (no long division).
double relative_error_log2(const BigFloat<Word>& ours, mpfr_t want) {
  const mpfr_prec_t prec = mpfr_get_prec(want) + (mpfr_prec_t)(BITS * (ours.L + 4));
  Mpfr got(prec), d(prec);
  to_mpfr(got.x, ours);
  mpfr_sub(d.x, got.x, want, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return -1e18;
  long ed, ew;
  const double md = mpfr_get_d_2exp(&ed, d.x, MPFR_RNDN);
  const double mw = mpfr_get_d_2exp(&ew, want, MPFR_RNDN);
  return std::log2(std::fabs(md)) - std::log2(std::fabs(mw)) + (double)(ed - ew);
}

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename F>
double time_calls(F&& f, u64_t reps) {
  double t0 = now_seconds();
  for (u64_t r = 0; r < reps; r++) f();
  return (now_seconds() - t0) / (double)reps;
}

// Calls per sample so that one sample lasts about `seconds`; first_time gets
// the time per call of the last calibration run (a sample of its own).
template <typename F>
u64_t calibrate(F&& f, double seconds, double& first_time) {
  u64_t reps = 1;
  for (;;) {
    const double per_call = time_calls(f, reps);
    const double t = per_call * (double)reps;
    if (t >= seconds || reps >= (u64_t)1 << 30) {
      first_time = per_call;
      return std::max<u64_t>(1, (u64_t)((double)reps * seconds / std::max(t, 1e-9)));
    }
    reps *= t < seconds / 64 ? 8 : 2;
  }
}

struct Options {
  int samples = 5;
  double sample_seconds = 0.05;
  // Sampling of one size stops after this long (the calibration runs aside).
  double budget_seconds = 30;
  // A function whose calibration call took this long is timed by that call
  // alone (MPFR at 10^7 words: some 20 s a call).
  double long_call_seconds = 10;
  // MPFR is skipped at a size where its calls are estimated to take longer.
  double mpfr_limit_seconds = 120;
  std::vector<upL_t> sizes = {10000, 100000, 1000000, 10000000};
};

// Minimum times per call of a set of functions, sampled in turn until no
// minimum has improved for `samples` rounds (at most 5x as many), or until the
// size's time budget is spent. Long calls are timed once, by the calibration.
void measure(const std::vector<std::function<void()>>& fns, std::vector<double>& best, const Options& opt) {
  const size_t n = fns.size();
  std::vector<u64_t> reps(n);
  best.assign(n, 1e30);
  for (size_t i = 0; i < n; i++) reps[i] = calibrate(fns[i], opt.sample_seconds, best[i]);
  const double stop = now_seconds() + opt.budget_seconds;
  int stale = 0;
  for (int r = 0; r < 5 * opt.samples && stale < opt.samples && now_seconds() < stop; r++) {
    bool better = false;
    for (size_t i = 0; i < n; i++) {
      if (best[i] >= opt.long_call_seconds) continue;
      double t = time_calls(fns[i], reps[i]);
      if (t < best[i] * 0.995) better = true;
      best[i] = std::min(best[i], t);
    }
    stale = better ? 0 : stale + 1;
  }
}

std::string format_time(double seconds) {
  char buf[32];
  if (seconds <= 0) return "-";
  double us = seconds * 1e6;
  if (us < 10000) {
    std::snprintf(buf, sizeof buf, "%.1f us", us);
  } else if (us < 1e7) {
    std::snprintf(buf, sizeof buf, "%.2f ms", us / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f s", us / 1e6);
  }
  return buf;
}

std::string format_ratio(double num, double den) {
  char buf[32] = "-";
  if (num > 0 && den > 0) std::snprintf(buf, sizeof buf, "%.2f", num / den);
  return buf;
}

int failures = 0;

// The Newton operations' bound: a result to precision p falls short of p
// words by less than half a word, relative error below 2^-(64 (p - 1/2)).
void check(const char* op, upL_t p, const char* run, const BigFloat<Word>& ours, mpfr_t want) {
  const double err = relative_error_log2(ours, want);
  const double bound = -(double)BITS * ((double)p - 0.5);
  if (!(err <= bound)) {
    failures++;
    std::fprintf(stderr, "\n*** WRONG %s (%s) at %llu words: relative error 2^%.1f, expected below 2^%.1f\n", op, run,
                 (unsigned long long)p, err, bound);
  }
}

void row(const char* op, upL_t p, double one, double all, double mpfr, double product_one, double product_all) {
  std::printf("%-14s %9llu  %10s  %10s  %10s  %8s  %9s  %7s  %8s\n", op, (unsigned long long)p,
              format_time(one).c_str(), format_time(all).c_str(), format_time(mpfr).c_str(),
              format_ratio(mpfr, one).c_str(), format_ratio(mpfr, all).c_str(), format_ratio(one, product_one).c_str(),
              format_ratio(all, product_all).c_str());
  std::fflush(stdout);
}

// MPFR's times per operation (reciprocal, division, inverse square root) at
// the last size it ran, to estimate the next.
struct MpfrHistory {
  upL_t p = 0;
  double t[3] = {0, 0, 0};
};

// MPFR's three operations at precision prec into the outputs (one call each).
struct MpfrOps {
  Mpfr a, b, x, rcp, div, rsqrt;
  MpfrOps(mpfr_prec_t prec) : a(prec), b(prec), x(prec), rcp(prec), div(prec), rsqrt(prec) {}
  void run_rcp() { mpfr_ui_div(rcp.x, 1, a.x, MPFR_RNDN); }
  void run_div() { mpfr_div(div.x, a.x, b.x, MPFR_RNDN); }
  void run_rsqrt() { mpfr_rec_sqrt(rsqrt.x, x.x, MPFR_RNDN); }
};

const Word SQRT_ARG = 10005;

// Estimated seconds of MPFR's calls at p words: two calls of each operation
// (the calibration and one round), one where a call is long, scaled from the
// last size MPFR ran at, or from one call of each at a tenth of p when it has
// not run yet.
double estimate_mpfr(upL_t p, MpfrHistory& h, const Options& opt) {
  if (h.p == 0) {
    if (p < 200000) return 0;  // small enough to just run
    const upL_t q = p / 10;
    std::mt19937_64 rng(q);
    MpfrOps m((mpfr_prec_t)(BITS * q));
    Float A = random_float(rng, q, 0), B = random_float(rng, q, 1);
    to_mpfr(m.a.x, A.f);
    to_mpfr(m.b.x, B.f);
    mpfr_set_ui(m.x.x, (unsigned long)SQRT_ARG, MPFR_RNDN);
    h.p = q;
    h.t[0] = time_calls([&] { m.run_rcp(); }, 1);
    h.t[1] = time_calls([&] { m.run_div(); }, 1);
    h.t[2] = time_calls([&] { m.run_rsqrt(); }, 1);
  }
  // A little above MPFR's growth from 10^6 to 10^7 words (p^1.22 here).
  const double scale = std::pow((double)p / (double)h.p, 1.25);
  double total = 0;
  for (double t : h.t) total += (t * scale >= opt.long_call_seconds ? 1 : 2) * t * scale;
  return total;
}

void run(upL_t p, const Contexts& c, const Options& opt, MpfrHistory& history) {
  std::mt19937_64 rng(p);
  const mpfr_prec_t prec = (mpfr_prec_t)(BITS * p);

  const double estimate = estimate_mpfr(p, history, opt);
  const bool with_mpfr = estimate <= opt.mpfr_limit_seconds;
  if (!with_mpfr) {
    std::printf(
        "(MPFR skipped at %llu words: estimated %.0f s for its calls, over the %.0f s limit;"
        " no ratios or checks at this size)\n",
        (unsigned long long)p, estimate, opt.mpfr_limit_seconds);
    std::fflush(stdout);
  }

  Float A = random_float(rng, p, -(s64_t)p);
  Float B = random_float(rng, p, -(s64_t)p + 1);
  std::unique_ptr<MpfrOps> m;
  if (with_mpfr) {
    m = std::make_unique<MpfrOps>(prec);
    to_mpfr(m->a.x, A.f);  // exact: p words fit in 64 p bits
    to_mpfr(m->b.x, B.f);
    mpfr_set_ui(m->x.x, (unsigned long)SQRT_ARG, MPFR_RNDN);
  }

  std::vector<Word> prod(2 * p);
  Float T1(p + 4), Q1(p + 2), S1(p + 4), T2(p + 4), Q2(p + 2), S2(p + 4);
  std::vector<Word> PR(p + 6), PD(BigFloatR_div_P_psize(p)), PS(p + 7);

  auto ops = [&](const MulContext* ctx, Float* T, Float* Q, Float* S) {
    return std::vector<std::function<void()>>{
        [&, ctx] { RamMul64_dispatch_mul(*ctx, prod.data(), A.f.T, p, B.f.T, p); },
        [&, ctx, T] { BigFloatR_rcp_P(*ctx, T->f, A.f, p, PR.data(), PR.size(), nullptr); },
        [&, ctx, Q] { BigFloatR_div_P(*ctx, Q->f, A.f, B.f, p, PD.data(), PD.size(), nullptr); },
        [&, ctx, S] { BigFloatR_invsqrt_uW_P(*ctx, S->f, SQRT_ARG, p, PS.data(), PS.size(), nullptr); },
    };
  };
  // 0-3: one task, 4-7: all threads, 8-10: MPFR.
  std::vector<std::function<void()>> fns = ops(&c.single, &T1, &Q1, &S1);
  for (auto& f : ops(&c.all, &T2, &Q2, &S2)) fns.push_back(f);
  if (with_mpfr) {
    fns.push_back([&] { m->run_rcp(); });
    fns.push_back([&] { m->run_div(); });
    fns.push_back([&] { m->run_rsqrt(); });
  }
  std::vector<double> best;
  measure(fns, best, opt);
  const double mp[3] = {with_mpfr ? best[8] : 0, with_mpfr ? best[9] : 0, with_mpfr ? best[10] : 0};

  // The results of the last timed calls against MPFR's (rounded to nearest at
  // the same precision: half a unit of 2^-(64 p), far inside the bound).
  if (with_mpfr) {
    check("reciprocal", p, "one task", T1.f, m->rcp.x);
    check("division", p, "one task", Q1.f, m->div.x);
    check("inverse sqrt", p, "one task", S1.f, m->rsqrt.x);
    check("reciprocal", p, "all threads", T2.f, m->rcp.x);
    check("division", p, "all threads", Q2.f, m->div.x);
    check("inverse sqrt", p, "all threads", S2.f, m->rsqrt.x);
    history.p = p;
    for (int i = 0; i < 3; i++) history.t[i] = mp[i];
  }

  row("product p x p", p, best[0], best[4], 0, 0, 0);
  row("reciprocal", p, best[1], best[5], mp[0], best[0], best[4]);
  row("division", p, best[2], best[6], mp[1], best[0], best[4]);
  row("inverse sqrt", p, best[3], best[7], mp[2], best[0], best[4]);
}

bool parse_sizes(const char* text, std::vector<upL_t>& sizes) {
  sizes.clear();
  std::string s(text);
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    if (comma == std::string::npos) comma = s.size();
    const std::string item = s.substr(pos, comma - pos);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 12) return false;
    const unsigned long long v = std::strtoull(item.c_str(), nullptr, 10);
    if (v < 2) return false;
    sizes.push_back((upL_t)v);
    pos = comma + 1;
  }
  return !sizes.empty();
}

const char USAGE[] = "Usage: newton_bench [--quick] [--sizes p1,p2,...]   (sizes in 64-bit words, at least 2)\n";

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      // A brief run for CI: small precisions, timed just long enough to
      // exercise the timing path, every result still checked.
      opt.samples = 1;
      opt.sample_seconds = 0.002;
      opt.sizes = {10, 100, 1000};
    } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      if (!parse_sizes(argv[++i], opt.sizes)) {
        std::fprintf(stderr, "newton_bench: bad size list: \"%s\"\n%s", argv[i], USAGE);
        return 2;
      }
    } else {
      std::fprintf(stderr, "newton_bench: unknown option: \"%s\"\n%s", argv[i], USAGE);
      return 2;
    }
  }
  const upL_t top = registry_top();
  for (upL_t p : opt.sizes) {
    if (p > top / 2) {
      std::fprintf(stderr, "newton_bench: %llu words is past the registry's longest product\n", (unsigned long long)p);
      return 2;
    }
  }
  // Memory and tables for the longest product the chosen sizes need, not for
  // everything the registry reaches.
  const upL_t longest = 2 * *std::max_element(opt.sizes.begin(), opt.sizes.end());
  Contexts c(longest);

  std::printf("Newton operations against MPFR, %d-bit words (MPFR precision 64 p bits).\n", BITS);
  std::printf("1T: ours on one task; all: ours on %llu tasks (every hardware thread). MPFR runs single-threaded.\n",
              (unsigned long long)c.threads);
  std::printf("ratio = MPFR time / our time (above 1: we are faster).\n");
  std::printf("cost = our time / one p x p-word registry product on the same tasks (the \"product\" rows).\n\n");
  std::printf("%-14s %9s  %10s  %10s  %10s  %8s  %9s  %7s  %8s\n", "operation", "words", "ours 1T", "ours all", "MPFR",
              "ratio 1T", "ratio all", "cost 1T", "cost all");
  MpfrHistory history;
  for (upL_t p : opt.sizes) run(p, c, opt, history);

  if (failures) {
    std::fprintf(stderr, "\n%d wrong result(s).\n", failures);
    return 1;
  }
  return 0;
}
