// Decimal text of random floats against MPFR: the digits agree with MPFR's
// truncated digits up to a carry at the last digits, lie within the last digit
// and the precision of the value, and the formatted text read back lies within
// its last digit of the value. Both word sizes.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <cstring>
#include <string>
#include "multiply/lookup_tables.h"
#include "numbers/records.h"
#include "platform/parallel/framework_registry.h"
#include "multiply/mul_context.h"
#include "radix/float_text.h"
#include "tests/numbers/gmp_util.h"
#include "tests/numbers/number_test_util.h"

using namespace kzp;
using namespace numtest;

namespace {

template <typename T>
class FloatTextGmp : public ::testing::Test {};
TYPED_TEST_SUITE(FloatTextGmp, WordTypes);

// The decimal string plus one in its last digit.
std::string increment(std::string s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] != '9') {
      s[i]++;
      return s;
    }
    s[i] = '0';
  }
  return "1" + s;
}

template <typename W>
void to_mpfr(mpfr_t out, const BigFloat<W>& x) {
  Mpz z;
  to_mpz(z, x.T, x.L);
  mpfr_set_z(out, z, MPFR_RNDN);  // exact: out's precision covers the words
  mpfr_mul_2si(out, out, (long)(sizeof(W) * 8) * x.exp, MPFR_RNDN);
  if (!x.sign) mpfr_neg(out, out, MPFR_RNDN);
}

TYPED_TEST(FloatTextGmp, RandomFloatsMatchMpfr) {
  using W = TypeParam;
  constexpr upL_t D = sizeof(W) == 8 ? 19 : 9;
  const double words_per_digit = sizeof(W) == 8 ? 0.051905126482615034 : 0.10381025296523007;
  std::mt19937_64 rng(99);
  auto framework = make_parallelizer("none");
  mpfr_t x, back, diff, tol;
  mpfr_inits2(12000, x, back, diff, tol, (mpfr_ptr)0);
  for (int it = 0; it < 400; it++) {
    size_t n = 1 + rng() % 12;
    s64_t exp = (s64_t)(rng() % 30) - 15 - (s64_t)n / 2;
    if (it % 5 == 0) exp = (s64_t)(rng() % 400) - 200;
    std::vector<W> w = random_top<W>(rng, n, (int)(rng() % 4));
    BigFloat<W> f;
    f.T = w.data();
    f.L = n;
    f.exp = exp;
    f.sign = (u8_t)(rng() & 1);
    to_mpfr(x, f);
    upL_t a = 1 + rng() % 250;

    // the raw digits against MPFR's digits rounded toward zero
    upL_t p = (upL_t)((double)a * words_per_digit + 2), r = a / D + 2;
    upL_t bytes;
    upL_t chars = to_string_dec_memory<W>(bytes, p, r, 1);
    std::vector<u64_t> scratch(bytes / 8 + 9);
    MulContext ctx;
    char* start = reinterpret_cast<char*>(scratch.data());
    start += (64 - (reinterpret_cast<uintptr_t>(start) & 63)) & 63;
    ctx.tables = &lookup_tables_for_size((u64_t)1 << 22)->tables;
    ctx.framework = framework.get();
    ctx.scratch = start;
    ctx.scratch_bytes = bytes;
    std::vector<char> text(chars + 6);
    FloatString fs;
    to_string_dec(fs, ctx, text.data(), f, p, r);
    std::string digits(fs.T, fs.L);
    size_t lead = digits.find_first_not_of('0');
    ASSERT_NE(lead, std::string::npos);
    digits = digits.substr(lead);
    s64_t dec_exp = fs.exp + (s64_t)digits.size();  // value = 0.digits * 10^dec_exp
    size_t compare = a > 3 ? a - 3 : 1;
    mpfr_exp_t e;
    char* ref = mpfr_get_str(nullptr, &e, 10, compare, x, MPFR_RNDZ);
    std::string want(ref + (ref[0] == '-' ? 1 : 0));
    mpfr_free_str(ref);
    std::string prefix = digits.substr(0, compare);
    if (prefix == want) {
      EXPECT_EQ(dec_exp, (s64_t)e) << "it " << it;
    } else if (increment(prefix).substr(0, compare) == want) {
      // A value whose decimal expansion ends inside the digits may come out
      // as its predecessor ...999.
      bool carried = increment(prefix).size() > prefix.size();
      EXPECT_EQ(dec_exp + (carried ? 1 : 0), (s64_t)e) << "it " << it;
      EXPECT_EQ(digits.find_first_not_of('9', compare), std::string::npos) << "it " << it << " " << digits;
    } else {
      // ... or as its successor ...000 (the power of ten may lie above 10^-g).
      std::string up = increment(want);
      EXPECT_EQ(prefix, up.substr(0, compare)) << "it " << it << " " << digits;
      EXPECT_EQ(dec_exp, (s64_t)e + (up.size() > want.size() ? 1 : 0)) << "it " << it;
      EXPECT_EQ(digits.find_first_not_of('0', compare), std::string::npos) << "it " << it << " " << digits;
    }

    // | |x| - digits * 10^exp | < 10^exp + 2^10 |x| W^-p: the power of ten
    // comes from truncated squarings (and a reciprocal), a few units of W^-p
    // each; the two guard words of p keep that far below the digits asked for.
    std::string dv = digits + "e" + std::to_string(fs.exp);
    ASSERT_EQ(mpfr_set_str(back, dv.c_str(), 10, MPFR_RNDN), 0);
    mpfr_abs(diff, x, MPFR_RNDN);
    mpfr_sub(diff, diff, back, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    mpfr_abs(tol, x, MPFR_RNDN);
    mpfr_mul_2si(tol, tol, 10 - (long)(sizeof(W) * 8 * p), MPFR_RNDN);
    mpfr_set_ui(back, 10, MPFR_RNDN);
    mpfr_pow_si(back, back, (long)fs.exp, MPFR_RNDN);
    mpfr_add(tol, tol, back, MPFR_RNDN);
    EXPECT_LT(mpfr_cmp(diff, tol), 0) << "it " << it;

    // the formatted text, read back, is within one unit of its last digit
    const char* s = format_dec(ctx, text.data(), f, a);
    ASSERT_NE(s, nullptr);
    std::string t(s);
    size_t star = t.find(" *10^ ");
    std::string num = star == std::string::npos ? t : t.substr(0, star) + "e" + t.substr(star + 6);
    ASSERT_EQ(mpfr_set_str(back, num.c_str(), 10, MPFR_RNDN), 0) << t;
    mpfr_sub(diff, back, x, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    mpfr_set_ui(tol, 10, MPFR_RNDN);
    mpfr_pow_si(tol, tol, (long)e - (long)a + 1, MPFR_RNDN);
    EXPECT_LE(mpfr_cmp(diff, tol), 0) << t;
    EXPECT_EQ(t[0] == '-', f.sign == 0) << t;
  }
  mpfr_clears(x, back, diff, tol, (mpfr_ptr)0);
}

}  // namespace
