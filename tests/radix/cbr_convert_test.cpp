// The in-memory radix conversion against the naive conversion (the whole
// fraction times R per digit), both word sizes, both programs: random
// fractions of every shape, fractions shorter than the work area, the leaf
// alone, task counts, and the overlap check at a cut.
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <vector>

#include "radix_test_util.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace radixtest;

namespace {

template <typename T>
class CbrConvert : public ::testing::Test {};
TYPED_TEST_SUITE(CbrConvert, WordTypes);

// Digits of radix R that a fraction of L words determines.
template <typename W>
u64_t digits_for_words(u64_t L) {
  return (u64_t)((double)L * 8 * sizeof(W) * 0.30102999566398120 / DecimalRadix<W>::DIGITS) + 1;
}

TYPED_TEST(CbrConvert, RandomFractionsWithinOneUnitOfTheNaiveConversion) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(17);
  Converter<W> conv(1);
  std::vector<u64_t> sizes = {1, 2, 3, 5, 14, 15, 16, 17, 31, 40, 97, 300};
  if (!SMALL) sizes.insert(sizes.end(), {1000, 2500});
  for (u64_t L : sizes) {
    for (int pattern = 0; pattern < 4; pattern++) {
      // The digits the words determine, fewer, and many more (the fraction
      // then reads as padded with zeros).
      const u64_t d = digits_for_words<W>(L);
      for (u64_t n : {d, d / 2 + 1, 3 * d + 7}) {
        auto x = random_fraction<W>(rng, L, pattern);
        std::vector<W> got;
        ASSERT_EQ(conv.convert(R, x, n, got), 0) << L << " words, " << n << " digits";
        auto want = naive_digits<W>(R, x, n);
        ASSERT_TRUE(within_one_unit<W>(R, got, want)) << L << " words, pattern " << pattern << ", " << n;
      }
    }
  }
}

TYPED_TEST(CbrConvert, ExactFractionsGiveExactDigits) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  Converter<W> conv(1);
  // x = 0: zeros and a zero next digit; x = 1/2 and 3/4 end in exact digits.
  const W half = (W)1 << (8 * sizeof(W) - 1);
  const W three_quarters = half | (half >> 1);
  for (u64_t n : {1ull, 15ull, 16ull, 200ull}) {
    for (W top : {W(0), half, three_quarters}) {
      std::vector<W> x(5, 0);
      x.back() = top;
      std::vector<W> got;
      W next = 77;
      ASSERT_EQ(conv.convert(R, x, n, got, &next), 0);
      auto want = naive_digits<W>(R, x, n);
      EXPECT_EQ(got, want) << n;
      EXPECT_EQ(next, W(0));
    }
  }
  // No fraction words at all.
  std::vector<W> got;
  ASSERT_EQ(conv.convert(R, std::vector<W>(), 40, got), 0);
  EXPECT_EQ(got, std::vector<W>(40, 0));
}

TYPED_TEST(CbrConvert, LeafAloneLeavesTheFractionAndGivesTheNextDigit) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(5);
  Converter<W> conv(1);
  for (u64_t n = 1; n <= 15; n++) {
    auto x = random_fraction<W>(rng, 30, 0);
    const auto copy = x;
    std::vector<W> got;
    W next = 0;
    ASSERT_EQ(conv.convert(R, x, n, got, &next), 0);
    EXPECT_EQ(x, copy);
    W want_next = 0;
    auto want = naive_digits<W>(R, x, n, &want_next);
    // The leaf reads n + 2 words: the digits and the next one may be low by one.
    EXPECT_TRUE(within_one_unit<W>(R, got, want)) << n;
    EXPECT_LE(want_next - next, W(1));
  }
}

