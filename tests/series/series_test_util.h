// Series of our own for the framework's tests, with plain reference sums:
//   arctangent terms   term k = (-1)^k / ((2k + 1) x^(2k + 2))
//                      p(k) = 1, q(k) = (2k + 1) x^2, r(k) = 2k + 1
// and runs of the engines over owned buffers.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "numbers/run_context.h"
#include "series/bbp.h"
#include "series/p2b3.h"
#include "series/two_term.h"
#include "series/term_leaf.h"

namespace seriestest {

using namespace kzp;
using namespace tarnex;

using WordTypes = ::testing::Types<u32_t, u64_t>;

// The size model of the arctangent terms for x: each term adds ln x^2 nats of
// precision; the integers of [0, n) grow by about ln(2 x^2) + ln k per term.
template <typename W>
SeriesModel arctan_model(u64_t x) {
  SeriesModel m;
  m.nats_per_term = std::log((double)(x * x));
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = std::log(2.0 * (double)(x * x)) + 1;
  m.factorial = 1;
  return m;
}

template <typename W>
struct ArctanSeries : BSS_P2B3_Type0<W> {
  u64_t x;
  ArctanSeries(u64_t x, bool alternating, u64_t leaf_terms = 16, u64_t pad = 15)
      : BSS_P2B3_Type0<W>(alternating, pad, leaf_terms, arctan_model<W>(x), arctan_model<W>(x)), x(x) {}

  static void factors(u64_t x, u64_t k, TermFactors<W>& f) {
    f.set_p({W(1)});
    f.set_q({W(2 * k + 1), W(x * x)});
    f.set_r({W(2 * k + 1)});
  }
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>&, u64_t a,
               u64_t b) const override {
    leaf_from_terms(
        P, Q, R, S1, a, b, this->alternating, [&](u64_t k, TermFactors<W>& f) { factors(x, k, f); },
        "ArctanSeries::BSR_End()");
  }
};

// An arctangent series whose leaf over the term `bad` hands back words that
// disagree with their hash, the first `faults` times it is asked.
template <typename W>
struct FaultySeries : ArctanSeries<W> {
  u64_t bad;
  mutable std::atomic<int> faults;
  mutable std::atomic<int> calls{0};
  FaultySeries(u64_t x, u64_t bad, int faults) : ArctanSeries<W>(x, true), bad(bad), faults(faults) {}
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
               u64_t b) const override {
    ArctanSeries<W>::BSR_End(P, Q, R, S1, S2, a, b);
    if (a <= bad && bad < b) {
      calls++;
      if (faults.fetch_sub(1) > 0) Q.T[0] ^= 4;
    }
  }
};

// A framework, lookup tables and a task count for products up to max_words.
template <typename W>
struct Runner {
  std::unique_ptr<BasicParallelizer> framework;
  RunContext rc;
  explicit Runner(upL_t tasks, upL_t max_words = 1 << 16) {
    framework = make_parallelizer(tasks > 1 ? "pushpool" : "none");
    framework->start();
    rc.tables = &lookup_tables_for_size((u64_t)max_words * 8 * sizeof(W))->tables;
    rc.framework = framework.get();
    rc.tasks = tasks;
  }
};

// The owned buffers of one summation by the engine.
template <typename W>
struct EngineBuffers {
  std::vector<W> p, q, t1, t2;
  std::vector<u64_t> scratch;
  BigFloat<W> P, Q, T1, T2;
  MulContext ctx;
  EngineBuffers(const BSS_P2B3_Type0<W>& s, const PSRPlan& plan, const RunContext& rc, upL_t first_block = 0) {
    u64_t sb = 0, rw = 0, tw = 0;
    s.MemoryRequirements(sb, rw, tw, plan, first_block, rc.tasks);
    p.resize(rw);
    q.resize(rw);
    t1.resize(2 * tw);
    t2.resize(2 * tw);
    scratch.resize(sb / 8 + 8);
    P = BigFloat<W>(p.data(), rw);
    Q = BigFloat<W>(q.data(), rw);
    T1 = BigFloat<W>(t1.data(), 2 * tw);
    T2 = BigFloat<W>(t2.data(), 2 * tw);
    char* a = reinterpret_cast<char*>(scratch.data());
    a += (64 - (reinterpret_cast<uintptr_t>(a) & 63)) & 63;
    ctx = rc.mul_context(a, sb);
  }
};

template <typename W>
std::vector<W> words_of(const BigFloat<W>& x) {
  return std::vector<W>(x.T, x.T + x.L);
}

}  // namespace seriestest

namespace seriestest {

// The Taylor terms of exp(±1) - 1: P/Q of [a, b) is
//   sum over k of (±1)^(k-a) / ((a+1)(a+2)...(k+1)),   Q = (a+1)...(b).
template <typename W>
struct TaylorSeries : BSS_TwoTerm<W> {
  explicit TaylorSeries(bool alternating, u64_t leaf_terms = 16) : BSS_TwoTerm<W>(alternating, 10, leaf_terms) {}
  u64_t TermsForPrecision(u64_t words) const override {
    const double nats = (double)words * WordConstants<W>::get().nats_per_word;
    u64_t n = 1;
    while (lnfact((double)n + 1) < nats) n++;
    return n + 1;
  }
  double SizeAtIndex(double x) const override { return lnfact(x + 1) + x; }
  double CostAtIndex(double x) const override { return SizeAtIndex(x); }
  double PrecisionOfRange(u64_t a, u64_t b) const override { return lnfact((double)b) - lnfact((double)a); }
  void BSR_End(BasicInt<W>& P, BasicInt<W>& Q, u64_t a, u64_t b) const override {
    two_term_leaf(
        P, Q, a, b, this->alternating, [](u64_t k) { return W(k + 1); }, "TaylorSeries::BSR_End()");
  }
};

// Independent terms 2^(-4k) / (k + 1), one term a leaf.
template <typename W>
SeriesModel bbp_model() {
  SeriesModel m;
  m.nats_per_term = 4 * std::log(2.0);
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = m.nats_per_term + 1;
  m.factorial = 1;
  return m;
}

template <typename W>
struct PowerSeries : BSS_P2B2_BBP<W> {
  explicit PowerSeries(bool alternating) : BSS_P2B2_BBP<W>(alternating, 12, 2, bbp_model<W>(), bbp_model<W>()) {}
  void BSR_End(ExactFloat<W>& P, ExactFloat<W>& Q, ExactFloat<W>&, u64_t a, u64_t) const override {
    constexpr s64_t bits = 8 * sizeof(W);
    const s64_t shift = -4 * (s64_t)a;
    const s64_t e = shift >= 0 ? shift / bits : -((-shift + bits - 1) / bits);
    P = ExactFloat<W>(P.base, P.AL, W(1) << (shift - e * bits));
    P.exp = e;
    P.hash = P.compute_hash();
    Q = ExactFloat<W>(Q.base, Q.AL, W(a + 1));
  }
};

// Owned exact buffers of n words each.
template <typename W>
struct ExactBuffers {
  std::vector<W> p, q, t;
  ExactFloat<W> P, Q, T;
  explicit ExactBuffers(upL_t n) : p(n), q(n), t(n), P(p.data(), n), Q(q.data(), n), T(t.data(), n) {}
};

}  // namespace seriestest
