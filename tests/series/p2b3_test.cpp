// The three-integer recursions and engine: splitting against the plain
// left-to-right leaf, identical words for every task count, the modular check
// with its retries, and buffers that are too short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "platform/exceptions.h"
#include "series/evaluate.h"
#include "series/modular_check.h"
#include "series/views.h"
#include "tests/platform/console_capture.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

template <typename W>
class P2B3Test : public ::testing::Test {};
TYPED_TEST_SUITE(P2B3Test, WordTypes);

// The value of an exact float as words from exponent 0.
template <typename W>
std::vector<W> value_words(const ExactFloat<W>& x) {
  std::vector<W> v((size_t)x.exp, W(0));
  v.insert(v.end(), x.T, x.T + x.L);
  return v;
}

template <typename W>
struct ExactRun {
  std::vector<W> p, q, r, d;
  ExactFloat<W> P, Q, R, D;
  explicit ExactRun(upL_t n) : p(n), q(n), r(n), d(n), P(p.data(), n), Q(q.data(), n), R(r.data(), n), D(d.data(), n) {}
};

// Splitting (midpoint up to 100 terms, size split above, odd and even lower
// halves of the alternating series) gives the integers the leaf gives when it
// merges every term of the range one after another.
TYPED_TEST(P2B3Test, SplittingMatchesTheLeafOverTheWholeRange) {
  using W = TypeParam;
  Runner<W> run(1);
  struct Case {
    u64_t x, a, b, leaf;
    bool alternating;
  };
  const Case cases[] = {{5, 0, 17, 16, true}, {5, 3, 100, 4, true},   {7, 10, 101, 16, false},
                        {2, 0, 157, 2, true}, {3, 41, 250, 16, true}, {11, 1, 2, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("x " + std::to_string(c.x) + " [" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    ArctanSeries<W> split(c.x, c.alternating, c.leaf);
    ArctanSeries<W> whole(c.x, c.alternating, 1u << 30);
    const upL_t n = 64 + 4 * (upL_t)split.range_words(c.a, c.b);
    std::vector<u64_t> scratch(1 << 16);
    MulContext ctx = run.rc.mul_context(scratch.data(), scratch.size() * 8);
    ExactRun<W> s(n), w(n);
    P2B3_BSR_exact_seq<W>(split, ctx, s.P, s.Q, s.R, s.D, c.a, c.b);
    P2B3_BSR_exact_seq<W>(whole, ctx, w.P, w.Q, w.R, w.D, c.a, c.b);
    EXPECT_EQ(value_words(s.P), value_words(w.P));
    EXPECT_EQ(value_words(s.Q), value_words(w.Q));
    EXPECT_EQ(value_words(s.R), value_words(w.R));
    for (const ExactFloat<W>* x : {&s.P, &s.Q, &s.R}) EXPECT_EQ(x->check_hash(), 0u);
  }
}

// The parallel entry forks ranges of 1000 terms or more into halves with half
// the tasks, scratch and buffers; every task count gives the same words.
TYPED_TEST(P2B3Test, ForkedRecursionGivesTheSameIntegersForEveryTaskCount) {
  using W = TypeParam;
  ArctanSeries<W> s(2, true);
  const u64_t a = 0, b = 2600;
  std::vector<W> first[3];
  for (upL_t tasks : {1, 2, 3, 8}) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    Runner<W> run(tasks);
    const BlockWorkspace ws = block_workspace<W>(s.range_words(a, b), s.level_pad, tasks, false);
    std::vector<u64_t> scratch(ws.scratch_bytes / 8 + 8);
    MulContext ctx = run.rc.mul_context(scratch.data(), ws.scratch_bytes);
    ctx.tasks = tasks >= 2 ? 2 * tasks : tasks;
    ExactRun<W> r((upL_t)ws.words);
    P2B3_BSR_exact<W>(s, ctx, r.P, r.Q, r.R, r.D, a, b, (upL_t)ws.words, tasks);
    const ExactFloat<W>* numbers[] = {&r.P, &r.Q, &r.R};
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(numbers[i]->check_hash(), 0u);
      std::vector<W> v = value_words(*numbers[i]);
      if (tasks == 1)
        first[i] = v;
      else
        EXPECT_EQ(v, first[i]);
    }
  }
}

