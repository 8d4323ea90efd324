// Reciprocal, division and inverse square root by Newton's iteration against
// MPFR (mpfr_ui_div, mpfr_div, mpfr_rec_sqrt) at the same precision, single-
// threaded: our time, MPFR's, their ratio (MPFR time / our time: above 1 we are
// faster), and each operation's cost in full products of its size (our own
// p x p-word product through the registry, where the registry reaches that
// far) and in products of half its size (p/2 x p/2 words, a p-word result).
// Each time is the minimum per call
// over several samples, ours and MPFR's sampled alternately.
//
// Every result is compared with MPFR's; a result off by more than a few words
// is reported and makes the program exit with 1.
//
// Usage: newton_bench [--quick]
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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
#include "platform/framework_registry.h"
#include "platform/frameworks.h"
#include "platform/mul_context.h"
#include "platform/types.h"

using namespace kzp;

namespace {

using Word = u64_t;
constexpr int BITS = 64;

// The longest product (in words) the registry serves.
upL_t registry_top() { return (upL_t)ram64_registry().rows().back().threshold; }

// One single-task context over the "none" framework, the process's lookup
// tables and a scratch for every product up to p x p words.
struct Context {
  std::unique_ptr<BasicParallelizer> framework;
  std::vector<u64_t> area;
  MulContext ctx;
  explicit Context(upL_t max_product) {
    framework = make_parallelizer("none");
    const u64_t bytes = kzp_mul_memory_B(ram64_registry(), max_product, 1, false);
    area.resize(bytes / 8 + 16);
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    ctx.tables = &lookup_tables_for_size((u64_t)max_product * BITS)->tables;
    ctx.framework = framework.get();
    ctx.tasks = 1;
    ctx.scratch = p;
    ctx.scratch_bytes = bytes;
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

// log2 of |got - want| / |want|.
double relative_error_log2(const BigFloat<Word>& ours, mpfr_t want) {
  const mpfr_prec_t prec = mpfr_get_prec(want) + (mpfr_prec_t)(BITS * (ours.L + 4));
  Mpfr got(prec), d(prec);
  to_mpfr(got.x, ours);
  mpfr_sub(d.x, got.x, want, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return -1e18;
  mpfr_div(d.x, d.x, want, MPFR_RNDN);
  long e;
  double m = mpfr_get_d_2exp(&e, d.x, MPFR_RNDN);
  return std::log2(std::fabs(m)) + (double)e;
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

// Calls per sample so that one sample of the slowest lasts about `seconds`.
template <typename F>
u64_t calibrate(F&& f, double seconds) {
  u64_t reps = 1;
  for (;;) {
    double t = time_calls(f, reps) * (double)reps;
    if (t >= seconds || reps >= (u64_t)1 << 30) return std::max<u64_t>(1, (u64_t)((double)reps * seconds / std::max(t, 1e-9)));
    reps *= t < seconds / 64 ? 8 : 2;
  }
}

struct Options {
  int samples = 7;
  double sample_seconds = 0.05;
  std::vector<upL_t> precisions = {1000, 10000, 16000};
};

// Minimum times per call of a set of functions, sampled in turn until no
// minimum has improved for `samples` rounds (at most 5x as many).
template <size_t N>
void measure(std::function<void()> (&fns)[N], double (&best)[N], const Options& opt) {
  u64_t reps[N];
  for (size_t i = 0; i < N; i++) {
    reps[i] = calibrate(fns[i], opt.sample_seconds);
    best[i] = 1e30;
  }
  int stale = 0;
  for (int r = 0; r < 5 * opt.samples && stale < opt.samples; r++) {
    bool better = false;
    for (size_t i = 0; i < N; i++) {
      double t = time_calls(fns[i], reps[i]);
      if (t < best[i] * 0.995) better = true;
      best[i] = std::min(best[i], t);
    }
    stale = better ? 0 : stale + 1;
  }
}

std::string format_time(double seconds) {
  char buf[32];
  double us = seconds * 1e6;
  if (us < 10000) {
    std::snprintf(buf, sizeof buf, "%.1f us", us);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f ms", us / 1000);
  }
  return buf;
}

int failures = 0;

// A result to precision p is cut, never rounded, and its steps' truncations
// may cost the guard words: anything within a few words of 2^-(64 p) passes.
void check(const char* op, upL_t p, const BigFloat<Word>& ours, mpfr_t want) {
  const double err = relative_error_log2(ours, want);
  const double bound = -(double)BITS * ((double)p - 4);
  if (!(err <= bound)) {
    failures++;
    std::fprintf(stderr, "\n*** WRONG %s at %llu words: relative error 2^%.1f, expected below 2^%.1f\n", op,
                 (unsigned long long)p, err, bound);
  }
}

// product = 0: no p x p product in the registry.
void row(const char* op, upL_t p, double ours, double mpfr, double product, double half) {
  char full[32] = "-";
  if (product > 0) std::snprintf(full, sizeof full, "%.2f", ours / product);
  std::printf("%-14s %7llu  %12s  %12s  %8.2f  %10s  %10.2f\n", op, (unsigned long long)p, format_time(ours).c_str(),
              format_time(mpfr).c_str(), mpfr / ours, full, ours / half);
  std::fflush(stdout);
}

void run(upL_t p, const Context& c, const Options& opt) {
  std::mt19937_64 rng(p);
  const mpfr_prec_t prec = (mpfr_prec_t)(BITS * p);
  const MulContext& ctx = c.ctx;

  Float A = random_float(rng, p, -(s64_t)p);
  Float B = random_float(rng, p, -(s64_t)p + 1);
  Mpfr a(prec), b(prec), m_out(prec), x(prec);
  to_mpfr(a.x, A.f);  // exact: p words fit in 64 p bits
  to_mpfr(b.x, B.f);
  const Word sqrt_arg = 10005;
  mpfr_set_ui(x.x, (unsigned long)sqrt_arg, MPFR_RNDN);

  // One full product of p x p words and one of p/2 x p/2: the units of cost.
  const bool full = 2 * p <= registry_top();
  const upL_t h = (p + 1) / 2;
  std::vector<Word> prod(2 * p);
  Float T(p + 4), Q(p + 2), S(p + 4);
  std::vector<Word> PR(p + 6), PD(BigFloatR_div_P_psize(p)), PS(p + 7);

  std::function<void()> fns[] = {
      [&] {
        if (full) RamMul64_dispatch_mul(ctx, prod.data(), A.f.T, p, B.f.T, p);
      },
      [&] { RamMul64_dispatch_mul(ctx, prod.data(), A.f.T, h, B.f.T, h); },
      [&] { BigFloatR_rcp_P(ctx, T.f, A.f, p, PR.data(), PR.size(), nullptr); },
      [&] { mpfr_ui_div(m_out.x, 1, a.x, MPFR_RNDN); },
      [&] { BigFloatR_div_P(ctx, Q.f, A.f, B.f, p, PD.data(), PD.size(), nullptr); },
      [&] { mpfr_div(m_out.x, a.x, b.x, MPFR_RNDN); },
      [&] { BigFloatR_invsqrt_uW_P(ctx, S.f, sqrt_arg, p, PS.data(), PS.size(), nullptr); },
      [&] { mpfr_rec_sqrt(m_out.x, x.x, MPFR_RNDN); },
  };
  double best[8];
  measure(fns, best, opt);
  const double product = full ? best[0] : 0;

  // The results of the last timed calls against MPFR's.
  Mpfr want(prec + 2 * BITS);
  mpfr_ui_div(want.x, 1, a.x, MPFR_RNDN);
  check("reciprocal", p, T.f, want.x);
  mpfr_div(want.x, a.x, b.x, MPFR_RNDN);
  check("division", p, Q.f, want.x);
  mpfr_rec_sqrt(want.x, x.x, MPFR_RNDN);
  check("inverse sqrt", p, S.f, want.x);

  row("reciprocal", p, best[2], best[3], product, best[1]);
  row("division", p, best[4], best[5], product, best[1]);
  row("inverse sqrt", p, best[6], best[7], product, best[1]);
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      // A brief run for CI: small precisions, timed just long enough to
      // exercise the timing path, every result still checked.
      opt.samples = 1;
      opt.sample_seconds = 0.002;
      opt.precisions = {10, 100, 1000};
    } else {
      std::fprintf(stderr, "newton_bench: unknown option: \"%s\"\nUsage: newton_bench [--quick]\n", argv[i]);
      return 2;
    }
  }
  const upL_t top = registry_top();
  for (upL_t p : opt.precisions) {
    if (p > top) {
      std::fprintf(stderr, "newton_bench: %llu words is past the registry's longest product\n", (unsigned long long)p);
      return 2;
    }
  }
  // Memory and tables for the longest product the chosen precisions need, not
  // for everything the registry reaches.
  const upL_t longest = 2 * *std::max_element(opt.precisions.begin(), opt.precisions.end());
  Context c(std::min(top, longest));

  std::printf("Newton operations against MPFR, single-threaded, %d-bit words.\n", BITS);
  std::printf("ratio = MPFR time / our time (above 1: we are faster).\n");
  std::printf("p x p = our time / one p x p-word product; p/2 x p/2 = our time / one product of half the size.\n");
  std::printf("The registry's products end at %llu words (%llu-word operands) for now: precisions stop at\n"
              "16,000 words, and p x p products exist only up to %llu words (\"-\" past that).\n\n",
              (unsigned long long)top, (unsigned long long)top / 2, (unsigned long long)top / 2);
  std::printf("%-14s %7s  %12s  %12s  %8s  %10s  %10s\n", "operation", "words", "ours", "MPFR", "ratio", "p x p",
              "p/2 x p/2");
  for (upL_t p : opt.precisions) run(p, c, opt);

  if (failures) {
    std::fprintf(stderr, "\n%d wrong result(s).\n", failures);
    return 1;
  }
  return 0;
}
