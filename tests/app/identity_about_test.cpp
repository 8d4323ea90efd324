/*
 * Checks the fixed identity texts of this build and the about screen. The version and machine
 * strings are picked at compile time by TARNEX_X64, and the mode names and checksum keys are
 * compared as they stand. The about screen is then printed twice under console capture, first with
 * colours and then with colours switched off. The two runs must give the same text, and that text
 * is checked against its opening block, two disclaimer probes and its closing line.
 */
#include <gtest/gtest.h>
#include <string>
#include "app/about.h"
#include "app/identity.h"
#include "platform/console/console.h"
#include "tests/platform/console_capture.h"

TEST(Identity, TextsOfThisBuild) {
  EXPECT_EQ(tarnex::version_build, "1.0.0.1000");
  EXPECT_EQ(tarnex::version_text, "1.0.0 Build 1000");
#if defined(TARNEX_X64)
  EXPECT_EQ(tarnex::target_machine, "Linux - x64 ADX ~ Tolva");
  EXPECT_EQ(tarnex::full_version_text, "1.0.0 Build 1000 (Linux - x64 ADX ~ Tolva)");
  EXPECT_EQ(tarnex::full_version_build, "1.0.0.1000 (Linux - x64 ADX ~ Tolva)");
#else
  EXPECT_EQ(tarnex::target_machine, "Linux - x86");
  EXPECT_EQ(tarnex::full_version_text, "1.0.0 Build 1000 (Linux - x86)");
  EXPECT_EQ(tarnex::full_version_build, "1.0.0.1000 (Linux - x86)");
#endif
  EXPECT_EQ(tarnex::mode_name_ram, "Ram Only");
  EXPECT_EQ(tarnex::mode_name_swap, "Swap Mode");
  // The wide key is compared with a u"" literal, so it is a char16_t string, while the two
  // numbered keys are narrow.
  EXPECT_EQ(tarnex::checksum_key_w, u"Checksum:   ");
  EXPECT_EQ(tarnex::checksum0_key, "Checksum0: ");
  EXPECT_EQ(tarnex::checksum1_key, "Checksum1: ");
}

TEST(About, ScreenShowsNameVersionDescriptionAndDisclaimer) {
  std::string out;
  {
    kzp_test::ScopedCapture capture;
    tarnex::print_about();
    out = capture.sink.text;
    // Whatever colour came before, the screen ends in white (attribute 7).
    const std::string& log = capture.sink.log;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.substr(log.size() - 3), "<7>");
  }
  {
    kzp_test::ScopedCapture capture;
    // With colours off, the second capture must record no attribute calls at all, yet its text
    // must match the first run's, which was saved into out before that capture ended.
    kzp::colours_enabled = false;
    tarnex::print_about();
    EXPECT_EQ(capture.sink.attribute_calls, 0);
    EXPECT_EQ(capture.sink.text, out);  // same lines without colour changes
  }

  const std::string expected_start =
      "\n\n"
      "tarnex\n"
      "\n"
      "Version: 1.0.0 Build 1000\n"
      "\n"
      "tarnex is a number crunching program that can compute\n"
      "various mathematical constants.\n"
      "\n"
      "It was originally a small program specialized for computing the\n"
      "Euler-Mascheroni Constant.\n"
      "It has since gained the ability to compute other constants.\n"
      "\n"
      "For all overclockers:\n"
      "tarnex is a multi-threaded Pi benchmark that is written by a\n"
      "computer-enthusiast just like you. Enjoy :)\n"
      "\n"
      "Disclaimer:\n"
      "\n";
  // This is a prefix check, so the disclaimer body is held only by the probes below and the final
  // line.
  EXPECT_EQ(out.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(out.find("This software is provided \"as is\", without any guarantee made to its\n"), std::string::npos);
  EXPECT_NE(out.find("program.\n\nThis software"), std::string::npos);
  const std::string last = "damage that may unintentionally be caused through its use.\n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}
