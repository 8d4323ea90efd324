// Every constant of the catalogue written by the custom mode against MPFR.
#include <gtest/gtest.h>
#include <cstdio>
#include "bench/developer/mpfr_constants.h"
#include "tests/app/constant_cases.h"
#include "tests/app/constant_runs.h"

using namespace apptest;
using tarnex_reference::mpfr_fraction_digits;

// The fingerprints of the table are MPFR's.
TEST(ConstantRunsGmp, FingerprintsAreMpfrDigits) {
  for (const auto& c : constant_cases) {
    const unsigned long long d = fingerprint(mpfr_fraction_digits(c.reference, DEC_10K, 10));
    const unsigned long long h = fingerprint(mpfr_fraction_digits(c.reference, HEX_10K, 16));
    EXPECT_EQ(d, c.dec10k) << c.word;
    EXPECT_EQ(h, c.hex10k) << c.word;
    if (d != c.dec10k || h != c.hex10k) std::printf("    {\"%s\", 0x%016llxull, 0x%016llxull},\n", c.word, d, h);
  }
}

// 100,000 decimal digits and the hexadecimal digits that go with them.
TEST(ConstantRunsGmp, EveryConstantAt100kDigits) {
  for (const auto& c : constant_cases) {
    ProgramRun run({"pause:-1", "custom", c.word, "-dec:100000"});
    ASSERT_EQ(run.exit_code, 0) << c.word << "\n" << run.output;
    const std::string dec = run.fraction(false), hex = run.fraction(true);
    ASSERT_EQ(dec.size(), 100000u) << c.word;
    ASSERT_EQ(hex.size(), 83049u) << c.word;
    EXPECT_EQ(dec, mpfr_fraction_digits(c.reference, dec.size(), 10)) << c.word;
    EXPECT_EQ(hex, mpfr_fraction_digits(c.reference, hex.size(), 16)) << c.word;
    EXPECT_NE(run.file_with(" - 20"), "") << c.word;  // the validation file
  }
}

// The documented command: a million digits of Pi into a folder of one's own.
TEST(ConstantRunsGmp, PiMillionIntoAFolder) {
  storage_test::TempFolder out;
  ProgramRun run({"pause:-1", "custom", "pi", "-dec:1m", "-hex:0", "-o", out.path});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string text = storage_test::read_bytes(out / "Pi - Dec - Chudnovsky.txt");
  ASSERT_EQ(text.size(), 1000002u);
  EXPECT_EQ(text.substr(0, 2), "3.");
  EXPECT_EQ(text.substr(2), mpfr_fraction_digits("pi-0", 1000000, 10));
  EXPECT_EQ(run.file_with(" - Hex - "), "");
}

// e's formula leaves its value above the memory it freed; the output still
// finds its memory in one piece (2,000,000 digits failed that way).
TEST(ConstantRunsGmp, OutputAfterAValueLeftHighInTheArena) {
  ProgramRun run({"pause:-1", "custom", "e", "-dec:2m", "-hex:0"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.fraction(false), mpfr_fraction_digits("e-0", 2000000, 10));
}
