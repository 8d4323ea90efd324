// What the processor offers (CPUID, XCR0), the build's start-up feature check
// and the "Hardware Features" screen.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {
namespace Environment {

// The four result words of one CPUID query.
struct CpuidRegs {
  u32_t eax = 0;
  u32_t ebx = 0;
  u32_t ecx = 0;
  u32_t edx = 0;
};

// Where the identification answers come from: the processor itself, or a
// recorded processor in the tests.
class CpuidSource {
 public:
  virtual ~CpuidSource() = default;
  virtual CpuidRegs query(u32_t leaf, u32_t subleaf) const = 0;
  // Only called after the processor reported OSXSAVE.
  virtual u64_t read_xcr(u32_t index) const = 0;
};
const CpuidSource& hardware_cpuid();

// Processor identification of this machine. Both return EAX as well.
u32_t cpuid(u32_t regs[4], u32_t leaf, u32_t subleaf);
u32_t cpuid(u32_t regs[4], u32_t leaf);
u64_t xgetbv(u32_t index);

bool os_supports_avx(const CpuidSource& source = hardware_cpuid());
bool os_supports_avx512(const CpuidSource& source = hardware_cpuid());

std::string cpu_vendor_string(const CpuidSource& source = hardware_cpuid());
std::string cpu_brand_string(const CpuidSource& source = hardware_cpuid());

// In place: drops leading blanks and reduces every run of blanks to one; the
// freed bytes at the end become 0.
void squeeze_spaces(char buffer[48]);

// One byte per flag, 0 or 1; a new record has all of them 0 until
// detect_processor fills them.
struct ProcessorFeatures {
  u8_t AMD = 0;
  u8_t Intel = 0;
  u8_t OS_x64 = 0;
  u8_t OS_AVX = 0;
  u8_t OS_AVX512 = 0;
  u8_t MMX = 0;
  u8_t x64 = 0;
  u8_t ABM = 0;
  u8_t RDRAND = 0;
  u8_t RDSEED = 0;
  u8_t BMI1 = 0;
  u8_t BMI2 = 0;
  u8_t ADX = 0;
  u8_t MPX = 0;
  u8_t PREFETCHW = 0;
  u8_t PREFETCHWT1 = 0;
  u8_t SSE = 0;
  u8_t SSE2 = 0;
  u8_t SSE3 = 0;
  u8_t SSSE3 = 0;
  u8_t SSE41 = 0;
  u8_t SSE42 = 0;
  u8_t SSE4a = 0;
  u8_t AES = 0;
  u8_t SHA = 0;
  u8_t AVX = 0;
  u8_t XOP = 0;
  u8_t FMA3 = 0;
  u8_t FMA4 = 0;
  u8_t AVX2 = 0;
  u8_t AVX512_F = 0;
  u8_t AVX512_PF = 0;
  u8_t AVX512_ER = 0;
  u8_t AVX512_CD = 0;
  u8_t AVX512_VL = 0;
  u8_t AVX512_BW = 0;
  u8_t AVX512_DQ = 0;
  u8_t AVX512_IFMA = 0;
  u8_t AVX512_VBMI = 0;

  ProcessorFeatures() = default;
};

void detect_processor(ProcessorFeatures& features, const CpuidSource& source = hardware_cpuid());

// Processor tiers: each adds to the one above. The full form (os = true) also
// needs the operating-system flags.
bool tier_x86_default(const ProcessorFeatures& f, bool os = true);
bool tier_x86_SSE3(const ProcessorFeatures& f, bool os = true);
bool tier_x64_SSE3(const ProcessorFeatures& f, bool os = true);
bool tier_x64_SSE41(const ProcessorFeatures& f, bool os = true);
bool tier_x64_AVX(const ProcessorFeatures& f, bool os = true);
bool tier_x64_XOP(const ProcessorFeatures& f, bool os = true);
bool tier_x64_AVX2(const ProcessorFeatures& f, bool os = true);
bool tier_x64_ADX(const ProcessorFeatures& f, bool os = true);
bool tier_x64_AVX512(const ProcessorFeatures& f, bool os = true);
bool tier_x64_AVX512_BW(const ProcessorFeatures& f, bool os = true);
bool tier_x64_AVX512_VBMI(const ProcessorFeatures& f, bool os = true);

// Start-up check of what this build needs; warns (and pauses), never stops.
void check_processor_features(const CpuidSource& source = hardware_cpuid());

// The "Hardware Features" screen.
void show_processor_features();
void print_processor_features(const ProcessorFeatures& features);
void print_yes_no(bool flag);

}  // namespace Environment
}  // namespace kzp
