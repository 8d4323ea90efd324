// Every constant of the catalogue written by the custom mode at 10,000
// digits: the digits' fingerprints are MPFR's. vesk runs every algorithm,
// corvo (under emulation) the first of each constant.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include "tests/app/constant_cases.h"
#include "tests/app/constant_runs.h"

using namespace apptest;

namespace {

constexpr bool X64 = sizeof(kzp::wtype) == 8;

// (case, algorithm) pairs. The parameter override of the Euler-Mascheroni
// constant (its n fixed for 100,000 digits, far more work than 10,000 digits
// need) is the same formula as "gamma": corvo leaves it out.
std::vector<std::pair<int, int>> runs() {
  std::vector<std::pair<int, int>> v;
  for (int i = 0; i < (int)(sizeof(constant_cases) / sizeof(constant_cases[0])); i++) {
    if (!X64 && std::string(constant_cases[i].word).rfind("brent", 0) == 0) continue;
    for (int a = 0; a < (X64 ? constant_cases[i].algorithms : 1); a++) v.push_back({i, a});
  }
  return v;
}

class ConstantRuns : public testing::TestWithParam<std::pair<int, int>> {};

}  // namespace

TEST_P(ConstantRuns, DigitsAt10k) {
  const ConstantCase& c = constant_cases[GetParam().first];
  const int a = GetParam().second;
  ProgramRun run({"pause:-1", "custom", c.word, "-algorithm:" + std::to_string(a), "-dec:10000"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string dec = run.fraction(false), hex = run.fraction(true);
  ASSERT_EQ(dec.size(), DEC_10K);
  ASSERT_EQ(hex.size(), HEX_10K);
  EXPECT_EQ(fingerprint(dec), c.dec10k);
  EXPECT_EQ(fingerprint(hex), c.hex10k);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ConstantRuns, testing::ValuesIn(runs()),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                           std::string name = constant_cases[info.param.first].word;
                           for (char& ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name + "_" + std::to_string(info.param.second);
                         });
