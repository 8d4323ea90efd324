// Processor identification through CPUID and XGETBV, the start-up feature
// check and the "Hardware Features" screen.
#include "platform/system/cpu_features.h"
#include <cpuid.h>
#include <cstring>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/system/os_info.h"

namespace kzp {
namespace Environment {

namespace {

// Answers identification queries from the processor running this code; the detection functions
// take any CpuidSource, so they can be given another source in place of this one.
class HardwareCpuid final : public CpuidSource {
 public:
  CpuidRegs query(u32_t leaf, u32_t subleaf) const override {
    CpuidRegs r;
    // __cpuid_count keeps EBX intact where it is the PIC register (-m32).
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }
  // Reading XCR0 faults unless the OS has enabled XSAVE, which is why os_supports_avx checks CPUID
  // before it calls this.
  u64_t read_xcr(u32_t index) const override { return xgetbv(index); }
};

// Returns bit n of word, for n from 0 to 31; for example, bit(0x10, 4) is true and bit(0x10, 3) is
// false.
bool bit(u32_t word, int n) { return (word >> n) & 1; }

}  // namespace

// One shared instance, built on the first call and then returned to every caller; the default
// arguments in the header use it.
const CpuidSource& hardware_cpuid() {
  static const HardwareCpuid source;
  return source;
}

// Fills regs in the order EAX, EBX, ECX, EDX and also returns EAX. For leaf 0, that is the highest
// standard leaf.
u32_t cpuid(u32_t regs[4], u32_t leaf, u32_t subleaf) {
  CpuidRegs r = hardware_cpuid().query(leaf, subleaf);
  regs[0] = r.eax;
  regs[1] = r.ebx;
  regs[2] = r.ecx;
  regs[3] = r.edx;
  return r.eax;
}
u32_t cpuid(u32_t regs[4], u32_t leaf) { return cpuid(regs, leaf, 0); }

// Joins EDX:EAX into one 64-bit value; for example, hi = 0x1 and lo = 0x7 give 0x100000007.
u64_t xgetbv(u32_t index) {
  // Encoded as bytes so that no -mxsave is needed in either build.
  u32_t lo, hi;
  __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(index));
  return ((u64_t)hi << 32) | lo;
}

// The early return keeps read_xcr from being called when bit 27 is clear. Only then is XCR0 tested
// with mask 0x6, which needs bits 1 and 2 both set.
bool os_supports_avx(const CpuidSource& source) {
  CpuidRegs r = source.query(1, 0);
  // XGETBV faults unless the OS has enabled XSAVE (OSXSAVE, bit 27).
  if (!bit(r.ecx, 27) || !bit(r.ecx, 28)) return false;
  return (source.read_xcr(0) & 0x6) == 0x6;
}

bool os_supports_avx512(const CpuidSource& source) {
  if (!os_supports_avx(source)) return false;
  // 0xE6 adds bits 5, 6 and 7 to the two bits that os_supports_avx checks. XCR0 = 0x7 gives 0x7 &
  // 0xE6 = 0x6, so the result is false; 0xE7 passes.
  return (source.read_xcr(0) & 0xE6) == 0xE6;
}

// Leaf 0 gives its text in the order EBX, EDX, ECX. The string is built with an explicit length of
// 12, so no terminator is needed. detect_processor compares the result with "GenuineIntel" and
// "AuthenticAMD".
std::string cpu_vendor_string(const CpuidSource& source) {
  CpuidRegs r = source.query(0, 0);
  char text[12];
  std::memcpy(text + 0, &r.ebx, 4);
  std::memcpy(text + 4, &r.edx, 4);
  std::memcpy(text + 8, &r.ecx, 4);
  return std::string(text, 12);
}

void squeeze_spaces(char buffer[48]) {
  upL_t length = 0;
  while (length < 48 && buffer[length] != 0) length++;
  upL_t out = 0;
  bool previous_blank = true;  // drops the leading blanks
  for (upL_t i = 0; i < length; i++) {
    char c = buffer[i];
    if (c == ' ') {
      if (previous_blank) continue;
      previous_blank = true;
    } else {
      previous_blank = false;
    }
    // out never gets ahead of i, so writing in place never overwrites a byte that is still unread.
    // Example: "  A  B" becomes "A B".
    buffer[out++] = c;
  }
  // Clears the freed tail, so the text ends at the first 0 and nothing left over follows it.
  for (upL_t i = out; i < 48; i++) buffer[i] = 0;
}

std::string cpu_brand_string(const CpuidSource& source) {
  // A processor without the brand leaves would answer them with unrelated
  // data: report no name rather than garbage.
  if (source.query(0x80000000u, 0).eax < 0x80000004u) return "";
  // 48 bytes from three leaves plus one terminator. squeeze_spaces touches only the first 48
  // bytes, so the 49th stays 0 even when all 48 are text.
  char text[49] = {};
  // Leaves 0x80000002 to 0x80000004 each give 16 bytes in EAX, EBX, ECX, EDX order; i = 1 writes
  // at offsets 16 to 31.
  for (u32_t i = 0; i < 3; i++) {
    CpuidRegs r = source.query(0x80000002u + i, 0);
    std::memcpy(text + 16 * i + 0, &r.eax, 4);
    std::memcpy(text + 16 * i + 4, &r.ebx, 4);
    std::memcpy(text + 16 * i + 8, &r.ecx, 4);
    std::memcpy(text + 16 * i + 12, &r.edx, 4);
  }
  squeeze_spaces(text);
  return std::string(text);
}

// Only assigns flags and never clears the vendor flags; a flag whose leaf lies above the reported
// maximum keeps its earlier value, which is 0 in a new record.
void detect_processor(ProcessorFeatures& f, const CpuidSource& source) {
#if defined(TARNEX_X64)
  // A 64-bit build only runs on a 64-bit OS, so no query is needed.
  f.OS_x64 = 1;
#else
  f.OS_x64 = is_64bit_os();
#endif
  f.OS_AVX = os_supports_avx(source);
  f.OS_AVX512 = os_supports_avx512(source);

  CpuidRegs r = source.query(0, 0);
  s32_t highest = (s32_t)r.eax;
  std::string vendor = cpu_vendor_string(source);
  if (vendor == "GenuineIntel") {
    f.Intel = 1;
  } else if (vendor == "AuthenticAMD") {
    f.AMD = 1;
  }
  // Highest extended leaf; it guards the query of leaf 0x80000001 below.
  u32_t highest_ext = source.query(0x80000000u, 0).eax;

  if (highest >= 1) {
    r = source.query(1, 0);
    f.MMX = bit(r.edx, 23);
    f.SSE = bit(r.edx, 25);
    f.SSE2 = bit(r.edx, 26);
    f.SSE3 = bit(r.ecx, 0);
    f.SSSE3 = bit(r.ecx, 9);
    f.SSE41 = bit(r.ecx, 19);
    f.SSE42 = bit(r.ecx, 20);
    f.AES = bit(r.ecx, 25);
    f.AVX = bit(r.ecx, 28);
    f.FMA3 = bit(r.ecx, 12);
    f.RDRAND = bit(r.ecx, 30);
  }
  if (highest >= 7) {
    r = source.query(7, 0);
    f.BMI1 = bit(r.ebx, 3);
    f.BMI2 = bit(r.ebx, 8);
    f.ADX = bit(r.ebx, 19);
    f.MPX = bit(r.ebx, 14);
    f.SHA = bit(r.ebx, 29);
    f.AVX2 = bit(r.ebx, 5);
    f.RDSEED = bit(r.ebx, 18);
    f.PREFETCHWT1 = bit(r.ecx, 0);
    f.AVX512_F = bit(r.ebx, 16);
    f.AVX512_PF = bit(r.ebx, 26);
    f.AVX512_ER = bit(r.ebx, 27);
    f.AVX512_CD = bit(r.ebx, 28);
    f.AVX512_VL = bit(r.ebx, 31);
    f.AVX512_BW = bit(r.ebx, 30);
    f.AVX512_DQ = bit(r.ebx, 17);
    f.AVX512_IFMA = bit(r.ebx, 21);
    f.AVX512_VBMI = bit(r.ecx, 1);
  }
  if (highest_ext >= 0x80000001u) {
    r = source.query(0x80000001u, 0);
    f.x64 = bit(r.edx, 29);
    f.ABM = bit(r.ecx, 5);
    f.SSE4a = bit(r.ecx, 6);
    f.PREFETCHW = bit(r.ecx, 8);
    f.XOP = bit(r.ecx, 11);
    f.FMA4 = bit(r.ecx, 16);
  }
}

// Processor tiers.
bool tier_x86_default(const ProcessorFeatures&, bool) { return true; }
// Ignores os, since this tier uses no OS flag.
bool tier_x86_SSE3(const ProcessorFeatures& f, bool) { return f.SSE && f.SSE2 && f.SSE3; }
// With os = false only the hardware counts. For example, an x64 processor under a 32-bit OS passes
// tier_x64_SSE3(f, false) but fails tier_x64_SSE3(f, true).
bool tier_x64_SSE3(const ProcessorFeatures& f, bool os) {
  return f.SSE && f.SSE2 && f.SSE3 && f.x64 && (!os || f.OS_x64);
}
bool tier_x64_SSE41(const ProcessorFeatures& f, bool os) { return tier_x64_SSE3(f, os) && f.SSSE3 && f.SSE41; }
bool tier_x64_AVX(const ProcessorFeatures& f, bool os) {
  return tier_x64_SSE41(f, os) && f.SSE42 && f.AVX && (!os || f.OS_AVX);
}
// A branch off the AVX tier; the AVX2 chain below does not include XOP or FMA4.
bool tier_x64_XOP(const ProcessorFeatures& f, bool os) { return tier_x64_AVX(f, os) && f.ABM && f.XOP && f.FMA4; }
bool tier_x64_AVX2(const ProcessorFeatures& f, bool os) {
  return tier_x64_AVX(f, os) && f.ABM && f.BMI1 && f.BMI2 && f.FMA3 && f.AVX2;
}
// The tier that the x64 build's start-up check requires; the printed list of required features is
// the sum of this chain.
bool tier_x64_ADX(const ProcessorFeatures& f, bool os) { return tier_x64_AVX2(f, os) && f.ADX; }
bool tier_x64_AVX512(const ProcessorFeatures& f, bool os) {
  return tier_x64_ADX(f, os) && f.AVX512_F && f.AVX512_CD && (!os || f.OS_AVX512);
}
bool tier_x64_AVX512_BW(const ProcessorFeatures& f, bool os) {
  return tier_x64_AVX512(f, os) && f.AVX512_VL && f.AVX512_BW && f.AVX512_DQ;
}
bool tier_x64_AVX512_VBMI(const ProcessorFeatures& f, bool os) {
  return tier_x64_AVX512_BW(f, os) && f.AVX512_IFMA && f.AVX512_VBMI;
}

// Prints what the build needs, then detects. A passing x64 check returns quietly; a failing one
// warns, waits and then carries on.
void check_processor_features(const CpuidSource& source) {
  Console::println("\nChecking processor/OS features...\n", ' ');
  Console::println("Required Features:", ' ');
#if defined(TARNEX_X64)
  Console::println(
      "    x64, ABM, BMI1, BMI2, ADX,\n"
      "    SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2,\n"
      "    AVX, FMA3, AVX2",
      'T');
  Console::newline();

  ProcessorFeatures features;
  detect_processor(features, source);
  if (tier_x64_ADX(features, true)) {
    Console::println("\n", 'w');
    return;
  }
  print_error("Warning:", true);
  Console::newline();
  Console::println("This computer does not have all the processor or operating system", ' ');
  Console::println("features that are necessary to run this binary.\n", ' ');
  Console::println("Proceeding may cause the program to crash.\n", ' ');
  // Waits for the user before the program goes on, so the warning is not scrolled away.
  Console::pause('w');
  Console::println("\n", ' ');
  Console::println("\n", 'w');
#else
  // The 32-bit build needs nothing beyond the base instruction set; the
  // detection still runs for its operating-system notice.
  Console::println("    none", 'T');
  Console::newline();
  ProcessorFeatures features;
  // The result is not read; the call is made so that is_64bit_os can print its notice when the OS
  // cannot be detected.
  detect_processor(features, source);
  Console::println("\n", 'w');
#endif
}

// The empty println ends the line, so each row takes exactly one line.
void print_yes_no(bool flag) {
  if (flag) {
    Console::print("Yes", 'G');
  } else {
    Console::print("No", 'R');
  }
  Console::println("", 'w');
}

void print_processor_features(const ProcessorFeatures& f) {
  struct Row {
    const char* label;
    u8_t flag;
  };
  // Prints a heading, then one labelled Yes or No per row with any non-zero flag counting as Yes,
  // then a blank line after the section.
  auto section = [](const char* heading, std::initializer_list<Row> rows) {
    Console::println(heading, ' ');
    for (const Row& row : rows) {
      Console::print(row.label, ' ');
      print_yes_no(row.flag != 0);
    }
    Console::newline();
  };
  section("CPU Vendor:", {{"    AMD         = ", f.AMD}, {"    Intel       = ", f.Intel}});
  section("OS Features:",
          {{"  * 64-bit      = ", f.OS_x64}, {"  * OS AVX      = ", f.OS_AVX}, {"  * OS AVX512   = ", f.OS_AVX512}});
  section("Hardware Features:", {{"    MMX         = ", f.MMX},
                                 {"  * x64         = ", f.x64},
                                 {"  * ABM         = ", f.ABM},
                                 {"    RDRAND      = ", f.RDRAND},
                                 {"    RDSEED      = ", f.RDSEED},
                                 {"    BMI1        = ", f.BMI1},
                                 {"  * BMI2        = ", f.BMI2},
                                 {"  * ADX         = ", f.ADX},
                                 {"    MPX         = ", f.MPX},
                                 {"    PREFETCHW   = ", f.PREFETCHW},
                                 {"    PREFETCHWT1 = ", f.PREFETCHWT1}});
  section("SIMD: 128-bit", {{"  * SSE         = ", f.SSE},
                            {"  * SSE2        = ", f.SSE2},
                            {"  * SSE3        = ", f.SSE3},
                            {"  * SSSE3       = ", f.SSSE3},
                            {"    SSE4a       = ", f.SSE4a},
                            {"  * SSE4.1      = ", f.SSE41},
                            {"  * SSE4.2      = ", f.SSE42},
                            {"    AES-NI      = ", f.AES},
                            {"    SHA         = ", f.SHA}});
  section("SIMD: 256-bit", {{"  * AVX         = ", f.AVX},
                            {"  * XOP         = ", f.XOP},
                            {"  * FMA3        = ", f.FMA3},
                            {"  * FMA4        = ", f.FMA4},
                            {"  * AVX2        = ", f.AVX2}});
  section("SIMD: 512-bit", {{"  * AVX512-F    = ", f.AVX512_F},
                            {"    AVX512-CD   = ", f.AVX512_CD},
                            {"    AVX512-PF   = ", f.AVX512_PF},
                            {"    AVX512-ER   = ", f.AVX512_ER},
                            {"  * AVX512-VL   = ", f.AVX512_VL},
                            {"  * AVX512-BW   = ", f.AVX512_BW},
                            {"  * AVX512-DQ   = ", f.AVX512_DQ},
                            {"  * AVX512-IFMA = ", f.AVX512_IFMA},
                            {"  * AVX512-VBMI = ", f.AVX512_VBMI}});
}

void show_processor_features() {
  ProcessorFeatures features;
  // Uses the default argument, so this screen always reports the processor it runs on.
  detect_processor(features);
  print_processor_features(features);
}

}  // namespace Environment
}  // namespace kzp
