// The two-integer recursion and the series of independent terms against
// exact rational sums.
#include <gtest/gtest.h>

#include "tests/series/series_gmp_util.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

// The fixture is empty; each test below runs once for each word type in WordTypes.
template <typename W>
class OtherKindsGmp : public ::testing::Test {};
TYPED_TEST_SUITE(OtherKindsGmp, WordTypes);

// P/Q of [0, N) is sum (±1)^k / (k+1)! exactly, and Q is N!.
TYPED_TEST(OtherKindsGmp, TaylorSumAndFactorial) {
  using W = TypeParam;
  for (bool alternating : {false, true})
    for (upL_t tasks : {1, 4}) {
      SCOPED_TRACE(std::to_string(alternating) + " tasks " + std::to_string(tasks));
      TaylorSeries<W> s(alternating);
      const u64_t N = 3100;
      Runner<W> run(tasks);
      const BlockWorkspace ws = block_workspace<W>(s.range_words(0, N), s.level_pad, tasks, false);
      std::vector<u64_t> scratch(ws.scratch_bytes / 8 + 8);
      MulContext ctx = run.rc.mul_context(scratch.data(), ws.scratch_bytes);
      // With two or more tasks the multiplications get twice as many tasks (4 tasks give 8); a
      // single task stays at one.
      ctx.tasks = tasks >= 2 ? 2 * tasks : 1;
      ExactBuffers<W> r((upL_t)ws.words);
      // The result words and the scratch both come from the workspace sized for [0, N), so the
      // same layout serves one task or four.
      E_Taylor_BSR<W>(s, ctx, r.P, r.Q, r.T, 0, N, (upL_t)ws.words, tasks);

      Mpq P, Q, sum, expect;
      words_to_mpq<W>(P, r.P);
      words_to_mpq<W>(Q, r.Q);
      mpq_div(sum, P, Q);
      // Over N!: A(j+1) = A(j) (j+1) ± 1 sums the terms by Horner's rule.
      Mpz f, A;
      mpz_set_ui(f, 1);
      // Horner's rule over N!: after k = 0, f = 1 and A = 1; after k = 1, f = 2 and A = 3 (1 +
      // 1/2), or A = 1 (1 - 1/2) when alternating, since only odd k subtract.
      for (u64_t k = 0; k < N; k++) {
        mpz_mul_ui(f, f, k + 1);
        mpz_mul_ui(A, A, k + 1);
        if (alternating && (k & 1))
          mpz_sub_ui(A, A, 1);
        else
          mpz_add_ui(A, A, 1);
      }
      mpq_set_num(expect, A);
      mpq_set_den(expect, f);
      // mpq_set_num and mpq_set_den leave the fraction unreduced, and mpq_equal needs both
      // operands in canonical form.
      mpq_canonicalize(expect);
      EXPECT_TRUE(mpq_equal(sum, expect));
      EXPECT_EQ(mpz_cmp(mpq_numref(Q.q), f), 0);
    }
}

// The running fraction of whole plans to the plan's precision, from block 0
// and from a later block.
TYPED_TEST(OtherKindsGmp, IndependentTermsSumToThePlansPrecision) {
  using W = TypeParam;
  const long bits = 8 * sizeof(W);
  struct Case {
    bool alternating;
    u64_t p;
    upL_t tasks, first;
  };
  for (const Case& c : {Case{false, 2, 1, 0}, Case{true, 90, 1, 0}, Case{false, 700, 4, 0}, Case{true, 700, 3, 2}}) {
    SCOPED_TRACE(std::to_string(c.alternating) + " p " + std::to_string(c.p) + " tasks " + std::to_string(c.tasks));
    PowerSeries<W> s(c.alternating);
    const PSRPlan plan = make_PSR_plan(s, c.p, 1.0);
    ASSERT_GT(plan.blocks.size(), c.first);
    Runner<W> run(c.tasks);
    u64_t sb = 0, rw = 0, tw = 0;
    // The buffer sizes depend on the plan, the first block and the task count, so they are queried
    // per case.
    s.MemoryRequirements(sb, rw, tw, plan, c.first, c.tasks);
    std::vector<W> p_(rw), q_(rw), t1(2 * tw), t2(2 * tw);
    std::vector<u64_t> scratch(sb / 8 + 8);
    BigFloat<W> P(p_.data(), rw), Q(q_.data(), rw), T1(t1.data(), 2 * tw), T2(t2.data(), 2 * tw);
    s.B_PSR(run.rc.mul_context(scratch.data(), sb), nullptr, nullptr, plan, c.first, P, Q, T1, T2);

    Mpq Pq, Qq, sum, expect, term;
    float_to_mpq<W>(Pq, P);
    float_to_mpq<W>(Qq, Q);
    mpq_div(sum, Pq, Qq);
    const u64_t a = plan.blocks[c.first].first;
    mpq_set_ui(expect, 0, 1);
    // Each term is 1 / ((k + 1) 16^k), summed from the block's first index; signs follow k - a, so
    // that first term is always positive.
    for (u64_t k = a; k < plan.terms; k++) {
      mpq_set_ui(term, 1, k + 1);
      mpq_div_2exp(term, term, 4 * k);
      if (c.alternating && ((k - a) & 1)) mpq_neg(term, term);
      mpq_add(expect, expect, term);
    }
    // The tolerance is two words below the first block's precision, in bits: a precision of 10
    // words with 64-bit words asks for 64 * 8 = 512 bits.
    EXPECT_TRUE(close_to(sum, expect, bits * ((long)plan.blocks[c.first].precision_first - 2)));
  }
}

}  // namespace
}  // namespace seriestest
