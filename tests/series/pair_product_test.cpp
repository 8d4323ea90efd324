// Two pair products side by side, laid out as a merge lays them out: the
// outputs over the operands they replace, exact products against schoolbook
// products, truncated products word for word as the pairs give them one after
// the other, for one task, several, and a scratch too short for both pairs;
// and two products that share nothing, side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "numbers/transform_products.h"
#include "platform/hashes/hash61.h"
#include "series/pair_product.h"
#include "tests/series/series_test_util.h"

namespace seriestest {
namespace {

template <typename W>
class TwoPairs : public ::testing::Test {};
TYPED_TEST_SUITE(TwoPairs, WordTypes);

// The framework of a run that counts the forks it is asked for. second_first:
// it runs a fork's second action, then its first, on the calling thread (as a
// framework may that starts the first only once the second has ended).
class CountingFramework : public BasicParallelizer {
 public:
  explicit CountingFramework(BasicParallelizer& inner, bool second_first = false)
      : inner_(inner), second_first_(second_first) {}
  void run_two(BasicAction& a, BasicAction& b) override {
    forks++;
    if (!second_first_) {
      inner_.run_two(a, b);
      return;
    }
    b.run();
    a.run();
  }
  std::string key() const override { return "counting"; }
  std::string name() const override { return "counting"; }
  std::atomic<int> forks{0};

