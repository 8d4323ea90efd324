/*
 * Checks processor-feature detection two ways: against the running machine, through the compiler
 * runtime's CPUID decoding and the kernel's /proc/cpuinfo, and against FakeCpuid, a table-driven
 * CpuidSource that each test copies from full_processor and then edits. run_check and run_screen
 * capture what check_processor_features and print_processor_features write to stdout so the text
 * can be matched exactly. The tier functions are checked by switching on ProcessorFeatures flags
 * one group at a time. Expectations under TARNEX_X64 are for the 64-bit program's required
 * features; the 32-bit program requires none.
 */
#include "platform/system/cpu_features.h"
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include "platform/system/os_info.h"

using namespace kzp;
using namespace kzp::Environment;

namespace {

// A recorded processor: answers CPUID from a table, unknown leaves with zeros.
class FakeCpuid : public CpuidSource {
 public:
  // Registers keyed by leaf number only; query ignores the subleaf, so every subleaf of a leaf
  // answers alike.
  std::map<u32_t, CpuidRegs> leaves;
  u64_t xcr0 = 0;
  // Mutable because read_xcr is const; it records the fault instead of failing at once, and
  // OperatingSystemState asserts it stayed false after each detection.
  mutable bool xcr_read_without_osxsave = false;

  CpuidRegs query(u32_t leaf, u32_t) const override {
    auto it = leaves.find(leaf);
    return it == leaves.end() ? CpuidRegs() : it->second;
  }
  u64_t read_xcr(u32_t) const override {
    // Bit 27 of leaf 1 ECX is the bit the OperatingSystemState cases clear for "no OSXSAVE";
    // reading XCR0 while it is clear is flagged here.
    if (!((query(1, 0).ecx >> 27) & 1)) xcr_read_without_osxsave = true;
    return xcr0;
  }
  // Reads exactly 12 bytes of vendor, so the text needs at least 12 characters; they go into EBX,
  // EDX, ECX in that order, without the terminator. Indexing the map creates leaf 0 if it is
  // absent.
  void set_vendor(const char* vendor) {
    std::memcpy(&leaves[0].ebx, vendor + 0, 4);
    std::memcpy(&leaves[0].edx, vendor + 4, 4);
    std::memcpy(&leaves[0].ecx, vendor + 8, 4);
  }
};

// Single-bit mask; n must be 0 to 31, or the shift is undefined.
constexpr u32_t B(int n) { return 1u << n; }

// A processor with everything the 64-bit build needs, on an OS that saves
// the AVX state.
FakeCpuid full_processor() {
  FakeCpuid cpu;
  // Highest basic leaf: VendorsAndMissingLeaves lowers it to 6 to hide leaf 7, and the warning
  // test lowers it to 1.
  cpu.leaves[0].eax = 7;
  cpu.set_vendor("GenuineIntel");
  cpu.leaves[1].edx = B(23) | B(25) | B(26);
  cpu.leaves[1].ecx = B(0) | B(9) | B(12) | B(19) | B(20) | B(25) | B(27) | B(28) | B(30);
  cpu.leaves[7].ebx = B(3) | B(5) | B(8) | B(18) | B(19);
  // Highest extended leaf: BrandTextFromLeaves raises it to 0x80000004 to expose the brand text,
  // and VendorsAndMissingLeaves lowers it to 0x80000000 to hide leaf 0x80000001.
  cpu.leaves[0x80000000u].eax = 0x80000001u;
  cpu.leaves[0x80000001u].edx = B(29);
  cpu.leaves[0x80000001u].ecx = B(5) | B(8);
  // By the OperatingSystemState table, this XCR0 value gives OS_AVX but not OS_AVX512; the warning
  // test expects no warning from this processor, so it covers the 64-bit program's whole required
  // set.
  cpu.xcr0 = 0x7;
  return cpu;
}

// CaptureStdout and GetCapturedStdout must be paired; the returned text is everything the check
// printed, including any warning.
std::string run_check(const CpuidSource& source) {
  testing::internal::CaptureStdout();
  check_processor_features(source);
  return testing::internal::GetCapturedStdout();
}

std::string run_screen(const ProcessorFeatures& f) {
  testing::internal::CaptureStdout();
  print_processor_features(f);
  return testing::internal::GetCapturedStdout();
}

// Only the first "flags" line is read (the loop breaks after it); on a multi-processor machine
// that is the first processor's list. A missing file or no flags line gives an empty set, which
// the caller skips on.
std::set<std::string> cpuinfo_flags() {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  std::set<std::string> flags;
  while (std::getline(file, line)) {
    if (line.compare(0, 5, "flags") == 0) {
      // If the line had no colon, find returns npos and npos + 1 wraps to 0, so the whole line
      // would be split.
      std::istringstream words(line.substr(line.find(':') + 1));
      std::string w;
      while (words >> w) flags.insert(w);
      break;
    }
  }
  return flags;
}

// The key is matched as a prefix of the line, so the first line starting with it wins; leading
// spaces of the value are dropped, trailing ones kept, and an absent key gives an empty string.
std::string cpuinfo_field(const std::string& key) {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, key.size(), key) == 0) {
      std::string value = line.substr(line.find(':') + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      return value;
    }
  }
  return "";
}

}  // namespace

