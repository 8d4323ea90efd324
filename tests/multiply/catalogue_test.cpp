// The algorithm catalogue, the stress components and the option tables of the
// "bench" and "stress" modes.
#include "multiply/catalogue.h"
#include "multiply/swap_multiplier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multiply/presets.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using kzp_test::prepare_fatal_child;

namespace {

// The two RAM factories each return a fixed object per code, so repeated lookups compare equal by
// pointer. The 64-bit and 32-bit objects for the same code "BKT" are still distinct.
TEST(Catalogue, SameObjectPerCodeAndWordSize) {
  const Multiplier64* b64 = get_multiplier_ram64("BKT");
  const Multiplier32* b32 = get_multiplier_ram32("BKT");
  ASSERT_NE(b64, nullptr);
  ASSERT_NE(b32, nullptr);
  EXPECT_EQ(get_multiplier_ram64("BKT"), b64);
  EXPECT_EQ(get_multiplier_ram32("BKT"), b32);
  EXPECT_NE((const void*)b64, (const void*)b32);
  EXPECT_EQ(b64->limit, 65536u);
  EXPECT_STREQ(b64->code, "BKT");
  EXPECT_STREQ(b32->long_name, "Basecase/Karatsuba");
  // Every accepted code answers (an object, or none where the build lacks it)
  // and answers the same each time.
  for (const char* c : {"FFT", "NTT32", "NTT64", "HNT", "VST", "C17"}) {
    // Pointer equality also holds when a factory returns null, so these loops pass whether or not
    // a build includes the algorithm. They check only that each answer is stable.
    EXPECT_EQ(get_multiplier_ram64(c), get_multiplier_ram64(c)) << c;
    EXPECT_EQ(get_multiplier_ram32(c), get_multiplier_ram32(c)) << c;
  }
  // The swap factories take a shorter list. The death test below shows that "BKT" and "FFT" on
  // swap64, and "NTT32" on swap32, end the process.
  for (const char* c : {"NTT64", "HNT", "VST", "C17"}) {
    EXPECT_EQ(get_multiplier_swap64(c), get_multiplier_swap64(c)) << c;
    EXPECT_EQ(get_multiplier_swap32(c), get_multiplier_swap32(c)) << c;
  }
  // C17 over swap files is reached by its code in vesk; corvo has no C17.
#if defined(TARNEX_X64)
  ASSERT_NE(get_multiplier_swap64("C17"), nullptr);
  // Under TARNEX_X64 both swap factories return a C17 object, and the 32-bit one reports four-byte
  // words.
  ASSERT_NE(get_multiplier_swap32("C17"), nullptr);
  EXPECT_STREQ(get_multiplier_swap64("C17")->code, "C17");
  EXPECT_EQ(get_multiplier_swap32("C17")->word_bytes, 4u);
#else
  // Without TARNEX_X64, C17 on swap returns null rather than exiting, unlike the codes in the next
  // test.
  EXPECT_EQ(get_multiplier_swap64("C17"), nullptr);
  EXPECT_EQ(get_multiplier_swap32("C17"), nullptr);
#endif
}

// Each case runs inside EXPECT_EXIT, which must see exit status 1 and output matching "Invalid
// Algorithm: " followed by the code. A code that matches nothing is still expected to end the
// process.
TEST(CatalogueDeathTest, UnknownCodesAreFatal) {
  // Case and blanks matter; the short names of the classic NTTs and the
  // algorithms without a swap form are unknown codes of their factories.
  struct Case {
    const char* code;
    // Selects the lookup to call: 0 is ram64, 1 is ram32, 2 is swap64 and anything else is swap32.
    int factory;
  } cases[] = {{"bkt", 0}, {"BKT ", 0}, {"N64", 0}, {"", 1}, {"BKT", 2}, {"FFT", 2}, {"NTT32", 3}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          prepare_fatal_child();
          switch (c.factory) {
            case 0: get_multiplier_ram64(c.code); break;
            case 1: get_multiplier_ram32(c.code); break;
            case 2: get_multiplier_swap64(c.code); break;
            default: get_multiplier_swap32(c.code); break;
          }
        },
        testing::ExitedWithCode(1), std::string("Invalid Algorithm: ") + c.code)
        << "'" << c.code << "'";
  }
}

