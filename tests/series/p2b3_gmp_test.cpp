// Three-integer series against exact rational sums: the exact integers of a
// range, the engine's truncated sums over exact and truncated blocks, and the
// evaluation c (P + a Q) / (b Q) with its final division.
#include <gtest/gtest.h>

#include "platform/memory/guarded_block.h"
#include "platform/memory/stack_allocator.h"
#include "series/evaluate.h"
#include "tests/platform/console_capture.h"
#include "tests/series/series_gmp_util.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

template <typename W>
class P2B3Gmp : public ::testing::Test {};
TYPED_TEST_SUITE(P2B3Gmp, WordTypes);

template <typename W>
void arctan_sum(mpq_t out, u64_t x, u64_t a, u64_t b, bool alternating) {
  factor_sum<W>(out, a, b, alternating, [&](u64_t k, TermFactors<W>& f) { ArctanSeries<W>::factors(x, k, f); });
}

// P/Q of a range is its partial sum; Q and R are the products of the terms'
// denominators and ratio numerators.
TYPED_TEST(P2B3Gmp, ExactIntegersOfARange) {
  using W = TypeParam;
  Runner<W> run(3);
  struct Case {
    u64_t x, a, b;
    bool alternating;
  };
  for (const Case& c : {Case{5, 0, 1, true}, Case{5, 0, 15, true}, Case{2, 7, 1500, true}, Case{3, 1, 2200, false},
                        Case{10, 100, 2101, true}}) {
    SCOPED_TRACE("[" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    ArctanSeries<W> s(c.x, c.alternating);
    const BlockWorkspace ws = block_workspace<W>(s.range_words(c.a, c.b), s.level_pad, 3, true);
    std::vector<u64_t> scratch(ws.scratch_bytes / 8 + 8);
    const upL_t n = (upL_t)ws.words;
    std::vector<W> p(n), q(n), r(n), d(n);
    ExactFloat<W> P(p.data(), n), Q(q.data(), n), R(r.data(), n), D(d.data(), n);
    s.B_BSR(run.rc.mul_context(scratch.data(), ws.scratch_bytes), nullptr, P, Q, R, D, c.a, c.b, n, 1);

    Mpq pq, qq, rq, sum, expect;
    words_to_mpq<W>(pq, P);
    words_to_mpq<W>(qq, Q);
    words_to_mpq<W>(rq, R);
    mpq_div(sum, pq, qq);
    arctan_sum<W>(expect, c.x, c.a, c.b, c.alternating);
    EXPECT_TRUE(mpq_equal(sum, expect));
    Mpz qe, re;
    mpz_set_ui(qe, 1);
    mpz_set_ui(re, 1);
    for (u64_t k = c.a; k < c.b; k++) {
      mpz_mul_ui(qe, qe, (2 * k + 1) * c.x * c.x);
      mpz_mul_ui(re, re, 2 * k + 1);
    }
    EXPECT_EQ(mpz_cmp(mpq_numref(qq.q), qe), 0);
    EXPECT_EQ(mpz_cmp(mpq_numref(rq.q), re), 0);
    for (const ExactFloat<W>* x : {&P, &Q, &R}) EXPECT_EQ(x->check_hash(), 0u);
  }
}

// The running sums of whole plans (one block, many blocks, truncated blocks)
// give the series' sum to the plan's precision; alternating blocks of odd and
// even length take their signs.
TYPED_TEST(P2B3Gmp, EngineSumsToThePlansPrecision) {
  using W = TypeParam;
  const long bits = 8 * sizeof(W);
  struct Case {
    u64_t x, p;
    bool alternating;
    bool limited;  // a plan with truncated blocks
    upL_t tasks;
  };
  for (const Case& c : {Case{5, 3, true, false, 1}, Case{2, 150, true, false, 1}, Case{3, 500, false, false, 4},
                        Case{2, 400, true, true, 2}, Case{7, 900, true, true, 8}}) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " p " + std::to_string(c.p) + " limited " + std::to_string(c.limited));
    ArctanSeries<W> s(c.x, c.alternating);
    double factor = 1.0;
    const PSRPlan plan = c.limited ? make_PSR_plan_limited(s, c.p, 0, c.tasks, factor) : make_PSR_plan(s, c.p, 1.0);
    bool any_asr = false;
    for (const PSRBlock& b : plan.blocks) any_asr = any_asr || b.asr;
    EXPECT_EQ(any_asr, c.limited);
    Runner<W> run(c.tasks);
    EngineBuffers<W> e(s, plan, run.rc);
    s.B_PSR(e.ctx, nullptr, nullptr, plan, 0, e.P, e.Q, e.T1, e.T2);
    Mpq P, Q, sum, expect;
    float_to_mpq<W>(P, e.P);
    float_to_mpq<W>(Q, e.Q);
    mpq_div(sum, P, Q);
    arctan_sum<W>(expect, c.x, 0, plan.terms, c.alternating);
    EXPECT_TRUE(close_to(sum, expect, bits * ((long)c.p - 2)));
  }
}