// The detection against the compiler runtime's own CPUID decoding, which also
// gates the AVX families on the OS-saved register state. Runs in both builds,
// under emulation too (both then see the emulated processor).
TEST(CpuFeatures, HardwareMatchesCompilerRuntime) {
  ProcessorFeatures f;
  detect_processor(f);
  // Initialises the runtime's CPU data before the __builtin_cpu_supports and __builtin_cpu_is
  // queries below.
  __builtin_cpu_init();
  struct Case {
    const char* name;
    int runtime;
    int ours;
  };
  const bool avx = f.OS_AVX, avx512 = f.OS_AVX512;
  const Case cases[] = {
      {"mmx", __builtin_cpu_supports("mmx"), f.MMX},
      {"sse", __builtin_cpu_supports("sse"), f.SSE},
      {"sse2", __builtin_cpu_supports("sse2"), f.SSE2},
      {"sse3", __builtin_cpu_supports("sse3"), f.SSE3},
      {"ssse3", __builtin_cpu_supports("ssse3"), f.SSSE3},
      {"sse4.1", __builtin_cpu_supports("sse4.1"), f.SSE41},
      {"sse4.2", __builtin_cpu_supports("sse4.2"), f.SSE42},
      {"sse4a", __builtin_cpu_supports("sse4a"), f.SSE4a},
      {"aes", __builtin_cpu_supports("aes"), f.AES},
      {"sha", __builtin_cpu_supports("sha"), f.SHA},
      {"rdrnd", __builtin_cpu_supports("rdrnd"), f.RDRAND},
      {"rdseed", __builtin_cpu_supports("rdseed"), f.RDSEED},
      {"bmi", __builtin_cpu_supports("bmi"), f.BMI1},
      {"bmi2", __builtin_cpu_supports("bmi2"), f.BMI2},
      {"adx", __builtin_cpu_supports("adx"), f.ADX},
      {"lzcnt", __builtin_cpu_supports("lzcnt"), f.ABM},
      {"prfchw", __builtin_cpu_supports("prfchw"), f.PREFETCHW},
      {"prefetchwt1", __builtin_cpu_supports("prefetchwt1"), f.PREFETCHWT1},
      {"avx", __builtin_cpu_supports("avx"), f.AVX && avx},
      {"fma", __builtin_cpu_supports("fma"), f.FMA3 && avx},
      {"avx2", __builtin_cpu_supports("avx2"), f.AVX2 && avx},
      {"xop", __builtin_cpu_supports("xop"), f.XOP && avx},
      {"fma4", __builtin_cpu_supports("fma4"), f.FMA4 && avx},
      {"avx512f", __builtin_cpu_supports("avx512f"), f.AVX512_F && avx512},
      {"avx512cd", __builtin_cpu_supports("avx512cd"), f.AVX512_CD && avx512},
      {"avx512pf", __builtin_cpu_supports("avx512pf"), f.AVX512_PF && avx512},
      {"avx512er", __builtin_cpu_supports("avx512er"), f.AVX512_ER && avx512},
      {"avx512vl", __builtin_cpu_supports("avx512vl"), f.AVX512_VL && avx512},
      {"avx512bw", __builtin_cpu_supports("avx512bw"), f.AVX512_BW && avx512},
      {"avx512dq", __builtin_cpu_supports("avx512dq"), f.AVX512_DQ && avx512},
      {"avx512ifma", __builtin_cpu_supports("avx512ifma"), f.AVX512_IFMA && avx512},
      {"avx512vbmi", __builtin_cpu_supports("avx512vbmi"), f.AVX512_VBMI && avx512},
  };
  // Compared as booleans because the builtins return any nonzero value for yes; the streamed name
  // shows which feature disagreed.
  for (const Case& c : cases) EXPECT_EQ(c.runtime != 0, c.ours != 0) << c.name;
  EXPECT_EQ(__builtin_cpu_is("amd") != 0, f.AMD != 0);
  EXPECT_EQ(__builtin_cpu_is("intel") != 0, f.Intel != 0);
}

