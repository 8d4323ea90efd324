// The series engines on two series of our own against FLINT 3's whole
// computation of the same constant at the same digits and threads, run from
// the same process (the peer program, when it is present):
//
//   pi  Chudnovsky's terms through the plan engine of three-integer series,
//       term k = (-1)^k (13591409 + 545140134 k) prod_{j=1..k} p(j) / q(j),
//       p(j) = (6j - 5)(2j - 1)(6j - 1),   q(j) = j^3 640320^3 / 24;
//       the sum is 426880 sqrt(10005) / Pi.
//   e   the Taylor terms 1/k! through the two-integer recursion; the sum of
//       k = 1 .. N is e - 1.
//
// Printed per constant, size and task count: our series time, the final
// division P / Q, FLINT's compute time (series, division and whatever the
// constant needs besides, without the decimal text), and the ratios ours /
// FLINT (below 1: we are faster). Every sum is checked against MPFR.
//
// Usage: series_bench [--quick] [--no-check] [--no-peer] [--plan] [--constants pi,e]
//                     [--framework key] [--digits d1,d2,...] [--tasks t1,t2,...]
// (the framework of the runs on more than one task; the push pool by default)
#include <gmp.h>
#include <mpfr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "multiply/lookup_tables.h"
#include "platform/parallel/framework_registry.h"
#include "platform/console/console.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/guarded_block.h"
#include "numbers/run_context.h"
#include "series/evaluate.h"
#include "series/p2b3.h"
#include "series/term_leaf.h"
#include "series/two_term.h"

using namespace kzp;
using namespace tarnex;

