// The extractor against MPFR's Pi: the green digits at offsets from 0 to
// 10^5, both formulas, 8 to 2048 digits.
#include <gtest/gtest.h>
#include <mpfr.h>
#include "digits/bbp/bbp_extractor.h"
#include "tests/storage/scripted_console.h"

namespace {

using namespace kzp;

// Returns `digits` hex digits of Pi starting right after position `offset`: scaling by
// 2^(4*offset) = 16^offset and taking the fraction drops the earlier digits, then scaling by
// 16^digits and truncating leaves them as an integer. The 128 extra bits and rounding toward zero
// keep the last digit from being rounded up. Example: offset 0, digits 8 gives "243f6a88".
std::string mpfr_pi_hex(u64_t offset, u64_t digits) {
  mpfr_t pi;
  mpfr_init2(pi, (mpfr_prec_t)(4 * (offset + digits) + 128));
  mpfr_const_pi(pi, MPFR_RNDZ);
  mpfr_mul_2ui(pi, pi, (unsigned long)(4 * offset), MPFR_RNDZ);
  mpfr_frac(pi, pi, MPFR_RNDZ);
  mpfr_mul_2ui(pi, pi, (unsigned long)(4 * digits), MPFR_RNDZ);
  mpz_t z;
  mpz_init(z);
  mpfr_get_z(z, pi, MPFR_RNDZ);
  char* s = mpz_get_str(nullptr, 16, z);
  std::string text(s);
  free(s);
  mpz_clear(z);
  mpfr_clear(pi);
  // mpz_get_str drops leading zeros, so a stretch that starts with hex 0 is padded back to
  // `digits` characters.
  return std::string((size_t)digits - text.size(), '0') + text;
}

TEST(BBPExtractorGmp, GreenDigitsEqualMpfrPi) {
  storage_test::Scripted quiet("");
  struct Case {
    u64_t offset, digits;
  };
  const Case cases[] = {{0, 8}, {1, 9}, {7, 64}, {1000, 33}, {54321, 2048}, {100000, 100}, {99999, 8}};
  for (const Case& c : cases) {
    const std::string expected = mpfr_pi_hex(c.offset, c.digits);
    // to_hex runs past the requested digits into the internal precision, so only the first
    // `digits` characters are compared.
    EXPECT_EQ(run_plouffe(c.offset, c.digits, 4).to_hex().substr(0, c.digits), expected) << c.offset;
    EXPECT_EQ(run_bellard(c.offset, c.digits, 4).to_hex().substr(0, c.digits), expected) << c.offset;
  }
}

}  // namespace
