// Products of the 48-bit NTT against the schoolbook product: every prime set
// at the shortest lengths, the longest the schoolbook product checks over
// several tasks, the cyclic and negacyclic products, windows and the
// redundancy check.
#include <gtest/gtest.h>

#include "tests/multiply/c17/c17_test_util.h"
#include "tests/multiply/all_ones_squares.h"

namespace {

using namespace c17test;
using multest::naive_mul;
using multest::random_words;

std::vector<u32_t> ones(size_t n) { return std::vector<u32_t>(n, 0xffffffffu); }

TEST(C17Products, EverySetAtTheShortestLengthsMatchesTheSchoolbookProduct) {
  std::mt19937_64 rng(17);
  for (u32_t f = 4; f <= 9; f++) {
    for (u32_t m = 1; m <= 7; m += 2) {
      for (u32_t k : {C17_row_shift(m) + 4, C17_row_shift(m) + 5}) {
        Rig rig(f, m, k);
        const u64_t W = rig.words();
        const size_t na = W / 2, nb = W - na;
        SCOPED_TRACE("f=" + std::to_string(f) + " m=" + std::to_string(m) + " k=" + std::to_string(k));
        const auto a = random_words<u32_t>(rng, na), b = random_words<u32_t>(rng, nb);
        EXPECT_EQ(rig.mul(a, b), naive_mul(a, b));
        const auto x = ones(na), y = ones(nb);
        EXPECT_EQ(rig.mul(x, y), naive_mul(x, y));
        EXPECT_EQ(rig.sqr(x), naive_mul(x, x));
        const auto c = random_words<u32_t>(rng, 3);
        EXPECT_EQ(rig.mul(a, c), naive_mul(a, c));
      }
    }
  }
}

}  // namespace