// The kernel's view of this processor. Only in the 64-bit program: the 32-bit
// one runs under an emulator whose CPUID describes its own processor model
// while /proc/cpuinfo describes the host. Left out: "abm" and "sse4a", and
// the model name, which virtual machines' kernels may replace.
TEST(CpuFeatures, HardwareMatchesProcCpuinfo) {
  // A 4-byte pointer marks the 32-bit program.
  if (sizeof(void*) == 4) GTEST_SKIP() << "emulated processor differs from the host's /proc/cpuinfo";
  std::set<std::string> flags = cpuinfo_flags();
  if (flags.empty()) GTEST_SKIP() << "/proc/cpuinfo has no flags line";
  ProcessorFeatures f;
  detect_processor(f);
  const bool avx = f.OS_AVX, avx512 = f.OS_AVX512;
  // Kernel flag names paired with the detected values; several differ from the field names, for
  // instance "pni" for SSE3, "lm" for x64 and "3dnowprefetch" for PREFETCHW.
  const std::pair<const char*, bool> cases[] = {
      {"mmx", f.MMX},
      {"lm", f.x64},
      {"rdrand", f.RDRAND},
      {"rdseed", f.RDSEED},
      {"bmi1", f.BMI1},
      {"bmi2", f.BMI2},
      {"adx", f.ADX},
      {"3dnowprefetch", f.PREFETCHW},
      {"sse", f.SSE},
      {"sse2", f.SSE2},
      {"pni", f.SSE3},
      {"ssse3", f.SSSE3},
      {"sse4_1", f.SSE41},
      {"sse4_2", f.SSE42},
      {"aes", f.AES},
      {"sha_ni", f.SHA},
      {"avx", f.AVX && avx},
      {"fma", f.FMA3 && avx},
      {"avx2", f.AVX2 && avx},
      {"xop", f.XOP && avx},
      {"fma4", f.FMA4 && avx},
      {"avx512f", f.AVX512_F && avx512},
      {"avx512cd", f.AVX512_CD && avx512},
      {"avx512vl", f.AVX512_VL && avx512},
      {"avx512bw", f.AVX512_BW && avx512},
      {"avx512dq", f.AVX512_DQ && avx512},
      {"avx512ifma", f.AVX512_IFMA && avx512},
      {"avx512vbmi", f.AVX512_VBMI && avx512},
  };
  // The kernel lists no feature the processor lacks, but it may hide one that
  // CPUID reports (virtual machines' kernels and errata workarounds were seen to
  // drop some), so a listed flag must be detected, and the features of the
  // program's own tier must agree both ways.
  const std::set<std::string> tier = {"avx", "fma", "avx2", "bmi1", "bmi2", "adx"};
  // Tier features must match exactly; every other feature is checked only one way, listed implies
  // detected.
  for (const auto& c : cases) {
    if (tier.count(c.first)) {
      EXPECT_EQ(flags.count(c.first) != 0, c.second) << c.first;
    } else if (flags.count(c.first)) {
      EXPECT_TRUE(c.second) << c.first;
    }
  }
  // A kernel listing both xsave and avx must have enabled the AVX state that detection reads as
  // OS_AVX.
  if (flags.count("xsave") != 0 && flags.count("avx") != 0) {
    EXPECT_TRUE(f.OS_AVX);
  }

  // cpu_vendor_string with no argument reads the real processor, matched against the kernel's
  // vendor_id value.
  EXPECT_EQ(cpuinfo_field("vendor_id"), cpu_vendor_string());
}