// The summation of a plan of many blocks with 1, 2, 3 and 8 tasks: the same
// words, exponents and signs.
TYPED_TEST(P2B3Test, EngineGivesIdenticalWordsForEveryTaskCount) {
  using W = TypeParam;
  ArctanSeries<W> s(2, true);
  const u64_t p = 1200 * 8 / sizeof(W) / 4;
  const PSRPlan plan = make_PSR_plan(s, p, 1.0);
  ASSERT_GT(plan.blocks.size(), 3u);
  ASSERT_GE(plan.blocks[0].end - plan.blocks[0].first, 1000u);
  std::vector<W> P1, Q1;
  s64_t pe = 0, qe = 0;
  for (upL_t tasks : {1, 2, 3, 8}) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    Runner<W> run(tasks);
    EngineBuffers<W> e(s, plan, run.rc);
    s.B_PSR(e.ctx, nullptr, nullptr, plan, 0, e.P, e.Q, e.T1, e.T2);
    if (tasks == 1) {
      P1 = words_of(e.P), Q1 = words_of(e.Q), pe = e.P.exp, qe = e.Q.exp;
      continue;
    }
    EXPECT_EQ(words_of(e.P), P1);
    EXPECT_EQ(words_of(e.Q), Q1);
    EXPECT_EQ(e.P.exp, pe);
    EXPECT_EQ(e.Q.exp, qe);
    EXPECT_EQ(e.P.sign, 1);
  }
}

// The two plans' sums of series s, each divided out to p words, agree to
// the precision (their quotients differ only in their last words).
template <typename W>
void expect_sums_agree(const ArctanSeries<W>& s, const PSRPlan (&plans)[2], u64_t p) {
  Runner<W> run(3);
  std::vector<W> words[2];
  BigFloat<W> quotient[2];
  for (int i = 0; i < 2; i++) {
    EngineBuffers<W> e(s, plans[i], run.rc);
    s.B_PSR(e.ctx, nullptr, nullptr, plans[i], 0, e.P, e.Q, e.T1, e.T2);
    words[i].resize(p + 3);
    quotient[i] = BigFloat<W>(words[i].data(), p + 3);
    kzp_test::ScopedCapture quiet;
    divide_series_into_B(run.rc, quotient[i], e.P, e.Q, p);
  }
  std::vector<W> d(p + 8);
  BigFloat<W> diff(d.data(), p + 8);
  diff.set_sub(quotient[0], quotient[1], p + 2);
  const s64_t top = quotient[0].exp + (s64_t)quotient[0].L;
  EXPECT_TRUE(diff.L == 0 || diff.exp + (s64_t)diff.L <= top - (s64_t)p + 3);
}

// Blocks that reach beyond the precision the later terms contribute (fewer,
// larger blocks) give the sum of the normal plan to the plan's precision.
TYPED_TEST(P2B3Test, WiderBlocksAgreeWithTheNormalPlan) {
  using W = TypeParam;
  ArctanSeries<W> s(2, true);
  const u64_t p = 8000 * 8 / sizeof(W);
  const PSRPlan normal = make_PSR_plan(s, p, 1.0);
  s.block_reach = 4.0;
  const PSRPlan wide = make_PSR_plan(s, p, 1.0);
  ASSERT_LT(wide.blocks.size(), normal.blocks.size());
  ASSERT_GT(wide.blocks.size(), 3u);
  const PSRPlan plans[2] = {normal, wide};
  expect_sums_agree(s, plans, p);
}

// Truncated blocks give the sum of the all-exact plan to the plan's precision
// (the quotients differ only in their last words).
TYPED_TEST(P2B3Test, TruncatedBlocksAgreeWithExactBlocks) {
  using W = TypeParam;
  ArctanSeries<W> s(2, true);
  const u64_t p = 240;
  double factor = 1.0;
  const PSRPlan plans[2] = {make_PSR_plan(s, p, 1.0), make_PSR_plan_limited(s, p, 0, 3, factor)};
  ASSERT_TRUE(plans[1].blocks[plans[1].blocks.size() - 2].asr);
  expect_sums_agree(s, plans, p);
}