TYPED_TEST(CbrConvert, OtherRadicesConvert) {
  using W = TypeParam;
  std::mt19937_64 rng(8);
  Converter<W> conv(1);
  for (W R : {W(2), W(3), W(10), W(1) << (8 * sizeof(W) - 1), (W)~W(0), W(1000000007)}) {
    auto x = random_fraction<W>(rng, 20, 0);
    std::vector<W> got;
    ASSERT_EQ(conv.convert(R, x, 70, got), 0) << R;
    EXPECT_TRUE(within_one_unit<W>(R, got, naive_digits<W>(R, x, 70))) << R;
  }
  std::vector<W> got;
  EXPECT_EQ(conv.convert(W(1), std::vector<W>(3, 1), 20, got), -3);
  EXPECT_EQ(conv.convert(W(0), std::vector<W>(3, 1), 20, got), -3);
}

TYPED_TEST(CbrConvert, TaskCountsGiveIdenticalDigits) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(23);
  // Enough levels for forks: the eight lowest levels never fan out.
  const u64_t n = SMALL ? 4200 : 40000;
  auto x = random_fraction<W>(rng, (size_t)(n * 1.1), 3);
  std::vector<W> one;
  W next1 = 0;
  ASSERT_EQ(Converter<W>(1).convert(R, x, n, one, &next1), 0);
  if (SMALL) {  // vesk checks large conversions against GMP
    EXPECT_TRUE(within_one_unit<W>(R, one, naive_digits<W>(R, x, n)));
  }
  // The lower levels' shares wait for one another's parts: whether the
  // framework runs them at once, one after another or on threads of its own.
  struct Run {
    upL_t tasks;
    const char* framework;  // "": the default of the task count
  };
  std::vector<Run> runs = {{2, ""}, {3, ""}, {8, ""}, {8, "none"}, {8, "spawn"}, {5, "winpool"}};
  if (SMALL) runs = {{2, ""}, {3, ""}, {4, "none"}};
  for (const Run& run : runs) {
    std::vector<W> many;
    W next = 0;
    ASSERT_EQ(Converter<W>(run.tasks, run.framework).convert(R, x, n, many, &next), 0) << run.tasks << run.framework;
    EXPECT_EQ(many, one) << run.tasks << run.framework;
    EXPECT_EQ(next, next1) << run.tasks << run.framework;
  }
}

template <typename W>
struct HookState {
  static inline u64_t total = 0;
  static inline int mode = 0;
  static inline bool seen = false;
};

// floor(P * W^L / R^f) + 1 over L words for a decimal radix R: just above
// P / R^f, whose binary expansion never ends.
template <typename W>
std::vector<W> just_above(const std::vector<W>& P, W R, u64_t f, size_t L) {
  std::vector<W> v;
  for (size_t i = P.size(); i-- > 0;) {  // Horner from the top digit: v = v * R + p
    v.push_back(0);
    W carry = kzp_mul_uW_ip(v.data(), v.size(), R, P[i]);
    EXPECT_EQ(carry, W(0));
  }
  v.insert(v.begin(), L, W(0));  // P * W^L
  // Divide by R = 10^t = 5^t * 2^t f times, floors nested: by powers of 5
  // below 2^31 a half word at a time, then a shift right by t bits.
  int t = 0;
  while (((R >> t) & 1) == 0) t++;
  for (u64_t k = 0; k < f; k++) {
    for (int left = t; left > 0;) {
      const int e = left < 13 ? left : 13;
      left -= e;
      u64_t dv = 1;
      for (int i = 0; i < e; i++) dv *= 5;
      u64_t rem = 0;
      for (size_t i = v.size(); i-- > 0;) {
        const u64_t w = (u64_t)v[i];
        if (sizeof(W) == 8) {
          const u64_t hi = (rem << 32) | (w >> 32);
          const u64_t qh = hi / dv;
          rem = hi % dv;
          const u64_t lo = (rem << 32) | (w & 0xFFFFFFFFu);
          v[i] = (W)((qh << 32) | (lo / dv));
          rem = lo % dv;
        } else {
          const u64_t cur = (rem << 32) | w;
          v[i] = (W)(cur / dv);
          rem = cur % dv;
        }
      }
    }
    for (size_t i = 0; i < v.size(); i++) {
      const W hi_part = i + 1 < v.size() ? (W)(v[i + 1] << (8 * sizeof(W) - t)) : W(0);
      v[i] = (W)((v[i] >> t) | hi_part);
    }
  }
  v.resize(L);
  kzp_carry_ripple(v.data(), 1);
  return v;
}