// A plan summed from a later block covers the terms from that block on.
TYPED_TEST(P2B3Gmp, SumFromALaterBlock) {
  using W = TypeParam;
  ArctanSeries<W> s(3, true);
  const PSRPlan plan = make_PSR_plan(s, 300, 1.0);
  ASSERT_GT(plan.blocks.size(), 4u);
  const upL_t first = 2;
  Runner<W> run(2);
  EngineBuffers<W> e(s, plan, run.rc, first);
  s.B_PSR(e.ctx, nullptr, nullptr, plan, first, e.P, e.Q, e.T1, e.T2);
  Mpq P, Q, sum, expect;
  float_to_mpq<W>(P, e.P);
  float_to_mpq<W>(Q, e.Q);
  mpq_div(sum, P, Q);
  arctan_sum<W>(expect, 3, plan.blocks[first].first, plan.terms, true);
  EXPECT_TRUE(close_to(sum, expect, 8 * (long)sizeof(W) * ((long)plan.blocks[first].precision_first - 3)));
}

// c (P + a Q) / (b Q), P negated first for an alternating series, through the
// run's allocator and the final division.
TYPED_TEST(P2B3Gmp, EvaluateCombinesAndDivides) {
  using W = TypeParam;
  const long bits = 8 * sizeof(W);
  struct Case {
    u64_t x, a, b;
    s64_t c;
    bool alternating;
  };
  const u64_t p = 120;
  for (const Case& c : {Case{5, 0, 1, 1, false}, Case{5, 1, 5, 1, true}, Case{2, 77, 64, 1, true},
                        Case{7, 1, 7, -3, true}, Case{3, 12463, 10368, 5, false}, Case{5, 0, 1, 0, true}}) {
    SCOPED_TRACE("a " + std::to_string(c.a) + " b " + std::to_string(c.b) + " c " + std::to_string(c.c));
    ArctanSeries<W> s(c.x, c.alternating);
    Runner<W> run(2);
    std::vector<u64_t> arena(s.B_Evaluate_memory(p, 2) / 8 + (1 << 16));
    StackAllocator allocator(arena.data(), arena.size() * 8);
    run.rc.allocator = &allocator;
    BigFloat<W> out;
    kzp_test::ScopedCapture capture;
    s.B_Evaluate(out, run.rc, p, c.a, c.b, c.c);
    EXPECT_NE(capture.sink.text.find("Summing Series...  "), std::string::npos);
    EXPECT_NE(capture.sink.text.find(" terms\n"), std::string::npos);
    EXPECT_NE(capture.sink.text.find("Division...\n"), std::string::npos);

    const PSRPlan plan = make_PSR_plan(s, p, 1.0);
    Mpq sum, expect, got;
    arctan_sum<W>(sum, c.x, 0, plan.terms, c.alternating);
    if (c.alternating) mpq_neg(sum, sum);
    Mpq aq;
    mpq_set_ui(aq, c.a, 1);
    mpq_add(expect, sum, aq);
    mpq_set_ui(aq, c.b, 1);
    mpq_div(expect, expect, aq);
    mpq_set_si(aq, c.c, 1);
    mpq_mul(expect, expect, aq);
    float_to_mpq<W>(got, out);
    if (c.c == 0)
      EXPECT_EQ(out.L, 0u);
    else
      EXPECT_TRUE(close_to(got, expect, bits * ((long)p - 2)));
    aligned_free(out.base);
    EXPECT_EQ(allocator.count, 0u);
  }
}

}  // namespace
}  // namespace seriestest
