// The two-integer recursion and the series of independent terms: splitting
// against the plain leaf, identical words for every task count, and merges
// whose scratch cannot hold their transform.
#include <gtest/gtest.h>

#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

template <typename W>
class OtherKinds : public ::testing::Test {};
TYPED_TEST_SUITE(OtherKinds, WordTypes);

// Pads x.exp zero words below the mantissa so that equal values compare equal as vectors whatever
// their exponents: exp 1 with T = {5} and exp 0 with T = {0, 5} both give {0, 5}.
template <typename W>
std::vector<W> value_words(const ExactFloat<W>& x) {
  std::vector<W> v((size_t)x.exp, W(0));
  v.insert(v.end(), x.T, x.T + x.L);
  return v;
}

TYPED_TEST(OtherKinds, TwoTermSplittingMatchesTheLeaf) {
  using W = TypeParam;
  Runner<W> run(1);
  std::vector<u64_t> scratch(1 << 15);
  // The size is given in bytes: 1 << 15 u64 words times 8.
  const MulContext ctx = run.rc.mul_context(scratch.data(), scratch.size() * 8);
  for (bool alternating : {false, true})
    for (auto [a, b] : {std::pair<u64_t, u64_t>{0, 15}, {0, 16}, {5, 101}, {1, 240}}) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(alternating));
      // The two series differ only in the second constructor argument, 3 against 1u << 30, so each
      // range is computed both by splitting and as the plain leaf.
      TaylorSeries<W> split(alternating, 3), whole(alternating, 1u << 30);
      // Each buffer gets 64 words of slack plus four times the words the series reports for the
      // range.
      const upL_t n = 64 + 4 * (upL_t)split.range_words(a, b);
      ExactBuffers<W> s(n), w(n);
      E_Taylor_BSR_seq<W>(split, ctx, s.P, s.Q, s.T, a, b);
      E_Taylor_BSR_seq<W>(whole, ctx, w.P, w.Q, w.T, a, b);
      EXPECT_EQ(value_words(s.P), value_words(w.P));
      EXPECT_EQ(value_words(s.Q), value_words(w.Q));
      // A zero check_hash means the stored hash still agrees with the words.
      EXPECT_EQ(s.P.check_hash(), 0u);
      EXPECT_EQ(s.Q.check_hash(), 0u);
    }
}

TYPED_TEST(OtherKinds, TwoTermForksGiveTheSameWords) {
  using W = TypeParam;
  TaylorSeries<W> s(true);
  const u64_t N = 2600;
  std::vector<W> first[2];
  for (upL_t tasks : {1, 2, 3, 8}) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    Runner<W> run(tasks);
    // The workspace is sized for this task count, so every run gets scratch and buffers that match
    // its tasks.
    const BlockWorkspace ws = block_workspace<W>(s.range_words(0, N), s.level_pad, tasks, false);
    std::vector<u64_t> scratch(ws.scratch_bytes / 8 + 8);
    MulContext ctx = run.rc.mul_context(scratch.data(), ws.scratch_bytes);
    // With two or more tasks the context gets twice as many, e.g. 8 becomes 16; one task stays 1.
    ctx.tasks = tasks >= 2 ? 2 * tasks : 1;
    ExactBuffers<W> r((upL_t)ws.words);
    E_Taylor_BSR<W>(s, ctx, r.P, r.Q, r.T, 0, N, (upL_t)ws.words, tasks);
    const ExactFloat<W>* numbers[] = {&r.P, &r.Q};
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(numbers[i]->check_hash(), 0u);
      // The one-task run records the reference words that every later task count must reproduce.
      if (tasks == 1)
        first[i] = value_words(*numbers[i]);
      else
        EXPECT_EQ(value_words(*numbers[i]), first[i]);
    }
  }
}

TYPED_TEST(OtherKinds, IndependentTermsGiveTheSameWordsForEveryTaskCount) {
  using W = TypeParam;
  PowerSeries<W> s(true);
  // 500 words for an 8-byte W, 1000 for a 4-byte W.
  const u64_t p = 4000 / sizeof(W);
  const PSRPlan plan = make_PSR_plan(s, p, 1.0);
  // Guards that the plan really has several blocks and a first block of at least 1000 terms;
  // otherwise the comparison would prove little.
  ASSERT_GT(plan.blocks.size(), 2u);
  ASSERT_GE(plan.blocks[0].end, 1000u);
  std::vector<W> P1, Q1;
  for (upL_t tasks : {1, 2, 3, 8}) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    Runner<W> run(tasks);
    u64_t sb = 0, rw = 0, tw = 0;
    // Fills sb, rw and tw for this plan and task count; each temporary below gets twice tw.
    s.MemoryRequirements(sb, rw, tw, plan, 0, tasks);
    std::vector<W> p_(rw), q_(rw), t1(2 * tw), t2(2 * tw);
    std::vector<u64_t> scratch(sb / 8 + 8);
    BigFloat<W> P(p_.data(), rw), Q(q_.data(), rw), T1(t1.data(), 2 * tw), T2(t2.data(), 2 * tw);
    s.B_PSR(run.rc.mul_context(scratch.data(), sb), nullptr, nullptr, plan, 0, P, Q, T1, T2);
    if (tasks == 1) {
      P1 = words_of(P), Q1 = words_of(Q);
      continue;
    }
    EXPECT_EQ(words_of(P), P1);
    EXPECT_EQ(words_of(Q), Q1);
  }
}

// A merge whose scratch cannot hold two transform buffers and the transform's
// own work area refuses before it writes anything.
TYPED_TEST(OtherKinds, MergesRefuseATooSmallScratch) {
  using W = TypeParam;
  Runner<W> run(1);
  std::vector<u64_t> big(1 << 14);
  TaylorSeries<W> taylor(false);
  PowerSeries<W> power(false);
  ExactBuffers<W> a(2000), b(2000), t(4000), out(4000);
  E_Taylor_BSR_seq<W>(taylor, run.rc.mul_context(big.data(), big.size() * 8), a.P, a.Q, a.T, 0, 300);
  E_Taylor_BSR_seq<W>(taylor, run.rc.mul_context(big.data(), big.size() * 8), b.P, b.Q, b.T, 300, 600);
  u64_t tiny[8];
  // 64 bytes of scratch, which cannot hold the two transform buffers and work area the merge
  // needs.
  const MulContext small = run.rc.mul_context(tiny, sizeof(tiny));
  kzp_test::ScopedCapture capture;
  for (int which = 0; which < 2; which++) {
    try {
      if (which == 0)
        E_Taylor_BSR_merge<W>(small, out.P, out.Q, a.P, a.Q, b.P, b.Q, false);
      else
        P2B2_BSR_merge<W>(small, out.P, out.Q, a.P, a.Q, b.P, b.Q, t.T, false);
      // Reached only if the merge returned without throwing.
      ADD_FAILURE() << "no exception " << which;
    } catch (const kz_exception& e) {
      EXPECT_STREQ(e.what(), "Buffer is too small.");
    }
  }
  // Zero lengths show that neither refused merge wrote into out.
  EXPECT_EQ(out.P.L, 0u);
  EXPECT_EQ(out.Q.L, 0u);
}

}  // namespace
}  // namespace seriestest