namespace {

// The longest lengths the schoolbook product still checks, in one task and
// split over several.
TEST(C17Products, ColumnLevelsAndTasksGiveTheSchoolbookProductWordForWord) {
  std::mt19937_64 rng(18);
  struct Case {
    u32_t f, m, k;
  };
  for (const Case c : {Case{4, 1, 14}, Case{5, 1, 13}}) {
    SCOPED_TRACE("f=" + std::to_string(c.f) + " m=" + std::to_string(c.m) + " k=" + std::to_string(c.k));
    Rig one(c.f, c.m, c.k);
    const u64_t W = one.words();
    const auto a = random_words<u32_t>(rng, W / 2), b = random_words<u32_t>(rng, W - W / 2);
    const auto expect = naive_mul(a, b);
    EXPECT_EQ(one.mul(a, b), expect);
    for (u64_t tasks : {2, 3, 8}) {
      Rig rig(c.f, c.m, c.k, tasks);
      EXPECT_EQ(rig.mul(a, b), expect) << tasks << " tasks";
    }
  }
}

TEST(C17Products, CyclicAndNegacyclicProductsMatchTheFoldedProduct) {
  std::mt19937_64 rng(19);
  struct Case {
    u32_t f, m, k;
  };
  for (const Case c : {Case{4, 1, 11}, Case{9, 5, 9}, Case{4, 1, 13}, Case{6, 3, 10}}) {
    SCOPED_TRACE("f=" + std::to_string(c.f) + " m=" + std::to_string(c.m) + " k=" + std::to_string(c.k));
    Rig rig(c.f, c.m, c.k, 3);
    const u64_t N = rig.words();
    for (int pattern = 0; pattern < 2; pattern++) {
      const auto a = pattern == 0 ? random_words<u32_t>(rng, N) : ones(N);
      const auto b = pattern == 0 ? random_words<u32_t>(rng, N) : ones(N);
      const auto prod = naive_mul(a, b);
      std::vector<u32_t> out(N);
      u32_t flag;
      rig.t->forward_c(rig.B, b.data(), N, rig.scratch);
      rig.t->forward_c(rig.A, a.data(), N, rig.scratch);
      rig.t->inverse_fmul_c(rig.A, rig.B, out.data(), rig.scratch);
      auto cyc = fold(prod, N, 1, flag);
      // Zero modulo W^N - 1 may come out as all ones.
      EXPECT_EQ(out, cyc);
      rig.t->forward_n(rig.B, b.data(), N, rig.scratch);
      rig.t->forward_n(rig.A, a.data(), N, rig.scratch);
      const u32_t top = rig.t->inverse_fmul_n(rig.A, rig.B, out.data(), rig.scratch);
      EXPECT_EQ(out, fold(prod, N, -1, flag));
      EXPECT_EQ(top, 0u);
    }
  }
}

// (W^N - 1)^2 = 1 + W^N*(W^N - 2) is -1 + ... : A = W^N - 1 squares to
// W^N modulo W^N + 1 times ... the top flag: (-2)^2 = 4 is plain; A = W^N with
// the all-zero words and flag: A = -1, A^2 = 1. The flag case comes from
// A*B = -1: A = 1, B = W^N - 1 + ... = -2: 1*(W^N - 1) = -2 mod W^N + 1.
TEST(C17Products, NegacyclicProductThatIsMinusOneSetsTheTopFlag) {
  Rig rig(4, 1, 11);
  const u64_t N = rig.words();
  // a = W^(N/2), b = W^(N/2): a*b = W^N = -1, the residue W^N: zero words, flag.
  std::vector<u32_t> a(N, 0);
  a[N / 2] = 1;
  std::vector<u32_t> out(N, 7);
  rig.t->forward_n(rig.B, a.data(), N, rig.scratch);
  rig.t->forward_n(rig.A, a.data(), N, rig.scratch);
  const u32_t top = rig.t->inverse_fmul_n(rig.A, rig.B, out.data(), rig.scratch);
  EXPECT_EQ(top, 1u);
  EXPECT_EQ(out, std::vector<u32_t>(N, 0));
}

TEST(C17Products, WindowsMatchTheWholeProduct) {
  std::mt19937_64 rng(21);
  Rig rig(7, 3, 10, 2);
  const u64_t W = rig.words();
  const auto a = random_words<u32_t>(rng, W / 2), b = ones(W / 2);
  const auto whole = naive_mul(a, b);
  for (u64_t lo : {0ul, 1ul, 37ul, W / 2}) {
    for (u64_t hi : {lo + 1, W / 2 + 5, W}) {
      std::vector<u32_t> out(hi - lo);
      rig.t->forward(rig.B, b.data(), b.size(), rig.scratch);
      rig.t->forward(rig.A, a.data(), a.size(), rig.scratch);
      rig.t->inverse_fmul(rig.A, rig.B, out.data(), lo, hi, rig.scratch);
      EXPECT_EQ(out, std::vector<u32_t>(whole.begin() + lo, whole.begin() + hi)) << lo << ".." << hi;
    }
  }
}

TEST(C17Products, ACorruptedResidueFailsTheRedundancyCheck) {
  std::mt19937_64 rng(22);
  Rig rig(4, 3, 10);
  const u64_t W = rig.words();
  const auto a = random_words<u32_t>(rng, W / 2);
  std::vector<u32_t> out(W);
  rig.t->forward(rig.A, a.data(), a.size(), rig.scratch);
  ((u64_t*)rig.A)[4 * 17 + 2] ^= (u64_t)1 << 20;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    rig.t->inverse_fsqr(rig.A, out.data(), 0, W, rig.scratch);
    ADD_FAILURE() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, 1);
  }
  const std::string text = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Redundancy Check Failed:  Coefficient is too large."), std::string::npos) << text;
}

// The squares of all ones at full capacity carry the largest coefficients a
// correct product has: the redundancy check passes them, for every radix.
TEST(C17Products, AllOnesSquaresAtFullCapacityPassTheCheck) {
  for (u32_t f : {4u, 9u})
    for (u32_t m = 1; m <= 7; m += 2)
      for (u32_t k : {C17_row_shift(m) + 4, 13u}) {
        SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " k " << k);
        Rig rig(f, m, k, 2);
        multest::expect_all_ones_squares(*rig.t, rig.words() * 32);
      }
}

}  // namespace
