// The rows of the build listing that the modules print for themselves: each
// names the kernels this program runs, in the colour of their kind (vector
// kernels purple or green, the portable ones white).
#include <gtest/gtest.h>
#include <string>
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/vst/vst_multiplier.h"
#include "numbers/transform_products.h"
#include "words/kernel_labels.h"
#include "tests/platform/console_capture.h"

namespace {

constexpr bool X64 = sizeof(void*) == 8;

TEST(BuildLabels, EachModuleNamesTheKernelsOfThisProgram) {
  struct Case {
    const char* module;
    void (*print)();
    const char* vesk;  // the rows with their colour attributes as <n>
    const char* corvo;
  };
  const Case cases[] = {
      {"NTT32", kzp::NTT32_print_kernel_label, "<7>NTT32\t: <13>i32v3: x64 AVX2 ~ Vesk<7>\n",
       "<7>NTT32\t: <7>i32v0: Default ~ Corvo<7>\n"},
      {"NTT64", kzp::NTT64_print_kernel_label, "<7>NTT64\t: <13>i64v2: x64 AVX2 ~ Vesk<7>\n",
       "<7>NTT64\t: <7>i64v0: Default ~ Corvo<7>\n"},
      {"HNT", kzp::HNT_print_kernel_label, "<7>HNT\t: <13>w256: x64 AVX2 ~ Vesk<7>\n",
       "<7>HNT\t: <7>w64: Default ~ Corvo<7>\n"},
      {"VST", kzp::VST_print_kernel_label, "<7>VST\t: <13>f64v2: x64 AVX2 ~ Tolva<7>\n",
       "<7>VST\t: <7>f64v0: Default ~ Corvo<7>\n"},
  };
  for (const Case& c : cases) {
    kzp_test::ScopedCapture capture;
    c.print();
    EXPECT_EQ(capture.sink.log, X64 ? c.vesk : c.corvo) << c.module;
  }
}

// Padded rows: the label in white, the value in its colour; the ADDv2 pair
// ends in a blank line.
TEST(BuildLabels, WordKernelRows) {
  kzp_test::ScopedCapture capture;
  kzp::ADDv2_print_kernel_labels();
  kzp::print_MulW_labels();
  EXPECT_EQ(capture.sink.text,
            std::string("ADDv2_c32i      C++ 64-bit Integer\n") +
                (X64 ? "ADDv2_c64i      ADC Intrinsics\n" : "ADDv2_c64i      Emulation via c32i\n") +
                "\nMulW c32i       Default\n" +
                (X64 ? "MulW c64i       BMI2/MULX + ADC Intrinsics\n" : "MulW c64i       Default\n"));
  const char* const white_in_both[] = {"<7>C++ 64-bit Integer", "<7>Default"};
  for (const char* value : white_in_both) EXPECT_NE(capture.sink.log.find(value), std::string::npos) << value;
  if (X64) {
    EXPECT_NE(capture.sink.log.find("<10>ADC Intrinsics"), std::string::npos);
    EXPECT_NE(capture.sink.log.find("<10>BMI2/MULX + ADC Intrinsics"), std::string::npos);
  } else {
    EXPECT_NE(capture.sink.log.find("<7>Emulation via c32i"), std::string::npos);
    EXPECT_EQ(capture.sink.log.find("BMI2"), std::string::npos);
  }
}

}  // namespace