TYPED_TEST(CbrConvert, CarryAcrossTheTopCutIsRepaired) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(41);
  Converter<W> conv(1);
  for (u64_t n : {40ull, 100ull, 700ull}) {
    CBRv2Plan<W> plan;
    kzp_CBRv2_ci_btrf_init<W>(plan, nullptr, R, n, nullptr, 1, 1);
    const u32_t k = plan.levels - 1;
    const u64_t f = plan.leaf_digits << k;
    // The top part sees x cut below its top words, which lies under P / R^f:
    // its digits come out as P - 1 followed by R - 1, while the bottom part
    // starts with 0. The words the split multiplies hold all of x.
    std::vector<W> P(f);
    for (auto& p : P) p = (W)(rng() % R);
    P.back() = P.back() == 0 ? 1 : P.back();
    P[0] = P[1] = 0;  // the carry into the top part runs through two digits R - 1
    const size_t L = (size_t)(2 * plan.level_words[k] - plan.power_zero_words[k]);
    auto x = just_above<W>(P, R, f, L);
    std::vector<W> got;
    HookState<W>::total = n;
    HookState<W>::seen = false;
    CBRTestHooks<W>::split = [](W* out_end, u64_t n2, u64_t f2, W* next) {
      if (n2 == HookState<W>::total && *next == DecimalRadix<W>::R - 1 && out_end[-(siL_t)f2 - 1] == 0)
        HookState<W>::seen = true;
    };
    ASSERT_EQ(conv.convert(R, x, n, got), 0);
    CBRTestHooks<W>::split = nullptr;
    EXPECT_TRUE(HookState<W>::seen) << n;
    auto want = naive_digits<W>(R, x, n);
    EXPECT_TRUE(within_one_unit<W>(R, got, want)) << n;
    // The top digits are P + 1 - 1: P exactly, whatever the bottom holds.
    EXPECT_EQ(std::vector<W>(want.end() - (siL_t)f, want.end()), P);
  }
}

// The overlap check itself, on digits that a hook changes at the top split.

template <typename W>
void tamper(W* out_end, u64_t n, u64_t f, W* next) {
  if (n != HookState<W>::total) return;
  const W R = DecimalRadix<W>::R;
  W& first = out_end[-(siL_t)f - 1];
  switch (HookState<W>::mode) {
    case 0:
      *next = R - 1;
      first = 0;
      break;  // top part one unit low
    case 1:
      *next = 0;
      first = R - 1;
      break;  // top part one unit high
    case 2:
      *next = 6;
      first = 5;
      break;  // off by one inside: accepted
    case 3:
      *next = 9;
      first = 5;
      break;  // broken product
  }
}

TYPED_TEST(CbrConvert, OverlapCheckRepairsAcceptsAndRejects) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(3);
  Converter<W> conv(1);
  const u64_t n = 100;
  auto x = random_fraction<W>(rng, 60, 0);
  std::vector<W> plain;
  ASSERT_EQ(conv.convert(R, x, n, plain), 0);
  CBRv2Plan<W> plan;
  kzp_CBRv2_ci_btrf_init<W>(plan, nullptr, R, n, nullptr, 1, 1);
  const u64_t f = plan.leaf_digits << (plan.levels - 1);

  HookState<W>::total = n;
  CBRTestHooks<W>::split = tamper<W>;
  struct Case {
    int mode;
    std::vector<W> top_low;  // the lowest digits of the top part after the hook
    std::vector<W> want;     // the same digits after the check
  };
  const std::vector<Case> cases = {
      {0, {R - 1, R - 1, 4}, {0, 0, 5}},
      {1, {0, 0, 4}, {R - 1, R - 1, 3}},
      {2, {7, 8, 9}, {7, 8, 9}},
  };
  for (const Case& c : cases) {
    HookState<W>::mode = c.mode;
    // Seed the top part's lowest digits through the fraction's own digits:
    // convert, then patch the digits before the check by a second hook run.
    std::vector<W> got;
    static std::vector<W> seed;
    seed = c.top_low;
    CBRTestHooks<W>::split = [](W* out_end, u64_t n2, u64_t f2, W* next) {
      if (n2 == HookState<W>::total)
        for (size_t i = 0; i < seed.size(); i++) out_end[-(siL_t)f2 + (siL_t)i] = seed[i];
      tamper<W>(out_end, n2, f2, next);
    };
    ASSERT_EQ(conv.convert(R, x, n, got), 0) << c.mode;
    for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(got[n - f + i], c.want[i]) << c.mode << " " << i;
    EXPECT_EQ(std::vector<W>(got.begin() + (siL_t)(n - f + 3), got.end()),
              std::vector<W>(plain.begin() + (siL_t)(n - f + 3), plain.end()))
        << c.mode;
  }

  HookState<W>::mode = 3;
  CBRTestHooks<W>::split = tamper<W>;
  kzp_test::ScopedCapture capture;
  std::vector<W> got;
  EXPECT_EQ(conv.convert(R, x, n, got), CBR_OVERLAP_MISMATCH);
  CBRTestHooks<W>::split = nullptr;
  EXPECT_NE(capture.sink.text.find("convert_L(): Overlap Mismatch"), std::string::npos) << capture.sink.text;
  EXPECT_NE(capture.sink.text.find("RL              100\n"), std::string::npos) << capture.sink.text;
  EXPECT_NE(capture.sink.text.find("Expected        5\nActual          9\n"), std::string::npos) << capture.sink.text;
}