// Row i of stress_components must hold the same object that get_multiplier_ram64 returns for
// catalogue_codes[i]. This holds even where the stress table spells the classic NTTs as "N32" and
// "N64".
TEST(Catalogue, StressComponentsAndTheirQuickSets) {
  const auto& rows = stress_components();
#if defined(TARNEX_X86)
  // corvo: scalar kernels, no C17, the x87 FFT.
  const std::vector<std::string> codes = {"BKT", "FFT", "N32", "N64", "HNT", "VST"};
  // The expected sets end in a blank because the loop below appends each code followed by a space.
  const char *cpu_set = "N32 N64 HNT VST ", *memory_set = "FFT HNT ", *fft_components = "Scalar Float + Memory";
  const u64_t fft_limit = u64_t(1) << 34;
  EXPECT_STREQ(rows[5].components, "Floating-Point");
  EXPECT_STREQ(rows[3].components, "Scalar Integer");
#else
  const std::vector<std::string> codes = {"BKT", "FFT", "N32", "N64", "HNT", "VST", "C17"};
  const char *cpu_set = "N32 N64 HNT VST C17 ", *memory_set = "FFT N32 HNT VST ",
             *fft_components = "256-bit FMA3 + Memory";
  const u64_t fft_limit = 100663296;
#endif
  // This list has seven codes, but under TARNEX_X86 rows has six entries, so "C17" is never
  // indexed.
  const char* catalogue_codes[] = {"BKT", "FFT", "NTT32", "NTT64", "HNT", "VST", "C17"};
  ASSERT_EQ(rows.size(), codes.size());
  std::string cpu, memory;
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].code, codes[i]);
    // The same object the catalogue hands out.
    EXPECT_EQ(rows[i].multiplier, get_multiplier_ram64(catalogue_codes[i]));
    // The category is a bit mask, so a row can join both sets or neither. HNT is in both on either
    // build, while BKT is in neither.
    if (rows[i].category & STRESS_CPU) cpu += std::string(rows[i].code) + " ";
    if (rows[i].category & STRESS_MEMORY) memory += std::string(rows[i].code) + " ";
  }
  EXPECT_EQ(cpu, cpu_set);
  EXPECT_EQ(memory, memory_set);
  // Rows are checked by position: 1 is the FFT row and 2 is the 32-bit classic NTT row.
  EXPECT_STREQ(rows[1].components, fft_components);
  EXPECT_STREQ(rows[1].display_name, "Floating-Point FFT");
  ASSERT_NE(rows[1].multiplier, nullptr);
  EXPECT_EQ(rows[1].multiplier->limit, fft_limit);
  EXPECT_STREQ(rows[2].display_name, "Classic NTT (32-bit)");
}

TEST(Presets, ListsKeepTheirOrderAndSizes) {
  const auto& dec = decimal_size_presets();
  const auto& bin = binary_size_presets();
  ASSERT_EQ(dec.size(), 16u);
  ASSERT_EQ(bin.size(), 18u);
  EXPECT_STREQ(dec.front().name, "25m");
  EXPECT_STREQ(dec.back().name, "2.5t");
  EXPECT_EQ(dec.back().size, 2500000000000u);
  EXPECT_EQ(dec[6].size, 2500000000u);
  EXPECT_STREQ(bin.front().name, "1M");
  EXPECT_STREQ(bin.back().name, "128G");
  // Binary preset i must be 2^(20 + i). So "1M" is 2^20, and the 18th entry, "128G", is 2^37.
  for (size_t i = 0; i < bin.size(); i++) EXPECT_EQ(bin[i].size, u64_t(1) << (20 + i)) << bin[i].name;
  // Decimal sizes must strictly increase, from "25m" up to "2.5t", which is 2500000000000.
  for (size_t i = 1; i < dec.size(); i++) EXPECT_GT(dec[i].size, dec[i - 1].size);
}

TEST(Presets, OptionMaps) {
  const auto& sizes = size_preset_map();
  const auto& bench = bench_option_map();
  const auto& stress = stress_option_map();
  // 34 is 16 + 18, so every decimal and binary preset name has its own key in the size map.
  EXPECT_EQ(sizes.size(), 34u);
  EXPECT_EQ(bench.size(), 36u);
  // -M, -T, -D and a word per component, of this program or only of the other.
  EXPECT_EQ(stress.size(), 3 + stress_components().size() + stress_components_elsewhere().size());
  ASSERT_EQ(sizes.count("2.5b"), 1u);
  EXPECT_EQ(sizes.at("2.5b")->size, 2500000000u);
  ASSERT_EQ(bench.count("2.5b"), 1u);
  EXPECT_EQ(bench.at("2.5b").option, BenchOption::SizePreset);
  // The bench entry must point at the very entry the size map holds, compared by address.
  EXPECT_EQ(bench.at("2.5b").preset, sizes.at("2.5b"));
  EXPECT_EQ(bench.at("-PF").option, BenchOption::ParallelFramework);
  EXPECT_EQ(bench.at("-TD").option, BenchOption::TaskDecomposition);
  EXPECT_EQ(sizes.count("-PF"), 0u);
  EXPECT_EQ(sizes.at("128G")->size, u64_t(1) << 37);
  EXPECT_EQ(stress.at("-M").option, StressOption::Memory);
  EXPECT_EQ(stress.at("-T").option, StressOption::Threads);
  EXPECT_EQ(stress.at("-D").option, StressOption::Duration);
  for (const StressComponent& c : stress_components()) {
    ASSERT_EQ(stress.count(c.code), 1u) << c.code;
    EXPECT_EQ(stress.at(c.code).option, StressOption::Component);
    // Comparing with &c needs the map to point into the vector that stress_components returns by
    // reference. That vector must therefore be the same object on every call.
    EXPECT_EQ(stress.at(c.code).component, &c);
  }
  for (const std::string& code : stress_components_elsewhere()) {
    ASSERT_EQ(stress.count(code), 1u) << code;
    // Words that name a component only of the other build are keys with a null component.
    EXPECT_EQ(stress.at(code).component, nullptr) << code;
  }
}

}  // namespace
