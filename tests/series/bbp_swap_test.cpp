// The joins of the BBP-type swap engine against schoolbook arithmetic: the
// exact join of two ranges and the join of a block in front of the running
// sums, through the in-memory products and through the transform files, with
// the files each path makes and the labels it shows.
#include "series/bbp_swap.h"
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include "multiply/registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/status_line.h"
#include "tests/numbers/newton_util.h"
#include "tests/numbers/number_test_util.h"
#include "tests/series/series_test_util.h"
#include "tests/storage/memory_swap.h"

using namespace tarnex;
using Words = std::vector<u64_t>;

namespace {

struct Swap {
  storage_test::LabelledDescriptor d;
  NoParallelizer none;
  StatusLine status{1.0, false, 79};
  std::vector<u64_t> area;
  SwapRunContext ctx;
  Swap(upL_t bytes, u64_t table_bits) : area(bytes / 8 + 16) {
    d.status = &status;
    ctx.tables = &lookup_tables_for_size(table_bits)->tables;
    ctx.framework = &none;
    ctx.tasks = 1;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = bytes;
    ctx.swap = &d;
    ctx.status = &status;
  }
  SwapFloatO make(const Words& w, s64_t exp) {
    std::unique_ptr<SwapFile> f = d.make_swapfile_u64(w.size() + SWAPFLOAT_MALLOC_EXTRA);
    f->write(0, 8 * w.size(), w.data());
    return SwapFloatO(f, w.size() + SWAPFLOAT_MALLOC_EXTRA, w.size(), exp);
  }
};

using numtest::words_of;
Words random_words(std::mt19937_64& rng, upL_t n) { return numtest::random_top<u64_t>(rng, n, 0); }

// Schoolbook sums and differences of magnitudes (a >= b for the difference),
// without zero top words.
Words trimmed(Words w) {
  while (!w.empty() && w.back() == 0) w.pop_back();
  return w;
}
bool less(const Words& a, const Words& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i];
  return false;
}
Words plus(const Words& a, const Words& b) {
  Words r(std::max(a.size(), b.size()) + 1, 0);
  u64_t c = 0;
  for (size_t i = 0; i + 1 < r.size(); i++) {
    const u64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    const u64_t s = x + y;
    r[i] = s + c;
    c = (s < x) || (r[i] < s) ? 1 : 0;
  }
  r.back() = c;
  return trimmed(r);
}
Words minus(const Words& a, const Words& b) {
  Words r(a.size(), 0);
  u64_t borrow = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const u64_t y = i < b.size() ? b[i] : 0;
    const u64_t d = a[i] - y;
    r[i] = d - borrow;
    borrow = (a[i] < y) || (d < borrow) ? 1 : 0;
  }
  return trimmed(r);
}

struct Signed {
  Words mag;
  bool negative = false;
};

// P0 Q1 -+ P1 Q0 of integers.
Signed join(const Words& P0, const Words& Q0, const Words& P1, const Words& Q1, bool negative) {
  const Words t2 = trimmed(newtontest::schoolbook(P0, Q1)), t1 = trimmed(newtontest::schoolbook(P1, Q0));
  if (!negative) return {plus(t2, t1), false};
  return less(t2, t1) ? Signed{minus(t1, t2), true} : Signed{minus(t2, t1), false};
}

// The swap transform of the registry's row for n words fits; no product of n
// words fits the in-memory shortcut.
upL_t transform_only_bytes(upL_t n) {
  SwapTransformHolder h;
  return (upL_t)SwapMul64_dispatch_make(h, n, 0, 262144, 1)->scratch_bytes + 4096;
}

const std::vector<std::pair<std::string, std::string>> no_files;

// The words a product of two factors kept to p words reads, and the product's
// words kept: the top p + 2 words of each factor, the top p + 2 words of
// their product at the positions of the whole product's top.
struct Float {
  Words w;
  s64_t exp = 0;
};
Float top(const Float& x, upL_t k) {
  if (x.w.size() <= k) return x;
  return {Words(x.w.end() - k, x.w.end()), x.exp + (s64_t)(x.w.size() - k)};
}

// Labels and files of one join, the same whatever the numbers.
void expect_transform_files(const storage_test::LabelledDescriptor& d, bool transforms, const std::string& line_start) {
  const auto made = d.made_with("kqr_T");
  if (!transforms) {
    EXPECT_EQ(made, no_files);
    return;
  }
  ASSERT_EQ(made.size(), 4u);
  const char* names[] = {"kqr_TQ0.sf", "kqr_TP1.sf", "kqr_TQ1.sf", "kqr_TP0.sf"};
  const char* labels[] = {" 0M - MA-", " 0M - MB-", " 1M - MA-", " 2M - MA-"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(made[i].first, names[i]);
    const std::string& line = made[i].second;
    EXPECT_EQ(line.substr(0, line_start.size()), line_start) << line;
    EXPECT_EQ(line.substr(line.size() - 9), labels[i]) << line;
  }
}

}  // namespace