// On several tasks the overlap checks of the upper levels wait until every
// conversion below them is done, and then run from the lowest level up: each
// check must come after the checks of every split inside its digits, which
// may repair the digit it compares, and a broken split of an upper level is
// refused.
template <typename W>
struct SplitOrder {
  static inline std::mutex lock;
  static inline std::vector<std::pair<W*, W*>> ranges;  // [out_end - n, out_end) of each check, in order
  static void hook(W* out_end, u64_t n, u64_t, W*) {
    std::lock_guard<std::mutex> hold(lock);
    ranges.emplace_back(out_end - n, out_end);
  }
};

TYPED_TEST(CbrConvert, ManyTasksCheckEverySplitAfterTheSplitsBelowIt) {
  using W = TypeParam;
  const W R = DecimalRadix<W>::R;
  std::mt19937_64 rng(29);
  const u64_t n = SMALL ? 4200 : 40000;
  auto x = random_fraction<W>(rng, (size_t)(n * 1.1), 0);
  std::vector<W> one;
  ASSERT_EQ(Converter<W>(1).convert(R, x, n, one), 0);
  for (upL_t tasks : {3, 8}) {
    SplitOrder<W>::ranges.clear();
    CBRTestHooks<W>::split = SplitOrder<W>::hook;
    std::vector<W> many;
    ASSERT_EQ(Converter<W>(tasks).convert(R, x, n, many), 0) << tasks;
    CBRTestHooks<W>::split = nullptr;
    EXPECT_TRUE(many == one) << tasks;
    const auto& r = SplitOrder<W>::ranges;
    ASSERT_GT(r.size(), 100u);
    int wrong = 0;
    for (size_t a = 0; a < r.size(); a++)
      for (size_t b = a + 1; b < r.size(); b++)  // b checked after a: b must not lie inside a
        if (r[a] != r[b] && r[a].first <= r[b].first && r[b].second <= r[a].second) wrong++;
    EXPECT_EQ(wrong, 0) << tasks;
  }

  HookState<W>::total = n;
  HookState<W>::mode = 3;
  CBRTestHooks<W>::split = tamper<W>;
  kzp_test::ScopedCapture capture;
  std::vector<W> got;
  EXPECT_EQ(Converter<W>(8).convert(R, x, n, got), CBR_OVERLAP_MISMATCH);
  CBRTestHooks<W>::split = nullptr;
  EXPECT_NE(capture.sink.text.find("kzq_CBRv2_ci_btrf_T(): Overlap Mismatch"), std::string::npos) << capture.sink.text;
  EXPECT_NE(capture.sink.text.find("Expected        5\nActual          9\n"), std::string::npos) << capture.sink.text;
}

}  // namespace