// The 64-bit program was built for the ADX tier: it only runs here because
// the processor has it, and the start-up check must agree.
TEST(CpuFeatures, StartupCheckPassesOnThisMachine) {
  // hardware_cpuid is the real processor's CPUID source.
  std::string out = run_check(hardware_cpuid());
  EXPECT_EQ(out.find("Warning:"), std::string::npos) << out;
#if defined(TARNEX_X64)
  ProcessorFeatures f;
  detect_processor(f);
  EXPECT_TRUE(tier_x64_ADX(f));
#endif
}

// Each case starts from a buffer filled with 'x', and strcpy writes only up to its terminator, so
// the zero check afterwards shows squeeze_spaces clears every byte from the end of its result to
// byte 47. The first case shows runs collapse to one space, leading spaces go and one trailing
// space stays.
TEST(CpuFeatures, SqueezeSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"  Intel(R)  Core(TM)   i7-4770K  ", "Intel(R) Core(TM) i7-4770K "},
      {"AMD EPYC", "AMD EPYC"},
      {"     ", ""},
      {"", ""},
      {"a   b", "a b"},
  };
  for (const auto& c : cases) {
    char buffer[48];
    std::memset(buffer, 'x', sizeof(buffer));
    std::strcpy(buffer, c.first);
    squeeze_spaces(buffer);
    EXPECT_STREQ(buffer, c.second) << '"' << c.first << '"';
    for (upL_t i = std::strlen(c.second); i < 48; i++) ASSERT_EQ(buffer[i], 0) << i;
  }
  // A full 48-byte text without a terminating zero.
  char full[48];
  // All 48 bytes are text, so squeeze_spaces must stop at the buffer size; dropping the two
  // leading spaces shifts the 46 letters left and zeroes the last two bytes.
  std::memset(full, 'a', 48);
  full[0] = full[1] = ' ';
  squeeze_spaces(full);
  EXPECT_EQ(std::string(full, 46), std::string(46, 'a'));
  EXPECT_EQ(full[46], 0);
  EXPECT_EQ(full[47], 0);
}

TEST(CpuFeatures, BrandTextFromLeaves) {
  FakeCpuid cpu = full_processor();
  // 48 characters plus the terminator; each of the three brand leaves receives 16 bytes, copied
  // straight over its CpuidRegs.
  const char text[49] = "  AMD  Ryzen   9   7950X  16-Core Processor     ";
  cpu.leaves[0x80000000u].eax = 0x80000004u;
  for (u32_t i = 0; i < 3; i++) std::memcpy(&cpu.leaves[0x80000002u + i], text + 16 * i, 16);
  EXPECT_EQ(cpu_brand_string(cpu), "AMD Ryzen 9 7950X 16-Core Processor ");

  // A processor without the brand leaves has no name.
  cpu.leaves[0x80000000u].eax = 0x80000001u;
  EXPECT_EQ(cpu_brand_string(cpu), "");
}