// A block whose integers disagree with their hashes is computed again after
// "Reattempting..."; the run goes on with the good block.
TYPED_TEST(P2B3Test, FailedCheckIsRetriedAndTheRunGoesOn) {
  using W = TypeParam;
  ArctanSeries<W> good(5, true);
  FaultySeries<W> bad(5, 40, 1);
  const u64_t p = 40;
  const PSRPlan plan = make_PSR_plan(good, p, 1.0);
  Runner<W> run(1);
  EngineBuffers<W> g(good, plan, run.rc), b(bad, plan, run.rc);
  good.B_PSR(g.ctx, nullptr, nullptr, plan, 0, g.P, g.Q, g.T1, g.T2);
  kzp_test::ScopedCapture capture;
  bad.B_PSR(b.ctx, nullptr, nullptr, plan, 0, b.P, b.Q, b.T1, b.T2);
  EXPECT_NE(capture.sink.text.find("Modular Redundancy Check Failed:"), std::string::npos);
  EXPECT_NE(capture.sink.text.find("Reattempting..."), std::string::npos);
  EXPECT_EQ(bad.calls.load(), 2);
  EXPECT_EQ(words_of(b.P), words_of(g.P));
  EXPECT_EQ(words_of(b.Q), words_of(g.Q));
}

// A fault that persists ends the summation after a few attempts with the
// report of the block and its residues.
TYPED_TEST(P2B3Test, PersistentFailureIsThrownAfterAFewAttempts) {
  using W = TypeParam;
  FaultySeries<W> bad(5, 3, 1000);
  const PSRPlan plan = make_PSR_plan(bad, 60, 1.0);
  ASSERT_GT(plan.blocks.size(), 1u);
  Runner<W> run(2);
  EngineBuffers<W> b(bad, plan, run.rc);
  kzp_test::ScopedCapture capture;
  EXPECT_THROW(bad.B_PSR(b.ctx, nullptr, nullptr, plan, 0, b.P, b.Q, b.T1, b.T2), kq_BSRModularCheckFailed);
  EXPECT_EQ(bad.calls.load(), MODULAR_CHECK_ATTEMPTS);
  const std::string& out = capture.sink.text;
  EXPECT_NE(out.find("Modular Redundancy Check Failed:\na = 0\nb = " + to_string_commas(plan.blocks[0].end)),
            std::string::npos);
  EXPECT_NE(out.find("hash[2] = "), std::string::npos);
  size_t retries = 0;
  for (size_t at = out.find("Reattempting..."); at != std::string::npos; at = out.find("Reattempting...", at + 1))
    retries++;
  EXPECT_EQ(retries, (size_t)MODULAR_CHECK_ATTEMPTS - 1);
}

// The check over numbers long enough to be hashed in pieces on several tasks
// and over short ones: consistent numbers pass; a changed word anywhere is
// reported with the residue the number's own hash check gives.
TYPED_TEST(P2B3Test, ModularCheckFindsAChangedWordInLongAndShortNumbers) {
  using W = TypeParam;
  Runner<W> run(3);
  struct Case {
    upL_t words;
    s64_t exp;
    int bad;      // the number with a changed word, -1 for none
    upL_t where;  // the changed word
  };
  const Case cases[] = {{12000, 0, -1, 0},   {12000, 5, 0, 0},          {12000, 3, 2, 11999},
                        {20011, 0, 1, 7777}, {12000, 0, 2, 12000 / 16}, {300, 2, 1, 150}};
  std::mt19937_64 g(3);
  for (const Case& c : cases) {
    SCOPED_TRACE("words " + std::to_string(c.words) + " bad " + std::to_string(c.bad));
    std::vector<W> buf[3];
    ExactFloat<W> x[3];
    for (int i = 0; i < 3; i++) {
      // The third number is short: its pieces are partly empty.
      const upL_t n = i == 2 ? c.words / 2 + 7 : c.words;
      buf[i].resize(n);
      for (W& w : buf[i]) w = (W)g();
      buf[i][n - 1] |= 1;
      x[i] = ExactFloat<W>(buf[i].data(), n);
      x[i].L = n;
      x[i].exp = c.exp;
      x[i].hash = x[i].compute_hash();
    }
    if (c.bad >= 0) x[c.bad].T[std::min<upL_t>(c.where, x[c.bad].L - 1)] ^= W(1) << 7;
    const ExactFloat<W>* numbers[] = {&x[0], &x[1], &x[2]};
    kzp_test::ScopedCapture capture;
    if (c.bad < 0) {
      EXPECT_NO_THROW(BSR_modular_check<W>(nullptr, 0, 1, numbers, 3, run.framework.get()));
      continue;
    }
    EXPECT_THROW(BSR_modular_check<W>(nullptr, 0, 1, numbers, 3, run.framework.get()), kq_BSRModularCheckFailed);
    for (int i = 0; i < 3; i++)
      EXPECT_NE(capture.sink.text.find("hash[" + std::to_string(i) + "] = " + std::to_string(x[i].check_hash())),
                std::string::npos);
    EXPECT_NE(x[c.bad].check_hash(), 0u);
  }
}

