// Every constant of the catalogue and its algorithms against reference values
// computed by MPFR (reference_values.h), at 100 and 10,000 digits, in both
// programs: the 32-bit program has no MPFR of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "constants/runnable.h"
#include "radix/digit_output.h"
#include "formula_run.h"
#include "reference_values.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace tarnex;
using kzp::s64_t;
using kzp::u64_t;
using kzp::upL_t;
using kzp::wtype;

constexpr unsigned BITS = 8 * sizeof(wtype);

const char* reference(const std::string& name) {
  for (const consttest::ReferenceValue& r : consttest::REFERENCE_VALUES)
    if (name == r.name) return r.hex;
  return nullptr;
}

// The top k fraction words of a hexadecimal reference, most significant last.
std::vector<wtype> reference_words(const char* hex, upL_t k) {
  std::vector<wtype> w(k, 0);
  const upL_t per = BITS / 4;
  for (upL_t i = 0; i < k; i++) {
    wtype v = 0;
    for (upL_t j = 0; j < per; j++) {
      const char c = hex[i * per + j];
      v = (wtype)((v << 4) | (wtype)(c <= '9' ? c - '0' : c - 'a' + 10));
    }
    w[k - 1 - i] = v;
  }
  return w;
}

// The top k fraction words of x (the words at positions -1 .. -k).
std::vector<wtype> fraction_words(const kzp::BigFloat<wtype>& x, upL_t k) {
  std::vector<wtype> w(k, 0);
  for (upL_t i = 0; i < k; i++) {
    const s64_t pos = -(s64_t)(k - i);
    if (pos >= x.exp && pos < x.exp + (s64_t)x.L) w[i] = x.T[pos - x.exp];
  }
  return w;
}

// |a - b| over k words, as long as it fits a word (else all bits set).
wtype distance(const std::vector<wtype>& a, const std::vector<wtype>& b) {
  bool a_larger = false;
  for (upL_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) {
      a_larger = a[i] > b[i];
      break;
    }
  const std::vector<wtype>& hi = a_larger ? a : b;
  const std::vector<wtype>& lo = a_larger ? b : a;
  std::vector<wtype> d(a.size());
  wtype borrow = 0;
  for (upL_t i = 0; i < a.size(); i++) {
    const wtype t = hi[i] - lo[i];
    const wtype t2 = t - borrow;
    borrow = (hi[i] < lo[i]) || (t < borrow);
    d[i] = t2;
  }
  for (upL_t i = 1; i < d.size(); i++)
    if (d[i] != 0) return ~(wtype)0;
  return d[0];
}

// The formula's result agrees with the reference on all fraction words but
// the last of its precision (within two units of that word).
void expect_reference(std::unique_ptr<ConstantFormula_B> f, const std::string& name) {
  const char* hex = reference(name);
  ASSERT_NE(hex, nullptr) << name;
  const upL_t k = (upL_t)f->counts.precision - 1;
  ASSERT_LE(k * BITS / 4, std::strlen(hex)) << name;
  consttest::FormulaRun run(*f);
  EXPECT_LE(distance(fraction_words(run.out, k), reference_words(hex, k)), (wtype)2)
      << name << " at " << f->counts.decimal << " digits (" << f->get_long_name() << ")";
}

struct Case {
  u32_t id;
  u64_t parameter;
  const char* reference;
  bool large;  // also at 10,000 digits
};

class Formulas : public ::testing::TestWithParam<Case> {};

TEST_P(Formulas, AgainstReferenceValues) {
  const Case& c = GetParam();
  kzp_test::ScopedCapture quiet;
  for (u64_t digits : {100ull, 10000ull}) {
    if (digits > 100 && !c.large) continue;
    const DigitCounts counts = consttest::counts_for_digits(digits);
    std::unique_ptr<Runnable> r = get_runnable(c.id, c.parameter, counts.precision);
    for (int i = 0; i < r->algorithm_count; i++) expect_reference(r->get_B(i, counts, 1), c.reference);
  }
}

// Small and large arguments, primes and powers of two, the largest Log(n) of
// the 32-bit program; every constant at 10,000 digits as well.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, Formulas,
    ::testing::Values(Case{0, 2, "sqrt2", true}, Case{0, 3, "sqrt3", false}, Case{1, 0, "golden", true},
                      Case{2, 0, "e", true}, Case{3, 0, "pi", true}, Case{4, 2, "arccoth2", true},
                      Case{4, 3, "arccoth3", false}, Case{4, 26, "arccoth26", false},
                      Case{4, 4801, "arccoth4801", false}, Case{4, 65535, "arccoth65535", true},
                      Case{5, 2, "log2", true}, Case{5, 3, "log3", false}, Case{5, 10, "log10", true},
                      Case{5, 13, "log13", false}, Case{5, 127, "log127", false}, Case{5, 4096, "log4096", false},
                      Case{5, 32749, "log32749", false}, Case{5, 32767, "log32767", true}, Case{6, 0, "zeta3", true},
                      Case{7, 0, "lemniscate", true}, Case{8, 0, "catalan", true}, Case{9, 0, "euler", true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.reference); });

}  // namespace

namespace {

TEST(FormulasEuler, TooSmallAParameterIsRefusedBeforeAnyWork) {
  // n = 2^4 reaches 64 nats: far from 1,000 digits.
  kzp_test::ScopedCapture capture;
  const DigitCounts counts = consttest::counts_for_digits(1000);
  std::unique_ptr<Runnable> r = get_runnable(10, 4, counts.precision);
  for (int i = 0; i < 2; i++) EXPECT_EQ(r->get_B(i, counts, 1), nullptr);
  EXPECT_EQ(capture.sink.text.find("Summing"), std::string::npos);
  EXPECT_EQ(r->precision_problem(counts.precision), "The current parameter is too small to meet the target precision.");
}

}  // namespace

namespace {

// Each constant's estimate holds through its decimal output: the arena is the
// estimate and a small margin, the output converts, checks and writes its
// digits beside the result.
TEST(FormulasMemory, EstimatesHoldThroughTheDecimalOutput) {
  const u64_t digits = sizeof(wtype) == 8 ? 100000 : 5000;
  const std::string folder = "/tmp/tarnex_constants_test_" + std::to_string((long long)getpid());
  mkdir(folder.c_str(), 0700);
  kzp_test::ScopedCapture quiet;
  const DigitCounts counts = consttest::counts_for_digits(digits);
  for (u32_t id = 0; id <= 9; id++) {
    std::unique_ptr<Runnable> r = get_runnable(id, id == 0 ? 2 : id == 4 ? 3 : id == 5 ? 10 : 0, counts.precision);
    for (int i = 0; i < r->algorithm_count; i++) {
      std::unique_ptr<ConstantFormula_B> f = r->get_B(i, counts, 2);
      consttest::FormulaRun run(*f, "cppasync");
      kzp::OutputDigitStats stats;
      kzp::DigitOutputSettings settings;
      settings.path = folder;
      kzp::write_decimal_B<wtype>(stats, digits, settings, "constant", std::to_string(id), run.ctx, run.out);
      ASSERT_TRUE(stats.reader) << id;
      stats.reader.reset();
      std::remove((folder + "/constant - Dec - " + std::to_string(id) + ".txt").c_str());
    }
  }
  rmdir(folder.c_str());
}

}  // namespace