TEST(CpuFeatures, VendorsAndMissingLeaves) {
  struct Case {
    const char* vendor;
    int amd, intel;
  };
  // A vendor that is neither of the two known ones sets neither flag, and each vendor text comes
  // back unchanged from cpu_vendor_string.
  for (const Case& c : {Case{"GenuineIntel", 0, 1}, Case{"AuthenticAMD", 1, 0}, Case{"CyrixInstead", 0, 0}}) {
    FakeCpuid cpu = full_processor();
    cpu.set_vendor(c.vendor);
    ProcessorFeatures f;
    detect_processor(f, cpu);
    EXPECT_EQ(f.AMD, c.amd) << c.vendor;
    EXPECT_EQ(f.Intel, c.intel) << c.vendor;
    EXPECT_EQ(cpu_vendor_string(cpu), c.vendor);
  }

  // Highest basic leaf below 7: no leaf-7 feature, whatever leaf 7 would say.
  FakeCpuid cpu = full_processor();
  // Leaf 7 is filled with ones but declared out of range; features from leaf 1 and the extended
  // leaves must still be found, and none from leaf 7.
  cpu.leaves[0].eax = 6;
  cpu.leaves[7].ebx = ~0u;
  cpu.leaves[7].ecx = ~0u;
  ProcessorFeatures f;
  detect_processor(f, cpu);
  EXPECT_TRUE(f.SSE42 && f.AVX && f.FMA3 && f.x64 && f.ABM);
  EXPECT_FALSE(f.AVX2 || f.BMI1 || f.BMI2 || f.ADX || f.SHA || f.AVX512_F || f.AVX512_VBMI || f.PREFETCHWT1);
  EXPECT_FALSE(tier_x64_AVX2(f));

  // No extended leaves: no x64, ABM, PREFETCHW.
  cpu = full_processor();
  // Only leaf 0x80000001 is hidden; ADX comes from leaf 7 and must survive.
  cpu.leaves[0x80000000u].eax = 0x80000000u;
  ProcessorFeatures g;
  detect_processor(g, cpu);
  EXPECT_FALSE(g.x64 || g.ABM || g.PREFETCHW);
  EXPECT_TRUE(g.ADX);
}

TEST(CpuFeatures, OperatingSystemState) {
  struct Case {
    u32_t leaf1_ecx_clear;
    u64_t xcr0;
    bool avx, avx512;
  };
  const Case cases[] = {
      {0, 0x7, true, false},       {0, 0xE7, true, true}, {0, 0x3, false, false},  // AVX state not saved
      {0, 0xE3, false, false},                                                     // no AVX512 without AVX
      {0, 0xA7, true, false},                                                      // one ZMM component missing
      {B(27), 0xE7, false, false},                                                 // no OSXSAVE: XCR0 must not be read
      {B(28), 0xE7, false, false},                                                 // no AVX
  };
  for (const Case& c : cases) {
    FakeCpuid cpu = full_processor();
    // Clearing bit 27 removes OSXSAVE, so detection must give no OS state and must not read XCR0
    // at all.
    cpu.leaves[1].ecx &= ~c.leaf1_ecx_clear;
    cpu.xcr0 = c.xcr0;
    ProcessorFeatures f;
    detect_processor(f, cpu);
    EXPECT_EQ(f.OS_AVX != 0, c.avx) << std::hex << c.xcr0;
    EXPECT_EQ(f.OS_AVX512 != 0, c.avx512) << std::hex << c.xcr0;
    EXPECT_FALSE(cpu.xcr_read_without_osxsave);
  }
}

// A default ProcessorFeatures passes only the default tier. Each higher tier needs the previous
// tier's flags plus its own, and where a tier takes a bool, true adds the matching OS flag
// (OS_x64, OS_AVX, OS_AVX512), as each false/true pair shows.
TEST(CpuFeatures, TiersBuildOnEachOther) {
  ProcessorFeatures f;
  EXPECT_TRUE(tier_x86_default(f));
  EXPECT_FALSE(tier_x86_SSE3(f));
  f.SSE = f.SSE2 = f.SSE3 = 1;
  EXPECT_TRUE(tier_x86_SSE3(f));
  f.x64 = 1;
  EXPECT_TRUE(tier_x64_SSE3(f, false));
  EXPECT_FALSE(tier_x64_SSE3(f, true));  // needs the 64-bit OS
  f.OS_x64 = f.SSSE3 = f.SSE41 = f.SSE42 = f.AVX = 1;
  EXPECT_TRUE(tier_x64_AVX(f, false));
  EXPECT_FALSE(tier_x64_AVX(f, true));
  f.OS_AVX = 1;
  f.ABM = f.BMI1 = f.BMI2 = f.FMA3 = f.AVX2 = 1;
  EXPECT_TRUE(tier_x64_AVX2(f));
  EXPECT_FALSE(tier_x64_XOP(f));
  EXPECT_FALSE(tier_x64_ADX(f));
  f.ADX = 1;
  f.AVX512_F = f.AVX512_CD = 1;
  // ADX is set here, so the AVX512 tier needs ADX; OS_AVX512 is still unset, hence the false
  // result when the OS is required.
  EXPECT_TRUE(tier_x64_AVX512(f, false));
  EXPECT_FALSE(tier_x64_AVX512(f, true));
  f.OS_AVX512 = f.AVX512_VL = f.AVX512_BW = f.AVX512_DQ = 1;
  EXPECT_TRUE(tier_x64_AVX512_BW(f));
  EXPECT_FALSE(tier_x64_AVX512_VBMI(f));
  f.AVX512_IFMA = f.AVX512_VBMI = 1;
  EXPECT_TRUE(tier_x64_AVX512_VBMI(f));
}