// A series that asks for no temporaries gets empty ones: the engine reports
// the shortage instead of writing through a missing buffer.
template <typename W>
struct NoTemporaries : ArctanSeries<W> {
  using ArctanSeries<W>::ArctanSeries;
  void MemoryRequirements(u64_t& scratch_bytes, u64_t& result_words, u64_t& temp_words, const PSRPlan& plan,
                          upL_t first_block, upL_t tasks) const override {
    ArctanSeries<W>::MemoryRequirements(scratch_bytes, result_words, temp_words, plan, first_block, tasks);
    temp_words = 0;
  }
};

TYPED_TEST(P2B3Test, NoTemporariesIsACapacityErrorNotAnOverrun) {
  using W = TypeParam;
  NoTemporaries<W> s(5, true);
  Runner<W> run(1);
  BigFloat<W> out;
  kzp_test::ScopedCapture capture;
  try {
    s.B_Evaluate(out, run.rc, 20, 0, 1, 1);
    FAIL() << "no error";
  } catch (const BufferTooSmallException& e) {
    EXPECT_NE(capture.sink.text.find("BSS_P2B3_Type0::B_PSR()"), std::string::npos);
  }
}

// Truncated halves whose cross products cancel exactly leave P zero with a
// positive sign; Q and R are the plain products.
TEST(SeriesAsrMerge, ExactCancellationIsAPositiveZero) {
  Runner<u64_t> run(1);
  std::vector<u64_t> scratch(1 << 12);
  const MulContext ctx = run.rc.mul_context(scratch.data(), scratch.size() * 8);
  // P1 Q2 = 2 * 3 = R1 P2 = 1 * 6.
  u64_t w[6][2] = {{2}, {5}, {1}, {6}, {3}, {7}};
  auto one = [](u64_t* x) {
    BigFloat<u64_t> f(x, 2);
    f.L = 1;
    return f;
  };
  const BigFloat<u64_t> P1 = one(w[0]), Q1 = one(w[1]), R1 = one(w[2]), P2 = one(w[3]), Q2 = one(w[4]), R2 = one(w[5]);
  u64_t p[8], q[8], r[8], t[8];
  BigFloat<u64_t> P(p, 8), Q(q, 8), R(r, 8), T(t, 8);
  P2B3_ASR_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, T, 4, 4, true);
  EXPECT_EQ(P.L, 0u);
  EXPECT_EQ(P.sign, 1);
  ASSERT_EQ(Q.L, 1u);
  EXPECT_EQ(Q.T[0], 15u);
  ASSERT_EQ(R.L, 1u);
  EXPECT_EQ(R.T[0], 7u);
  P2B3_ASR_merge(ctx, P, Q, R, P1, Q1, R1, P2, Q2, R2, T, 4, 4, false);
  ASSERT_EQ(P.L, 1u);
  EXPECT_EQ(P.T[0], 12u);
}

// Records cut from a buffer never reach past it, however short the buffer.
TEST(SeriesViews, RecordsStayInsideTheirBuffer) {
  u64_t buf[20];
  BigFloat<u64_t> x(buf, 20);
  x.T = buf + 3;
  x.L = 5;
  const BigFloat<u64_t> after = view_after(x);
  EXPECT_EQ(after.T, buf + 8);
  EXPECT_EQ(after.AL, 12u);
  EXPECT_EQ(view_at(x, 10, 8).AL, 7u);
  EXPECT_EQ(view_at(x, 17, 8).AL, 0u);
  EXPECT_EQ(view_at(x, 40, 8).T, buf + 20);
  x.L = 17;
  EXPECT_EQ(view_after(x).AL, 0u);
}

}  // namespace
}  // namespace seriestest