namespace {

using Word = u64_t;
const char* const PEER = TARNEX_FLINT3_DEFAULT;

SeriesModel chudnovsky_model() {
  SeriesModel m;
  m.nats_per_term = std::log(151931373056000.0);  // 640320^3 / 1728
  m.words_per_term = m.nats_per_term * WordConstants<Word>::get().words_per_nat;
  m.linear = std::log(10939058860032000.0) + 1;
  m.factorial = 3;
  return m;
}

struct Chudnovsky : BSS_P2B3_Type0<Word> {
  Chudnovsky() : BSS_P2B3_Type0<Word>(true, 23, 8, chudnovsky_model(), chudnovsky_model()) {}
  void BSR_End(BasicInt<Word>& P, BasicInt<Word>& Q, BasicInt<Word>& R, BasicInt<Word>& S1, BasicInt<Word>&, u64_t a,
               u64_t b) const override {
    leaf_from_terms(
        P, Q, R, S1, a, b, true,
        [](u64_t k, TermFactors<Word>& f) {
          if (k == 0) {
            f.set_p({13591409});
            f.set_q({1});
            f.set_r({1});
            return;
          }
          f.set_p({13591409 + 545140134 * k, (6 * k - 5) * (2 * k - 1), 6 * k - 1});
          f.set_q({k, k * k, 10939058860032000ull});  // k^3 overflows a word from k = 2^21.3
          f.set_r({(6 * k - 5) * (2 * k - 1), 6 * k - 1});
        },
        "Chudnovsky::BSR_End()");
  }
};

// Console output dropped while it lives (the division announces itself).
struct Silent : Console::OutputSink {
  Console::OutputSink* previous;
  Silent() : previous(Console::set_output_sink(this)) {}
  ~Silent() override { Console::set_output_sink(previous); }
  void write(const char*, upL_t) override {}
  void set_attribute(int) override {}
};

// The Taylor terms of e - 1: term k (from 0) is 1/(k+1)!.
struct TaylorE : BSS_TwoTerm<Word> {
  TaylorE() : BSS_TwoTerm<Word>(false, 10, 16) {}
  u64_t TermsForPrecision(u64_t words) const override {
    const double nats = (double)words * WordConstants<Word>::get().nats_per_word;
    u64_t lo = 1, hi = 2;
    while (lnfact((double)hi) < nats) hi *= 2;
    while (hi - lo > 1) (lnfact((double)((lo + hi) / 2)) < nats ? lo : hi) = (lo + hi) / 2;
    return hi + 1;
  }
  double SizeAtIndex(double x) const override { return lnfact(x + 1); }
  double CostAtIndex(double x) const override { return lnfact(x + 1); }
  double PrecisionOfRange(u64_t a, u64_t b) const override { return lnfact((double)b) - lnfact((double)a); }
  void BSR_End(BasicInt<Word>& P, BasicInt<Word>& Q, u64_t a, u64_t b) const override {
    two_term_leaf(
        P, Q, a, b, false, [](u64_t k) { return Word(k + 1); }, "TaylorE::BSR_End()");
  }
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Block {
  void* p;
  explicit Block(u64_t bytes) : p(aligned_malloc(nullptr, (upL_t)bytes, 64)) {}
  ~Block() { aligned_free(p); }
  Word* words() const { return static_cast<Word*>(p); }
};

// FLINT's compute and total seconds for Pi at digits on threads; negative when
// the peer is missing or says nothing we understand.
void flint_time(const std::string& constant, u64_t digits, upL_t threads, double& compute, double& total) {
  compute = total = -1;
  if (access(PEER, X_OK) != 0) return;
  const std::string cmd =
      std::string(PEER) + " " + constant + " " + std::to_string(digits) + " " + std::to_string(threads) + " -q 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return;
  char line[512];
  while (std::fgets(line, sizeof(line), f)) {
    const char* c = std::strstr(line, "compute ");
    const char* t = std::strstr(line, "total ");
    if (c) compute = std::atof(c + 8);
    if (t) total = std::atof(t + 6);
  }
  pclose(f);
}

// |S - expected| relative, in bits (larger is better): 426880 sqrt(10005) / Pi
// for pi, e - 1 for e.
double check_bits(const std::string& constant, const BigFloat<Word>& S, u64_t p) {
  const mpfr_prec_t prec = (mpfr_prec_t)(64 * p + 128);
  mpfr_t ref, t, got;
  mpfr_inits2(prec, ref, t, got, (mpfr_ptr)0);
  if (constant == "pi") {
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_set_ui(ref, 10005, MPFR_RNDN);
    mpfr_sqrt(ref, ref, MPFR_RNDN);
    mpfr_mul_ui(ref, ref, 426880, MPFR_RNDN);
    mpfr_div(ref, ref, t, MPFR_RNDN);
  } else {
    mpfr_set_ui(t, 1, MPFR_RNDN);
    mpfr_expm1(ref, t, MPFR_RNDN);
  }
  mpz_t z;
  mpz_init(z);
  mpz_import(z, S.L, -1, sizeof(Word), 0, 0, S.T);
  mpfr_set_z(got, z, MPFR_RNDN);
  mpfr_mul_2si(got, got, 64 * (long)S.exp, MPFR_RNDN);
  mpz_clear(z);
  mpfr_sub(got, got, ref, MPFR_RNDN);
  mpfr_div(got, got, ref, MPFR_RNDN);
  double bits = mpfr_zero_p(got) ? 1e9 : -mpfr_get_exp(got);
  mpfr_clears(ref, t, got, (mpfr_ptr)0);
  return bits;
}

// One sum of the constant at p words with the run's tasks into S (its words
// from the heap); answers the series time and the division time.
void sum_series(const std::string& constant, u64_t p, const RunContext& rc, bool show_plan, BigFloat<Word>& S,
                double& t_series, double& t_div) {
  if (constant == "pi") {
    static const Chudnovsky series;
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    if (show_plan) print_PSR_plan(plan);
    u64_t sb = 0, rw = 0, tw = 0;
    series.MemoryRequirements(sb, rw, tw, plan, 0, rc.tasks);
    Block pb(8 * rw), qb(8 * rw), t1(16 * tw), t2(16 * tw), scratch(sb);
    BigFloat<Word> P(pb.words(), rw), Q(qb.words(), rw), T1(t1.words(), 2 * tw), T2(t2.words(), 2 * tw);
    const double t0 = now();
    series.B_PSR(rc.mul_context(scratch.p, sb), nullptr, nullptr, plan, 0, P, Q, T1, T2);
    t_series = now() - t0;
    const double t1s = now();
    Silent silent;
    divide_series_B(S, rc, P, Q, p);
    t_div = now() - t1s;
    return;
  }
  static const TaylorE series;
  const u64_t N = series.TermsForPrecision(p);
  const BlockWorkspace ws = block_workspace<Word>(series.range_words(0, N), series.level_pad, rc.tasks, false);
  Block pb(8 * ws.words), qb(8 * ws.words), tb(8 * ws.words), scratch(ws.scratch_bytes);
  const upL_t n = (upL_t)ws.words;
  ExactFloat<Word> P(pb.words(), n), Q(qb.words(), n), T(tb.words(), n);
  MulContext ctx = rc.mul_context(scratch.p, (upL_t)ws.scratch_bytes);
  if (rc.tasks >= 2) ctx.tasks = 2 * rc.tasks;
  const double t0 = now();
  E_Taylor_BSR(series, ctx, P, Q, T, 0, N, n, rc.tasks);
  t_series = now() - t0;
  auto as_float = [](const ExactFloat<Word>& x) {
    BigFloat<Word> f(x.base, x.AL);
    f.T = x.T, f.L = x.L, f.exp = x.exp;
    return f;
  };
  const double t1s = now();
  Silent silent;
  divide_series_B(S, rc, as_float(P), as_float(Q), p);
  t_div = now() - t1s;
}

std::vector<u64_t> parse_list(const char* text) {
  std::vector<u64_t> v;
  for (const char* s = text; *s;) {
    v.push_back(std::strtoull(s, nullptr, 10));
    s = std::strchr(s, ',');
    if (!s) break;
    s++;
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, check = true, peer = true, show_plan = false;
  std::vector<u64_t> digit_list = {1000000, 10000000};
  std::vector<u64_t> task_list = {1, 8};
  std::vector<std::string> constants = {"pi", "e"};
  std::string framework = "pushpool";
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick")) {
      quick = true;
      digit_list = {3000, 60000};
      task_list = {1, 3};
    } else if (!std::strcmp(argv[i], "--plan")) {
      show_plan = true;
    } else if (!std::strcmp(argv[i], "--no-peer")) {
      peer = false;
    } else if (!std::strcmp(argv[i], "--no-check")) {
      check = false;
    } else if (!std::strcmp(argv[i], "--framework") && i + 1 < argc) {
      framework = argv[++i];
    } else if (!std::strcmp(argv[i], "--constants") && i + 1 < argc) {
      constants.clear();
      for (const char* c = argv[++i]; *c;) {
        const char* e = std::strchr(c, ',');
        constants.emplace_back(c, e ? (size_t)(e - c) : std::strlen(c));
        if (!e) break;
        c = e + 1;
      }
    } else if (!std::strcmp(argv[i], "--digits") && i + 1 < argc) {
      digit_list = parse_list(argv[++i]);
    } else if (!std::strcmp(argv[i], "--tasks") && i + 1 < argc) {
      task_list = parse_list(argv[++i]);
    }
  }