TEST(CpuFeatures, StartupCheckWarnsWhenAFeatureIsMissing) {
  // The warning paragraph must appear verbatim in the 64-bit program's output.
  const std::string warning =
      "This computer does not have all the processor or operating system\n"
      "features that are necessary to run this binary.\n\n"
      "Proceeding may cause the program to crash.\n";
  FakeCpuid full = full_processor();
  std::string good = run_check(full);
  EXPECT_NE(good.find("Checking processor/OS features..."), std::string::npos);
  EXPECT_EQ(good.find("Warning:"), std::string::npos);

  // Three ways to fail the 64-bit requirements: the ADX bit cleared, an XCR0 value without the AVX
  // state, and a highest basic leaf of 1 that hides leaf 7 entirely.
  FakeCpuid no_adx = full_processor();
  no_adx.leaves[7].ebx &= ~B(19);
  FakeCpuid no_os_avx = full_processor();
  no_os_avx.xcr0 = 0x3;
  FakeCpuid old = full_processor();
  old.leaves[0].eax = 1;
  for (const FakeCpuid* cpu : {&no_adx, &no_os_avx, &old}) {
    std::string out = run_check(*cpu);
#if defined(TARNEX_X64)
    // The required-feature list is printed with these exact line breaks and four-space indents.
    EXPECT_NE(
        out.find("    x64, ABM, BMI1, BMI2, ADX,\n    SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2,\n    AVX, FMA3, AVX2"),
        std::string::npos);
    EXPECT_NE(out.find("Warning:"), std::string::npos) << out;
    EXPECT_NE(out.find(warning), std::string::npos) << out;
#else
    // The 32-bit program requires nothing and never warns.
    EXPECT_NE(out.find("Required Features:\n    none\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning:"), std::string::npos) << out;
#endif
  }
}

TEST(CpuFeatures, ScreenShowsEveryFlag) {
  FakeCpuid cpu = full_processor();
  // Clearing this leaf 7 bit is what makes the screen show ADX = No below.
  cpu.leaves[7].ebx &= ~B(19);
  cpu.set_vendor("AuthenticAMD");
  ProcessorFeatures f;
  detect_processor(f, cpu);
  std::string out = run_screen(f);
  EXPECT_NE(out.find("CPU Vendor:\n    AMD         = Yes\n    Intel       = No\n\nOS Features:\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("  * ADX         = No\n"), std::string::npos);
  EXPECT_NE(out.find("  * AVX2        = Yes\n"), std::string::npos);
  EXPECT_NE(out.find("  * AVX512-VBMI = No\n\n"), std::string::npos);
  // 39 flags, 6 headings, a blank line after each section.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 39 + 6 + 6);
  // One '=' per flag line, so no heading or other text may contain one.
  EXPECT_EQ(std::count(out.begin(), out.end(), '='), 39);

  // The real screen lists what this machine has.
  ProcessorFeatures mine;
  detect_processor(mine);
  testing::internal::CaptureStdout();
  // show_processor_features detects on its own and must print the same screen as printing a fresh
  // detection.
  show_processor_features();
  std::string shown = testing::internal::GetCapturedStdout();
  EXPECT_EQ(shown, run_screen(mine));
  EXPECT_NE(shown.find(std::string("  * SSE2        = ") + (mine.SSE2 ? "Yes" : "No")), std::string::npos);
}
