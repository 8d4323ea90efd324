// The size models of the constants' series: the values the planner and the
// correction's precision rest on.
#include <gtest/gtest.h>

#include <cmath>

#include "constants/e.h"
#include "constants/euler.h"
#include "constants/formula_constants.h"
#include "constants/pi.h"
#include "constants/zeta3.h"

namespace {

using namespace tarnex;
using kzp::u64_t;

TEST(SeriesModels, PiAndZeta3) {
  // Ramanujan gains ln 96059301 nats a term (not ln 99^4 = ln 96059601).
  Series_Pi_Ramanujan<kzp::u64_t> r;
  EXPECT_DOUBLE_EQ(r.cost_model.nats_per_term, 18.380476277472416);
  EXPECT_NEAR(r.cost_model.nats_per_term, std::log(96059301.0), 1e-12);
  Series_Pi_Chudnovsky<kzp::u64_t> c;
  EXPECT_NEAR(c.size_model.linear, std::log(10939058860032000.0), 1e-12);
  // Ramanujan needs about 1.78 times as many terms as Chudnovsky.
  const double ratio = (double)r.TermsForPrecision(100000) / (double)c.TermsForPrecision(100000);
  EXPECT_NEAR(ratio, 1.7766, 0.001);
  // Zeta(3) counts its growth from index + 1: the size coefficient alone at 0.
  Series_Zeta3<kzp::u64_t> z(false);
  EXPECT_DOUBLE_EQ(z.SizeAtIndex(0), z.size_model.linear);
  EXPECT_NEAR(z.SizeAtIndex(1), 2 * z.size_model.linear + 0.6518 * 5, 1e-3);
}

TEST(SeriesModels, ETermCounts) {
  // 0 words: a target of 1 nat; ln 2! = 0.65 < 1 <= ln 3! = 1.76, so 3 + 2.
  EXPECT_EQ(Series_e_Taylor<kzp::u64_t>(false).TermsForPrecision(0), 5u);
  EXPECT_EQ(Series_e_Taylor<kzp::u32_t>(true).TermsForPrecision(0), 5u);
}

TEST(SeriesModels, EulerMascheroni) {
  // The correction: skipped while 4n nats reach the precision, then the words
  // beyond, never more than the reach itself.
  const u32_t b = 10;
  const double reach = 4096 * words_per_nat;  // words
  EXPECT_EQ(euler_correction_words(b, (u64_t)reach), 0u);
  EXPECT_EQ(euler_correction_words(b, (u64_t)reach + 5), (u64_t)std::nearbyint((u64_t)reach + 5 - reach + 0.5));
  EXPECT_EQ(euler_correction_words(b, 1000000), (u64_t)std::nearbyint(reach + 0.5));
  // Series C never runs past k = 2n.
  for (u64_t w : {1ull, 100ull, 1000000ull})
    EXPECT_LE(Series_EulerGamma_BMR_C<kzp::u64_t>(b).TermsForPrecision(w), 2048u);
  // A/B: enough terms that the last ones fall below the precision.
  Series_EulerGamma_BM_AB<kzp::u64_t> ab(b);
  const u64_t N = ab.TermsForPrecision(50);
  EXPECT_GT(N, 1024u);
  EXPECT_LT(ab.lam((double)N), ab.lam(1024.0) - 50 * nats_per_word);
}

}  // namespace