  int failures = 0;
  std::printf("%4s %12s %6s %10s %10s %10s %10s %12s %12s %6s\n", "", "digits", "tasks", "series s", "divide s",
              "flint s", "flint tot", "series/fl", "(s+d)/fl", "bits");
  for (const std::string& constant : constants)
    for (u64_t digits : digit_list) {
      const u64_t p = (u64_t)((double)digits / WordConstants<Word>::get().digits_per_word) + 2;
      for (u64_t tasks : task_list) {
        std::unique_ptr<BasicParallelizer> fw = make_parallelizer(tasks > 1 ? framework : "none");
        if (!fw) {
          std::fprintf(stderr, "Unknown framework: %s\n", framework.c_str());
          return 1;
        }
        fw->start();
        RunContext rc;
        rc.tables = &lookup_tables_for_size(2 * (p + 64) * 64 * 8)->tables;
        rc.framework = fw.get();
        rc.tasks = (upL_t)tasks;

        BigFloat<Word> S;
        double t_series = 0, t_div = 0;
        sum_series(constant, p, rc, show_plan, S, t_series, t_div);
        const bool ok = !check || check_bits(constant, S, p) >= 64.0 * ((double)p - 3);
        if (!ok) failures++;
        aligned_free(S.base);

        double fc = -1, ft = -1;
        if (!quick && peer) flint_time(constant, digits, (upL_t)tasks, fc, ft);
        std::printf("%4s %12llu %6llu %10.3f %10.3f %10.3f %10.3f %12.3f %12.3f %6s\n", constant.c_str(),
                    (unsigned long long)digits, (unsigned long long)tasks, t_series, t_div, fc, ft,
                    fc > 0 ? t_series / fc : 0.0, fc > 0 ? (t_series + t_div) / fc : 0.0,
                    !check ? "-"
                    : ok   ? "ok"
                           : "FAIL");
        std::fflush(stdout);
      }
    }
  return failures ? 1 : 0;
}
