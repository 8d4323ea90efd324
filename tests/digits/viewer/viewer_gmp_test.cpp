// Viewer sessions on 10^6 digits of Pi from MPFR: the counts and the hash
// against the digit string and GMP, and the digits through compression,
// recompression and decompression, byte for byte.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>
#include "digits/kqd_reader.h"
#include "tests/digits/viewer/viewer_test_util.h"

namespace {

using namespace viewer_test;

// The digit count of the reference text, and the count the sessions ask for.
constexpr u64_t N = 1000000;

// "3." and N decimal digits of Pi, truncated.
std::string pi_text() {
  mpfr_t pi;
  // Bits of precision: a little over log2(10) ≈ 3.32 bits per decimal digit, plus 256 bits of
  // margin.
  mpfr_init2(pi, (mpfr_prec_t)(N * 3.33) + 256);
  mpfr_const_pi(pi, MPFR_RNDZ);
  mpfr_exp_t e;
  // N + 1 significant digits are the leading 3 and N after the point; the returned string has no
  // point, so s + 1 skips the 3.
  char* s = mpfr_get_str(nullptr, &e, 10, N + 1, pi, MPFR_RNDZ);
  std::string text = std::string("3.") + (s + 1);
  mpfr_free_str(s);
  mpfr_clear(pi);
  return text;
}

TEST(ViewerGmp, CountsAndHashOfPiEqualTheDigitsAndGmp) {
  TempFolder dir;
  const std::string text = pi_text();
  write_bytes(dir / "pi.txt", text);

  std::string counts = "{";
  for (char d = '0'; d <= '9'; d++)
    counts += std::to_string(std::count(text.begin() + 2, text.end(), d)) + (d == '9' ? "}" : ",");
  const std::string counted = session(dir / "pi.txt", "1\n1000000\n", [](DigitReader& r) { viewer_count_digits(r); });
  EXPECT_TRUE(contains(counted, "1 - 1,000,000 :\t" + counts + "\n")) << counted;

  for (u64_t n : std::vector<u64_t>{1, 19, 777777, N}) {
    mpz_t x, m;
    // The expected hash is the integer of 3 and the first n digits, reduced modulo 2^61 - 1; for n
    // = 1 that is 31.
    mpz_init_set_str(x, ("3" + text.substr(2, (size_t)n)).c_str(), 10);
    mpz_init_set_ui(m, 1);
    mpz_mul_2exp(m, m, 61);
    mpz_sub_ui(m, m, 1);
    mpz_mod(x, x, m);
    char* h = mpz_get_str(nullptr, 10, x);
    const std::string hashed =
        session(dir / "pi.txt", std::to_string(n) + "\n", [](DigitReader& r) { viewer_hash_digits(r); });
    // The viewer prints the count with thousands separators, as in 777,777.
    EXPECT_TRUE(contains(hashed, to_string_commas(n) + " :\t" + h + "\n")) << hashed;
    free(h);
    mpz_clears(x, m, nullptr);
  }
}

TEST(ViewerGmp, PiThroughCompressionRecompressionAndBackIsUnchanged) {
  TempFolder dir;
  const std::string text = pi_text();
  write_bytes(dir / "pi.txt", text);
  for (const char* per_file : {"0", "1000000"}) {
    TempFolder out;
    session(dir / "pi.txt", std::string("1000000\n") + per_file + "\npi\n" + out.path + "\n",
            [](DigitReader& r) { viewer_compress(r); });
    // With 0 digits a file, the single file sits in the output folder itself; otherwise the files
    // go in a folder named after the set.
    const std::string first = std::string(per_file) == "0" ? out / "pi - 0.kqd" : out / "pi/pi - 0.kqd";
    session(first, "1\n1000000\n" + out / "back" + "\n", [](DigitReader& r) { viewer_decompress(r); });
    EXPECT_EQ(read_bytes(out / "back.txt"), text) << per_file;

    // 10,000 digits a file from digit 250,001 on, then those files back to text.
    TempFolder re;
    // With 10,000 digits a file, ids 25 through 99 cover digits 250,001 to 1,000,000, which is 75
    // files.
    session(first, "10000\n25\n99\n" + re.path + "\n",
            [](DigitReader& r) { viewer_recompress(static_cast<KQDReader&>(r)); });
    EXPECT_EQ(list(re / "pi").size(), 75u);
    session(re / "pi/pi - 99.kqd", "250001\n750000\n" + re / "part" + "\n",
            [](DigitReader& r) { viewer_decompress(r); });
    // A range that starts past digit 1 gets no leading text, so the output is the text after its
    // first 250,002 bytes.
    EXPECT_EQ(read_bytes(re / "part.txt"), text.substr(2 + 250000));
  }
}

}  // namespace