// Two ranges joined exactly: the same words through either path, the four
// transform files in their order under their labels on the transform path,
// none on the other, and none left behind.
TEST(BBPSwapJoins, ExactJoinOfTwoRanges) {
  const upL_t n = sizeof(void*) == 8 ? 1200 : 300;
  std::mt19937_64 rng(31);
  const Words P0 = random_words(rng, n - 17), Q0 = random_words(rng, n), P1 = random_words(rng, n - 5),
              Q1 = random_words(rng, n + 9);
  const seriestest::PowerSeries<u64_t> series(true);
  for (bool transforms : {false, true}) {
    // With P1 Q0 > P0 Q1 a subtraction turns the sign.
    for (bool negative : {false, true}) {
      SCOPED_TRACE(std::string(transforms ? "transforms" : "in memory") + (negative ? ", negative" : ""));
      Swap s(transforms ? transform_only_bytes(2 * n + 40) : upL_t(1) << 23, (u64_t)4 * (2 * n + 40) * 64);
      ASSERT_EQ(SwapMul64_dispatch_can_mul_fast(s.ctx.swap_mul_context(), 2 * n + 15), !transforms);
      SwapFloatO p0 = s.make(P0, 0), q0 = s.make(Q0, 0), p1 = s.make(P1, 0), q1 = s.make(Q1, 0);
      SwapFloatO P, Q;
      S_BSR_merge(series, s.ctx, P, Q, p0, q0, p1, q1, negative);
      const Signed want = join(P0, Q0, P1, Q1, negative);
      EXPECT_EQ(words_of(P), want.mag);
      EXPECT_EQ(P.exp, 0);
      EXPECT_EQ(P.sign, want.negative ? 0 : 1);
      EXPECT_EQ(words_of(Q), trimmed(newtontest::schoolbook(Q0, Q1)));
      EXPECT_EQ(Q.exp, 0);
      expect_transform_files(s.d, transforms, "- ( ");
      EXPECT_EQ(s.d.live_files.size(), 6u);  // the four factors, P and Q
      EXPECT_TRUE(s.status.labels.empty());
    }
  }
}

// A block in front of the running sums at a precision p: every product of the
// top p + 2 words of its factors, its top p + 2 words kept; the same words
// through either path, within the cut of the exact join.
TEST(BBPSwapJoins, BlockInFrontOfTheRunningSumsKeepsItsPrecision) {
  const upL_t n = sizeof(void*) == 8 ? 1500 : 800, k = n / 5;
  const u64_t p = n / 2;
  std::mt19937_64 rng(37);
  // The block (P0, Q0) is short; the running sums (P1, Q1) lie below it.
  const Float P0{random_words(rng, k - 3), -(s64_t)n}, Q0{random_words(rng, k), 0},
      P1{random_words(rng, n - 4), -2 * (s64_t)n}, Q1{random_words(rng, n), -(s64_t)n};
  const seriestest::PowerSeries<u64_t> series(true);
  std::vector<Words> results;
  for (bool transforms : {false, true}) {
    SCOPED_TRACE(transforms ? "transforms" : "in memory");
    // The products' length: the block's words and the sums' p + 2.
    const upL_t m = (upL_t)p + 2 + k;
    Swap s(transforms ? transform_only_bytes(m + 6) : upL_t(1) << 23, (u64_t)4 * (m + 6) * 64);
    ASSERT_EQ(SwapMul64_dispatch_can_mul_fast(s.ctx.swap_mul_context(), m + 6), !transforms);
    SwapFloatO p0 = s.make(P0.w, P0.exp), q0 = s.make(Q0.w, Q0.exp), p1 = s.make(P1.w, P1.exp),
               q1 = s.make(Q1.w, Q1.exp);
    SwapFloatO P, Q;
    S_PSR_merge(series, s.ctx, P, Q, p0, q0, p1, q1, false, p);
    // Q: the window of the product of the factors' top words.
    const Float a = top(Q0, (upL_t)p + 2), b = top(Q1, (upL_t)p + 2);
    const Words q = newtontest::schoolbook(a.w, b.w);
    const upL_t keep = std::min<upL_t>((upL_t)p + 2, q.size());
    EXPECT_EQ(words_of(Q), trimmed(Words(q.end() - keep, q.end())));
    EXPECT_EQ(Q.exp, a.exp + b.exp + (s64_t)(q.size() - keep));
    // P: its top words against the exact join (random words carry no long
    // runs that a cut could turn over).
    const Signed exact = join(P0.w, Q0.w, P1.w, Q1.w, false);
    const s64_t exact_exp = P0.exp + Q1.exp;  // P0 Q1 and P1 Q0 start at the same position
    ASSERT_EQ(P1.exp + Q0.exp, exact_exp);
    const Words w = words_of(P);
    ASSERT_GE(w.size(), p);
    EXPECT_EQ(P.exp + (s64_t)w.size(), exact_exp + (s64_t)exact.mag.size());
    EXPECT_EQ(Words(w.end() - (p - 2), w.end()), Words(exact.mag.end() - (p - 2), exact.mag.end()));
    results.push_back(w);
    expect_transform_files(s.d, transforms, "( ");
    EXPECT_EQ(s.d.live_files.size(), 6u);
  }
  EXPECT_EQ(results[0], results[1]);
}
