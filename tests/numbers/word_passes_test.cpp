// The long passes of BigFloat on several tasks against the same operations on
// the calling thread alone, with carries and borrows that run through whole
// pieces: sums, differences, windowed differences, copies, products by a word,
// the residual's negation and the zero fill.
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>
#include "number_test_util.h"
#include "numbers/records.h"
#include "numbers/word_passes.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/parallel.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class WordPasses : public ::testing::Test {};
TYPED_TEST_SUITE(WordPasses, WordTypes);

// Four pieces and a few words: the pieces' edges fall inside every operand.
constexpr upL_t N = 4 * WORD_PASS_PIECE + 5;

struct Tasks {
  std::unique_ptr<BasicParallelizer> framework = make_parallelizer("pushpool");
  MulContext ctx;
  Tasks() {
    ctx.framework = framework.get();
    ctx.tasks = 4;
  }
};

template <typename W>
struct Operand {
  std::vector<W> w;
  BigFloat<W> x;
  Operand(std::vector<W> words, s64_t exp, u8_t sign = 1) : w(std::move(words)) {
    x = BigFloat<W>(w.data(), w.size());
    x.L = w.size();
    x.exp = exp;
    x.sign = sign;
  }
};

template <typename W>
struct Result {
  std::vector<W> buffer = std::vector<W>(N + 8, (W)0x5A);
  BigFloat<W> x = BigFloat<W>(buffer.data(), buffer.size());
};

template <typename W>
void expect_same(const BigFloat<W>& a, const BigFloat<W>& b, const char* what) {
  ASSERT_EQ(a.L, b.L) << what;
  EXPECT_EQ(a.exp, b.exp) << what;
  EXPECT_EQ(a.sign, b.sign) << what;
  EXPECT_EQ(std::vector<W>(a.T, a.T + a.L), std::vector<W>(b.T, b.T + b.L)) << what;
}

TYPED_TEST(WordPasses, MatchTheOneThreadOperations) {
  using W = TypeParam;
  Tasks tasks;
  EXPECT_EQ(word_pass_pieces(&tasks.ctx, N), 4u);
  std::mt19937_64 rng(7);
  for (int pattern = 0; pattern < 4; pattern++) {
    SCOPED_TRACE(pattern);
    Operand<W> A(random_top<W>(rng, N, pattern), -(s64_t)N);
    Operand<W> B(random_top<W>(rng, N - 3, pattern), -(s64_t)N - 2, 0);
    const upL_t p = N - 2;
    // Each operation once without and once with the tasks.
    auto both = [&](const char* what, auto op) {
      Result<W> one, many;
      op(one.x, nullptr);
      op(many.x, &tasks.ctx);
      expect_same(one.x, many.x, what);
    };
    both("add", [&](BigFloat<W>& z, const MulContext* c) { z.set_add(A.x, B.x, p, c); });
    both("sub", [&](BigFloat<W>& z, const MulContext* c) { z.set_sub(A.x, B.x, p, c); });
    both("sub reversed", [&](BigFloat<W>& z, const MulContext* c) { z.set_sub(B.x, A.x, p, c); });
    both("rsub", [&](BigFloat<W>& z, const MulContext* c) { z.set_rsub(A.x, B.x, 0, N - 4, 1, c); });
    both("copy", [&](BigFloat<W>& z, const MulContext* c) { z.set_BigFloat(A.x, p, c); });
    both("times a word", [&](BigFloat<W>& z, const MulContext* c) { z.set_mul_uW(A.x, ONES<W>, c); });
    both("times a word in place", [&](BigFloat<W>& z, const MulContext* c) {
      z.set_BigFloat(B.x, N, nullptr);
      z.mul_uW_ip((W)(ONES<W> - 2), c);
    });
    both("negated residual", [&](BigFloat<W>& z, const MulContext* c) {
      z.set_BigFloat(A.x, N, nullptr);
      z.strip_l1s_negate(c);
    });
  }
}

TYPED_TEST(WordPasses, CarriesAndBorrowsThroughWholePieces) {
  using W = TypeParam;
  Tasks tasks;
  // (W^N - 1) + 1 = W^N: the lowest piece's carry runs through all the others.
  {
    Operand<W> A(std::vector<W>(N, ONES<W>), 0), B(std::vector<W>{1}, 0);
    Result<W> z;
    z.x.set_add(A.x, B.x, N, &tasks.ctx);
    ASSERT_EQ(z.x.L, N + 1);
    EXPECT_EQ(z.x.T[N], (W)1);
    for (upL_t i = 0; i < N; i++) ASSERT_EQ(z.x.T[i], (W)0) << i;
  }
  // W^(N - 1) - 1: the borrow runs through all the pieces.
  {
    std::vector<W> top(N, 0);
    top[N - 1] = 1;
    Operand<W> A(top, 0), B(std::vector<W>{1}, 0);
    Result<W> z;
    z.x.set_sub(A.x, B.x, N, &tasks.ctx);
    ASSERT_EQ(z.x.L, N - 1);
    for (upL_t i = 0; i < N - 1; i++) ASSERT_EQ(z.x.T[i], ONES<W>) << i;
  }
  // (W^N - 1)(W - 1) = W^(N + 1) - W^N - W + 1: a carry word into every piece
  // that overflows its lowest word.
  {
    Operand<W> A(std::vector<W>(N, ONES<W>), 0);
    Result<W> z;
    z.x.set_mul_uW(A.x, ONES<W>, &tasks.ctx);
    ASSERT_EQ(z.x.L, N + 1);
    EXPECT_EQ(z.x.T[0], (W)1);
    for (upL_t i = 1; i < N; i++) ASSERT_EQ(z.x.T[i], ONES<W>) << i;
    EXPECT_EQ(z.x.T[N], (W)(ONES<W> - 1));
  }
}

// The zero fill in pieces clears exactly its words: every piece's words, none
// of the words around them, with and without the tasks.
TYPED_TEST(WordPasses, ZeroFillClearsItsWordsOnly) {
  using W = TypeParam;
  Tasks tasks;
  for (const MulContext* c : {(const MulContext*)nullptr, (const MulContext*)&tasks.ctx}) {
    std::vector<W> w(N + 6, ONES<W>);
    zero_words(c, w.data() + 3, N);
    EXPECT_EQ(w[0], ONES<W>);
    EXPECT_EQ(w[2], ONES<W>);
    EXPECT_EQ(w[N + 3], ONES<W>);
    EXPECT_EQ(w[N + 5], ONES<W>);
    upL_t nonzero = 0;
    for (upL_t i = 3; i < N + 3; i++) nonzero += w[i] != 0;
    EXPECT_EQ(nonzero, 0u) << (c != nullptr);
  }
}

}  // namespace