 private:
  BasicParallelizer& inner_;
  bool second_first_;
};

template <typename W>
void fill(W* w, upL_t n, std::mt19937_64& g) {
  for (upL_t i = 0; i < n; i++) w[i] = (W)g();
  w[n - 1] |= W(1);
}

// a x b by 32-bit halves: a naive product that shares nothing with the
// transforms.
template <typename W>
std::vector<W> schoolbook(const std::vector<W>& a, const std::vector<W>& b) {
  constexpr int H = sizeof(W) / 4;
  auto halves = [](const std::vector<W>& x) {
    std::vector<u32_t> h;
    for (W w : x)
      for (int k = 0; k < H; k++) h.push_back((u32_t)((u64_t)w >> (32 * k)));
    return h;
  };
  const std::vector<u32_t> x = halves(a), y = halves(b);
  std::vector<u32_t> r(x.size() + y.size(), 0);
  for (size_t i = 0; i < x.size(); i++) {
    u64_t carry = 0;
    for (size_t j = 0; j < y.size(); j++) {
      const u64_t t = (u64_t)x[i] * y[j] + r[i + j] + carry;
      r[i + j] = (u32_t)t;
      carry = t >> 32;
    }
    r[i + y.size()] = (u32_t)carry;
  }
  std::vector<W> out(r.size() / H, W(0));
  for (size_t i = 0; i < r.size(); i++) out[i / H] |= (W)((u64_t)r[i] << (32 * (i % H)));
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// The value of an exact float as words from exponent 0.
template <typename W>
std::vector<W> value_of(const ExactFloat<W>& x) {
  std::vector<W> v((size_t)x.exp, W(0));
  v.insert(v.end(), x.T, x.T + x.L);
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

// The six halves of a merge over four buffers as the sequential recursion
// lays them out (the right half's numbers right after the left's):
//   P: [ P1 ][ P2 ] ...   Q: [ Q1 ][ Q2 ] ...   R: [ R1 ][ R2 ] ...   D: free
struct Lengths {
  upL_t p1, q1, r1, p2, q2, r2;
};

template <typename W>
struct MergeLayout {
  std::vector<W> p, q, r, d;
  ExactFloat<W> P1, Q1, R1, P2, Q2, R2;
  MergeLayout(const Lengths& n, std::mt19937_64& g)
      : p(2 * (n.p1 + n.p2 + n.q1 + n.q2 + n.r1 + n.r2) + 16), q(p.size()), r(p.size()), d(p.size()) {
    auto place = [&](std::vector<W>& buf, upL_t at, upL_t len) {
      ExactFloat<W> x(buf.data() + at, len);
      fill(x.T, len, g);
      x.L = len;
      x.hash = hash61_words<W>(x.T, len, 0);
      return x;
    };
    P1 = place(p, 0, n.p1), P2 = place(p, n.p1, n.p2);
    Q1 = place(q, 0, n.q1), Q2 = place(q, n.q1, n.q2);
    R1 = place(r, 0, n.r1), R2 = place(r, n.r1, n.r2);
  }
  static ExactFloat<W> whole(std::vector<W>& buf) { return ExactFloat<W>(buf.data(), buf.size()); }
};

template <typename W>
std::vector<W> words(const ExactFloat<W>& x) {
  return std::vector<W>(x.T, x.T + x.L);
}

// D = P2 R1, R = R1 R2 and P = P1 Q2 (at exponent 0), Q = Q2 Q1, the outputs
// over the halves, against schoolbook products of copies taken before; the
// hashes follow the values. With two tasks the pairs run side by side: each on
// one task, so the one fork of the two sides is the only one. P lies over P2,
// which D's product reads: with the second side run before the first, P must
// still be formed only after D's product has read P2.
TYPED_TEST(TwoPairs, ExactPairsOverTheHalvesTheyReplace) {
  using W = TypeParam;
  struct Case {
    Lengths n;
    upL_t tasks;
    bool short_scratch;  // room for one pair only: the pairs run one after the other
    bool apart;          // with two tasks: the pairs must run one after the other
    bool together;       // with two tasks: the pairs must run side by side
  };
  const Case cases[] = {{{40, 50, 30, 45, 55, 35}, 1, false, false, false},
                        {{40, 50, 30, 45, 55, 35}, 2, false, false, false},
                        {{300, 340, 260, 310, 350, 250}, 2, false, false, false},
                        {{300, 340, 260, 310, 350, 250}, 3, false, false, false},
                        {{300, 340, 260, 310, 350, 250}, 8, false, false, false},
                        // The second pair's factors too unlike to share a transform, or a short scratch.
                        {{200, 30, 500, 20, 420, 90}, 2, false, true, false},
                        {{300, 340, 260, 310, 350, 250}, 2, true, true, false},
                        // The first pair's products far apart in length (D = P2 R1 a third of R = R1 R2)
                        // while the second's are equal: the first pair forms each product with a
                        // transform of its own and still runs beside the second.
                        {{300, 300, 200, 30, 320, 500}, 2, false, false, true},
                        {{1200, 1200, 800, 100, 1300, 2000}, 4, false, false, false}};
  // With two tasks, pairs side by side run each on one task: the two rounds
  // are then the only forks, and one after the other there are none. Which
  // lengths share a transform depends on the program's engines; at least one of
  // the two-task cases must run side by side.
  int side_by_side = 0;
  std::mt19937_64 g(7);
  for (const Case& c : cases)
    for (bool second_first : {false, true}) {
      SCOPED_TRACE("tasks " + std::to_string(c.tasks) + " P1 " + std::to_string(c.n.p1) + " short " +
                   std::to_string(c.short_scratch) + " second side first " + std::to_string(second_first));
      Runner<W> run(c.tasks);
      CountingFramework counting(*run.framework, second_first);
      MergeLayout<W> m(c.n, g);
      const std::vector<W> p1 = words(m.P1), q1 = words(m.Q1), r1 = words(m.R1);
      const std::vector<W> p2 = words(m.P2), q2 = words(m.Q2), r2 = words(m.R2);
      std::vector<u64_t> scratch(1 << 17);
      upL_t bytes = scratch.size() * 8;
      if (c.short_scratch) {
        // The scratch of one pair over the whole context: the pairs cannot both fit.
        alignas(64) unsigned char s[TRANSFORM_STORAGE_BYTES];
        MulContext probe = run.rc.mul_context(scratch.data(), bytes);
        BasicTransform* t = prepare_transform<W>(probe, std::max(c.n.p1, c.n.q1) + c.n.q2, s);
        bytes = (upL_t)(2 * t->buffer_bytes + t->scratch_bytes);
      }
      MulContext ctx = run.rc.mul_context(scratch.data(), bytes);
      ctx.framework = &counting;
      ExactFloat<W> P = m.whole(m.p), Q = m.whole(m.q), R = m.whole(m.r), D = m.whole(m.d);
      const s64_t zero = 0;
      exact_mul_two_pairs(ctx, D, R, m.P2, m.R1, m.R2, P, Q, m.P1, m.Q2, m.Q1, &zero, 0);
      if (c.tasks == 2) {
        const int forks = counting.forks.load();
        EXPECT_TRUE(forks == 0 || (forks == 1 && !c.apart)) << forks << " forks";
        if (c.together) {
          EXPECT_EQ(forks, 1);
        }
        side_by_side += forks == 1 ? 1 : 0;
      }
      EXPECT_EQ(value_of(D), schoolbook(p2, r1));
      EXPECT_EQ(value_of(R), schoolbook(r1, r2));
      EXPECT_EQ(value_of(P), schoolbook(p1, q2));
      EXPECT_EQ(value_of(Q), schoolbook(q2, q1));
      EXPECT_EQ(P.exp, 0);
      for (const ExactFloat<W>* x : {&D, &R, &P, &Q}) EXPECT_EQ(x->check_hash(), 0u);
    }
  EXPECT_GE(side_by_side, 1);
}

// X = A B beside Y = C D against schoolbook products; the operands stay as they
// were. With two tasks side by side means one fork (each product on one task);
// with a scratch for the larger product only, the products run one after the
// other and fork nowhere.
TYPED_TEST(TwoPairs, ExactProductsBesideEachOther) {
  using W = TypeParam;
  struct Case {
    upL_t a, b, c, d;
    upL_t tasks;
    bool short_scratch;
  };
  const Case cases[] = {{300, 250, 40, 500, 1, false},
                        {300, 250, 40, 500, 2, false},
                        {300, 250, 40, 500, 2, true},
                        {1200, 900, 700, 1500, 8, false}};
  std::mt19937_64 g(11);
  for (const Case& c : cases) {
    SCOPED_TRACE("tasks " + std::to_string(c.tasks) + " A " + std::to_string(c.a) + " short " +
                 std::to_string(c.short_scratch));
    Runner<W> run(c.tasks);
    CountingFramework counting(*run.framework);
    std::vector<W> a(c.a), b(c.b), cc(c.c), d(c.d), x(c.a + c.b + 8), y(c.c + c.d + 8);
    auto number = [&](std::vector<W>& v) {
      fill(v.data(), v.size(), g);
      ExactFloat<W> r(v.data(), v.size());
      r.L = v.size();
      r.hash = hash61_words<W>(r.T, r.L, 0);
      return r;
    };
    const ExactFloat<W> A = number(a), B = number(b), C = number(cc), D = number(d);
    const std::vector<W> a0 = a, b0 = b, c0 = cc, d0 = d;
    ExactFloat<W> X(x.data(), x.size()), Y(y.data(), y.size());
    std::vector<u64_t> scratch(1 << 17);
    upL_t bytes = scratch.size() * 8;
    if (c.short_scratch) {
      const u64_t nx = series_mul_memory<W>(c.a + c.b, 1), ny = series_mul_memory<W>(c.c + c.d, 1);
      ASSERT_GT(std::min(nx, ny), 64u);  // else both would fit in the larger one's scratch
      bytes = (upL_t)std::max(nx, ny);
    }
    MulContext ctx = run.rc.mul_context(scratch.data(), bytes);
    ctx.framework = &counting;
    exact_mul_beside(ctx, X, A, B, Y, C, D, 0);
    if (c.tasks == 2) {
      EXPECT_EQ(counting.forks.load(), c.short_scratch ? 0 : 1);
    }
    EXPECT_EQ(value_of(X), schoolbook(a0, b0));
    EXPECT_EQ(value_of(Y), schoolbook(c0, d0));
    EXPECT_TRUE(a == a0 && b == b0 && cc == c0 && d == d0);
    for (const ExactFloat<W>* z : {&X, &Y}) EXPECT_EQ(z->check_hash(), 0u);
  }
}

// An exact float's words as a float with the given exponent and sign.
template <typename W>
BigFloat<W> as_float(const ExactFloat<W>& x, s64_t exp, s32_t sign) {
  BigFloat<W> f(x.base, x.AL);
  f.T = x.T;
  f.L = x.L;
  f.exp = exp;
  f.sign = sign;
  return f;
}

// The six halves of a merge as truncated floats of unlike exponents and signs.
template <typename W>
struct TruncatedHalves {
  Lengths n{300, 340, 260, 310, 350, 250};
  std::mt19937_64 g;
  MergeLayout<W> m;
  BigFloat<W> P1, Q1, R1, P2, Q2, R2;
  explicit TruncatedHalves(u64_t seed)
      : g(seed),
        m(n, g),
        P1(as_float<W>(m.P1, -620, 0)),
        Q1(as_float<W>(m.Q1, 5, 1)),
        R1(as_float<W>(m.R1, -3, 1)),
        P2(as_float<W>(m.P2, -900, 1)),
        Q2(as_float<W>(m.Q2, 2, 1)),
        R2(as_float<W>(m.R2, 0, 1)) {}
};

// The products of a first run, and those of every later run against them:
// the same words, exponents and signs.
template <typename W>
struct SameProducts {
  std::vector<BigFloat<W>> first;
  std::vector<std::vector<W>> words;
  void check(std::initializer_list<const BigFloat<W>*> out) {
    const bool record = first.empty();
    size_t i = 0;
    for (const BigFloat<W>* x : out) {
      std::vector<W> w(x->T, x->T + x->L);
      if (record) {
        first.push_back(*x);
        words.push_back(w);
      } else {
        EXPECT_EQ(w, words[i]) << "product " << i;
        EXPECT_EQ(x->exp, first[i].exp) << "product " << i;
        EXPECT_EQ(x->sign, first[i].sign) << "product " << i;
      }
      i++;
    }
  }
};

// Truncated pairs side by side give the words, exponents and signs that the
// two pairs give one after the other on one task, whatever the task count.
TYPED_TEST(TwoPairs, TruncatedPairsMatchThePairsOneAfterTheOther) {
  using W = TypeParam;
  const TruncatedHalves<W> h(11);
  const MergeLayout<W>& m = h.m;
  const upL_t pl = 420, pr = 380;
  const BigFloat<W>&P1 = h.P1, &Q1 = h.Q1, &R1 = h.R1, &P2 = h.P2, &Q2 = h.Q2, &R2 = h.R2;
  SameProducts<W> same;
  for (upL_t tasks : {1, 2, 3, 8}) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    Runner<W> run(tasks);
    std::vector<u64_t> scratch(1 << 17);
    const MulContext ctx = run.rc.mul_context(scratch.data(), scratch.size() * 8);
    std::vector<W> bt(2 * m.p.size()), br(bt.size()), bp(bt.size()), bq(bt.size());
    BigFloat<W> T(bt.data(), bt.size()), R(br.data(), br.size()), P(bp.data(), bp.size()), Q(bq.data(), bq.size());
    if (tasks == 1) {
      float_mul_pair(ctx, T, pr, R, pl, P2, R1, R2);
      float_mul_pair(ctx, P, pl, Q, pl, P1, Q2, Q1);
    } else {
      float_mul_two_pairs(ctx, T, pr, R, pl, P2, R1, R2, P, pl, Q, pl, P1, Q2, Q1, 0);
    }
    same.check({&T, &R, &P, &Q});
  }
}

// A truncated pair beside a third product (the block merge of the series
// engine): the words, exponents and signs of the pair and then the product on
// one task, whatever the task count, side by side (one fork) when the scratch
// holds both and one after the other when it holds one side only.
TYPED_TEST(TwoPairs, PairBesideAProductMatchesThemOneAfterTheOther) {
  using W = TypeParam;
  const TruncatedHalves<W> h(13);
  const Lengths& n = h.n;
  const MergeLayout<W>& m = h.m;
  const upL_t px = 420, pz = 380;
  const BigFloat<W>&A = h.P1, &B = h.Q2, &C = h.Q1, &D = h.R1, &E = h.P2;
  SameProducts<W> same;
  struct Case {
    upL_t tasks;
    bool short_scratch;
  };
  for (const Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{8, false}, Case{2, true}}) {
    SCOPED_TRACE("tasks " + std::to_string(c.tasks) + " short " + std::to_string(c.short_scratch));
    Runner<W> run(c.tasks);
    CountingFramework counting(*run.framework);
    std::vector<u64_t> scratch(1 << 17);
    upL_t bytes = scratch.size() * 8;
    if (c.short_scratch) {
      alignas(64) unsigned char s[TRANSFORM_STORAGE_BYTES];
      MulContext probe = run.rc.mul_context(scratch.data(), bytes);
      BasicTransform* t = prepare_transform<W>(probe, std::max(n.p1, n.q1) + n.q2 + 12, s);
      bytes = (upL_t)(2 * t->buffer_bytes + t->scratch_bytes);
    }
    MulContext ctx = run.rc.mul_context(scratch.data(), bytes);
    ctx.framework = &counting;
    std::vector<W> bx(2 * m.p.size()), by(bx.size()), bz(bx.size());
    BigFloat<W> X(bx.data(), bx.size()), Y(by.data(), by.size()), Z(bz.data(), bz.size());
    float_mul_pair_beside(ctx, X, px, Y, px, A, B, C, Z, pz, D, E, 0);
    if (c.tasks == 2) {
      EXPECT_EQ(counting.forks.load(), c.short_scratch ? 0 : 1);
    }
    same.check({&X, &Y, &Z});
  }
  // One task forms the pair and then the product as float_mul_pair and
  // set_fmul do.
  Runner<W> run(1);
  std::vector<u64_t> scratch(1 << 17);
  const MulContext ctx = run.rc.mul_context(scratch.data(), scratch.size() * 8);
  std::vector<W> bx(2 * m.p.size()), by(bx.size()), bz(bx.size());
  BigFloat<W> X(bx.data(), bx.size()), Y(by.data(), by.size()), Z(bz.data(), bz.size());
  float_mul_pair(ctx, X, px, Y, px, A, B, C);
  Z.set_fmul(ctx, D, E, pz);
  same.check({&X, &Y, &Z});
}

// The product beside a pair takes the tasks that let both sides end first when
// a transform pass takes time inversely to its tasks: the pair makes five
// passes, the product three. Against every split, searched for each count.
TEST(PairBeside, ProductTasksEndTheSidesTogether) {
  EXPECT_EQ(product_tasks_beside_pair(1), 1u);
  EXPECT_EQ(product_tasks_beside_pair(8), 3u);
  for (upL_t tasks = 2; tasks <= 256; tasks++) {
    SCOPED_TRACE("tasks " + std::to_string(tasks));
    auto span = [tasks](upL_t z) { return std::max(5.0 / (double)(tasks - z), 3.0 / (double)z); };
    const upL_t z = product_tasks_beside_pair(tasks);
    ASSERT_GE(z, 1u);
    ASSERT_LT(z, tasks);
    double best = span(1);
    for (upL_t k = 2; k < tasks; k++) best = std::min(best, span(k));
    EXPECT_LE(span(z), best * (1 + 1e-12));
  }
}

}  // namespace
}  // namespace seriestest
