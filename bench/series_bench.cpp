// The series engine on Pi's Chudnovsky terms, written here as a series of our
// own, against FLINT 3's whole computation of Pi at the same digits and
// threads, run in the same process (the peer program, when it is present).
//
//   term k = (-1)^k (13591409 + 545140134 k) prod_{j=1..k} p(j) / q(j)
//   p(j) = (6j - 5)(2j - 1)(6j - 1),   q(j) = j^3 640320^3 / 24
//
// Printed per size and task count: our series time (the plan's blocks summed
// into P and Q), the final division P / Q, FLINT's compute time (series,
// division, square root and product, without the decimal text), and the
// ratios ours / FLINT (below 1: we are faster). The sum is checked against
// MPFR's Pi at every size: S = 426880 sqrt(10005) / Pi.
//
// Usage: series_bench [--quick] [--no-check] [--no-peer] [--plan] [--digits d1,d2,...] [--tasks t1,t2,...]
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
#include "platform/framework_registry.h"
#include "platform/console.h"
#include "platform/frameworks.h"
#include "platform/guarded_block.h"
#include "platform/run_context.h"
#include "series/evaluate.h"
#include "series/p2b3.h"
#include "series/term_leaf.h"

using namespace kzp;
using namespace tarnex;

namespace {

using Word = u64_t;
const char* const PEER = "/work/shared/peers/flint3";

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
          f.set_q({k * k * k, 10939058860032000ull});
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

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Block {
  void* p;
  explicit Block(u64_t bytes) : p(aligned_malloc(nullptr, (upL_t)bytes, 64)) {}
  ~Block() { aligned_free(p); }
  Word* words() const { return static_cast<Word*>(p); }
};

// FLINT's compute and total seconds for Pi at digits on threads; negative when
// the peer is missing or says nothing we understand.
void flint_time(u64_t digits, upL_t threads, double& compute, double& total) {
  compute = total = -1;
  if (access(PEER, X_OK) != 0) return;
  const std::string cmd =
      std::string(PEER) + " pi " + std::to_string(digits) + " " + std::to_string(threads) + " -q 2>&1";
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

// |S - 426880 sqrt(10005) / Pi| relative, in bits (larger is better).
double check_bits(const BigFloat<Word>& S, u64_t p) {
  const mpfr_prec_t prec = (mpfr_prec_t)(64 * p + 128);
  mpfr_t pi, ref, got;
  mpfr_inits2(prec, pi, ref, got, (mpfr_ptr)0);
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_set_ui(ref, 10005, MPFR_RNDN);
  mpfr_sqrt(ref, ref, MPFR_RNDN);
  mpfr_mul_ui(ref, ref, 426880, MPFR_RNDN);
  mpfr_div(ref, ref, pi, MPFR_RNDN);
  mpz_t z;
  mpz_init(z);
  mpz_import(z, S.L, -1, sizeof(Word), 0, 0, S.T);
  mpfr_set_z(got, z, MPFR_RNDN);
  mpfr_mul_2si(got, got, 64 * (long)S.exp, MPFR_RNDN);
  mpz_clear(z);
  mpfr_sub(got, got, ref, MPFR_RNDN);
  mpfr_div(got, got, ref, MPFR_RNDN);
  double bits = mpfr_zero_p(got) ? 1e9 : -mpfr_get_exp(got);
  mpfr_clears(pi, ref, got, (mpfr_ptr)0);
  return bits;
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
    } else if (!std::strcmp(argv[i], "--digits") && i + 1 < argc) {
      digit_list = parse_list(argv[++i]);
    } else if (!std::strcmp(argv[i], "--tasks") && i + 1 < argc) {
      task_list = parse_list(argv[++i]);
    }
  }

  Chudnovsky series;
  int failures = 0;
  std::printf("%12s %6s %10s %10s %10s %10s %12s %12s %6s\n", "digits", "tasks", "series s", "divide s", "flint s",
              "flint tot", "series/fl", "(s+d)/fl", "bits");
  for (u64_t digits : digit_list) {
    const u64_t p = (u64_t)((double)digits / WordConstants<Word>::get().digits_per_word) + 2;
    const PSRPlan plan = make_PSR_plan(series, p, 1.0);
    if (show_plan) print_PSR_plan(plan);
    for (u64_t tasks : task_list) {
      std::unique_ptr<BasicParallelizer> fw = make_parallelizer(tasks > 1 ? "pushpool" : "none");
      fw->start();
      RunContext rc;
      rc.tables = &lookup_tables_for_size(2 * (p + 64) * 64 * 8)->tables;
      rc.framework = fw.get();
      rc.tasks = (upL_t)tasks;

      u64_t sb = 0, rw = 0, tw = 0;
      series.MemoryRequirements(sb, rw, tw, plan, 0, rc.tasks);
      Block pb(8 * rw), qb(8 * rw), t1(16 * tw), t2(16 * tw), scratch(sb);
      BigFloat<Word> P(pb.words(), rw), Q(qb.words(), rw), T1(t1.words(), 2 * tw), T2(t2.words(), 2 * tw);
      const double t0 = now();
      series.B_PSR(rc.mul_context(scratch.p, sb), nullptr, nullptr, plan, 0, P, Q, T1, T2);
      const double t_series = now() - t0;

      BigFloat<Word> S;
      const double t1s = now();
      {
        Silent silent;
        divide_series_B(S, rc, P, Q, p);
      }
      const double t_div = now() - t1s;

      const bool ok = !check || check_bits(S, p) >= 64.0 * ((double)p - 3);
      if (!ok) failures++;
      aligned_free(S.base);

      double fc = -1, ft = -1;
      if (!quick && peer) flint_time(digits, (upL_t)tasks, fc, ft);
      std::printf("%12llu %6llu %10.3f %10.3f %10.3f %10.3f %12.3f %12.3f %6s\n", (unsigned long long)digits,
                  (unsigned long long)tasks, t_series, t_div, fc, ft, fc > 0 ? t_series / fc : 0.0,
                  fc > 0 ? (t_series + t_div) / fc : 0.0,
                  !check ? "-"
                  : ok   ? "ok"
                         : "FAIL");
      std::fflush(stdout);
    }
  }
  return failures ? 1 : 0;
}
