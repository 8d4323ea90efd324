// The "Compilation Options" screen: how this program was configured when it
// was built, section by section, and the Advanced Options menu that leads to
// it. The rows are constants of the build; where the two programs differ the
// value is chosen here.
#include "app/advanced_options.h"
#include <string>
#include "app/identity.h"
#include "bench/swap/swap_multiply_check.h"
#include "bench/validation/validator.h"
#include "constants/runnable.h"
#include "multiply/c17/c17_diagnostics.h"
#include "multiply/fft/x87/x87_multiplier.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/karatsuba.h"
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/vst/vst_multiplier.h"
#include "numbers/transform_products.h"
#include "words/kernel_labels.h"
#include "platform/console/console.h"
#include "platform/system/cpu_features.h"

namespace tarnex {

using namespace kzp;

namespace {

#if defined(TARNEX_X64)
// X64 is true only in builds that define TARNEX_X64. The rows below choose their values by it in
// ordinary expressions, so both builds compile every branch.
constexpr bool X64 = true;
#else
constexpr bool X64 = false;
#endif

// The title ends in its own line break: one blank line follows it.
void header(const std::string& title) {
  // A rule of 64 '=' in 'T' and the title in 'Y', after which the colour returns to 'w' for the
  // rows that follow.
  Console::set_colour('T');
  Console::println(std::string(64, '='));
  Console::set_colour('Y');
  Console::println(title);
  Console::set_colour('w');
}

void row(upL_t width, const std::string& label, const std::string& value, char colour = 'G') {
  // Rows are green-lettered ('G') unless the caller names another colour letter.
  Console::println_padded(width, label, value, colour);
}

void enabled(upL_t width, const std::string& label, bool on) {
  // The label is followed by "Enabled" in 'G' or "Disabled" in 'R'.
  row(width, label, on ? "Enabled" : "Disabled", on ? 'G' : 'R');
}

// A value that differs between the two programs: vesk's, else corvo's in white.
void row2(upL_t width, const std::string& label, const std::string& vesk, char colour, const std::string& corvo) {
  // The colour argument is used only for vesk's value.
  if (X64)
    row(width, label, vesk, colour);
  else
    row(width, label, corvo, 'w');
}

std::string compiler_version() {
#if defined(__clang__)
  return std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__);
#elif defined(__GNUC__)
  return std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__);
#else
  return "unknown";
#endif
}

// Every state in this section is a constant written here, not read from the build's configuration.
void print_feature_controls() {
  header("Global Feature Controls\n");
  Console::println("Assertions:");
  enabled(40, "    Array Overrun Detection", true);
  enabled(40, "    Parameter Assertions", false);
  enabled(40, "    Result Assertions", true);
  enabled(40, "    Alignment Assertions", false);
  Console::newline();
  Console::println("Developer:");
  enabled(40, "    Developer Toolbox", false);
  enabled(40, "    Crash Debugging", false);
  enabled(40, "    Catch Exceptions", true);
  enabled(40, "    Allocation Heap Failure Dumps", false);
  enabled(40, "    Swap File Safety Buffer", true);
  enabled(40, "    Print All The Things!!!", false);
  enabled(40, "    Show Memory Breakdowns", false);
  enabled(40, "    Show Disk Usage", false);
  enabled(40, "    Allow Checkpoint Hashfails", false);
  enabled(40, "    Swap Mode without Permissions", false);
  enabled(40, "    Enable SRTv2 Fixup Printing", false);
  Console::newline();
  Console::println("Toggleable Features*:");
  enabled(40, "    HWBOT Data Files", false);
  enabled(40, "    Double-Double Float Indexing", false);
  enabled(40, "    Pi - Reduced Memory Mode", false);
  enabled(40, "    EulerGamma Parameter Override", false);
  enabled(40, "    Legacy x86", true);
  enabled(40, "    x64 SSE4.1 ~ Lunet", false);
  enabled(40, "    x64 SSE4.1 ~ Dravo", true);
  enabled(40, "    x64 ADX ~ Tolva", true);
  enabled(40, "    x64 AVX512-CD", false);
  enabled(40, "    x64 AVX512-DQ", false);
  enabled(40, "    x64 AVX512-IFMA", false);
  Console::newline();
  Console::println("*Includes experimental, incomplete, and deprecated features.\n");
}

void print_public_library() {
  header("Public Library\n");
  row(16, "Console IO", "POSIX");
  row(16, "Time", "POSIX");
  row(16, "File IO", "POSIX");
  Console::newline();
}

void print_private_library() {
  header("Private Library\n");
  row(16, "leading_zeros32", "GCC __builtin_clz");
  row2(16, "leading_zeros64", "GCC __builtin_clzll", 'G', "Default");
  row2(16, "trailing_zeros64", "GCC __builtin_ctzll", 'G', "Default");
  row(16, "Threads", "POSIX");
  row(16, "RaidFile", "POSIX");
  Console::newline();
  enabled(28, "Thread Pool Randomization", false);
  Console::newline();
}

void print_digit_viewer_kernels() {
  // names and sets are parallel arrays of ten entries; entry i of each describes the same kernel.
  const char* names[10] = {"    raw_to_hex", "    raw_to_dec", "    hex_to_raw", "    dec_to_raw", "    u32_to_h8",
                           "    u32_to_d8",  "    u64_to_h16", "    u64_to_d19", "    h16_to_u64", "    d19_to_u64"};
  const char* sets[10] = {"AVX2", "AVX2", "AVX2", "AVX2", "SSE4.1", "SSE4.1", "SSE4.1", "AVX2", "SSE2", "SSE4.1"};
  for (int i = 0; i < 10; i++) {
    const std::string set = sets[i];
    // On vesk the colour follows the instruction set: AVX2 gets 'P', SSE2 gets 'B' and any other
    // set gets 'T'. On corvo every row reads "Default".
    row2(20, names[i], set, set == "AVX2" ? 'P' : set == "SSE2" ? 'B' : 'T', "Default");
  }
}

void print_bbp_kernel() {
  Console::println("BBP Digit Extractor:", 'w');
  // On corvo the primary algorithm reads "f64v0_Default".
  row2(32, "    Primary Algorithm", "f64v2_AVX2", 'P', "f64v0_Default");
}

void print_external_dependencies() {
  header("External Dependencies and Bundled Apps\n");
  Console::println("Digit Viewer:");
  print_digit_viewer_kernels();
  Console::newline();
  Console::newline();
  print_bbp_kernel();
  Console::newline();
}

void print_application_options() {
  // Shows word sizes of 64 bits and 19 digits when X64, or 32 bits and 9 digits otherwise.
  header("tarnex\n");
  row(24, "Compilation Mode", "Single Module");
  row(24, "Modules Library", "Statically Linked");
  Console::newline();
  enabled(24, "InvSqrt Purturb", true);
  enabled(24, "Reciprocal Purturb", true);
  Console::newline();
  Console::println("Word Sizes");
  Console::println_count(32, "    cdi Binary Size", X64 ? 64 : 32, "bits", 'G');
  Console::println_count(32, "    cdi Decimal Size", X64 ? 19 : 9, "digits", 'G');
  Console::newline();
}

void print_objects_library() {
  header("Objects Library\n");
  enabled(24, "Verbose Status", false);
  Console::newline();
  Console::println("ExactFloat:");
  Console::println_count(24, "    Basecase clen", 20, "words", 'G');
  Console::newline();
  Console::println("BigFloat:");
  Console::println_count(24, "    Extra Precision", 2, "words", 'G');
  Console::println_count(24, "    Addition Buffer", 128, "words", 'G');
  Console::newline();
  Console::println("SwapFloat:");
  Console::println_count(24, "    Malloc Extra", 4, "words", 'G');
  Console::newline();
}

void print_Mul1_labels() {
  row(16, "Mul1 c32i", "64-bit Accumulator", 'w');
  // On corvo the c64i row falls back to emulation through c32i.
  row2(16, "Mul1 c64i", "ADX Inline Assembly", 'P', "Emulation via c32i");
}

void print_MULB_labels() {
  row2(16, "MULB_ci", "x64 Native", 'G', "Default");
  // Each entry pairs an indented label with vesk's kernel name; on corvo every one of the six rows
  // shows "32-bit Emulation".
  const char* kernels[6][2] = {
      {"    kzb_MULB_c64i_sqrB", "kzh_MULB_c64i_v0_sqrB_Default_mul64_u0"},
      {"    kzb_MULB_c64i_elmB", "kzh_MULB_c64i_v0_elmB_Default_mul64_u0"},
      {"    kzb_MULB_c64i_mulB", "kzh_MULB_c64i_v0_mulB_Default_mul64_u0"},
      {"    kzb_MULB_c64i_sqr", "kzh_MULB_c64i_v0_sqrK_Default_u0"},
      {"    kzb_MULB_c64i_elm", "kzh_MULB_c64i_v0_elmK_Default_u0"},
      {"    kzb_MULB_c64i_mul", "kzh_MULB_c64i_v0_mulK_Default_u0"},
  };
  for (auto& k : kernels) row2(28, k[0], k[1], 'G', "32-bit Emulation");
  Console::newline();
}

// One row per transform engine, as each engine names its kernel set. vesk's
// FFT is not the x87 one; corvo has no C17.
void print_transform_labels() {
#if defined(TARNEX_X64)
  // On vesk this fixed label replaces the x87 engine's own label routine, which only corvo calls.
  Console::println_labelled("FFT\t", "f64v2: x64 AVX2 ~ Vesk", 'P');
#else
  x87::FFT_print_kernel_label();
#endif
  NTT32_print_kernel_label();
  NTT64_print_kernel_label();
  HNT_print_kernel_label();
  VST_print_kernel_label();
#if defined(TARNEX_X64)
  // Only vesk prints a C17 row.
  C17_print_kernel_label();
#endif
  Console::newline();
}

// The lengths below which the Karatsuba products use the basecase, as the
// products read them.
void print_MULv3_thresholds() {
  Console::println("MULv3:");
  // Each threshold is cast to s64_t for println_count. The c32i values are preprocessor constants
  // and the c64i values come from lower-case names.
  Console::println_count(40, "    c32i_sqr: Basecase - Karatsuba", (s64_t)KZP_C32I_SQR_THRESHOLD, "iwords", 'G');
  Console::println_count(40, "    c32i_mul: Basecase - Karatsuba", (s64_t)KZP_C32I_MUL_THRESHOLD, "iwords", 'G');
  Console::newline();
  Console::println_count(40, "    c64i_sqr: Basecase - Karatsuba", (s64_t)kzp_c64i_sqr_threshold, "iwords", 'G');
  Console::println_count(40, "    c64i_mul: Basecase - Karatsuba", (s64_t)kzp_c64i_mul_threshold, "iwords", 'G');
  Console::println("\n");
}

void print_modules_library() {
  header("Modules Library\n");
  // version_build and target_machine come from app/identity.h.
  row(16, "Build Version", version_build);
  row(16, "Target Machine", target_machine);
#if defined(__clang__)
  row(16, "Compiler", "Clang", 'T');
#else
  row(16, "Compiler", "GCC", 'T');
#endif
  row(16, "Version", compiler_version(), 'T');
  // __DATE__ is the date on which this file was compiled.
  row(16, "Compile Date", __DATE__, 'Y');
  Console::newline();
  // Only the pointer size follows X64; the index size and data alignment rows are fixed.
  Console::println_count(16, "Pointer Size:", X64 ? 64 : 32, "bits", 'G');
  Console::println_count(16, "Index Size:    \t", 64, "bits", 'G');
  Console::println_count(16, "Data Alignment:\t", 64, "bytes", 'G');
  Console::newline();
  enabled(24, "Uber-Tier Algorithms:", true);
  Console::newline();
  row(16, "Mul32", "GCC Intrinsics");
  row2(16, "Mul64", "BMI2/MULX + ADC Intrinsics", 'G', "Default");
  row(16, "Bit-Reverse", X64 ? "x64 64-bit Byte Swap" : "x86 32-bit Byte Swap");
  Console::newline();
  // The kernel labels print in this order: add, MulW, Mul1, MULB, the transform engines, and then
  // the Karatsuba thresholds.
  ADDv2_print_kernel_labels();
  print_MulW_labels();
  print_Mul1_labels();
  print_MULB_labels();
  print_transform_labels();
  print_MULv3_thresholds();
}

}  // namespace

void show_compilation_options() {
  Console::set_colour('G');
  Console::println("Like any other program, tarnex is highly configurable at compile-time.");
  Console::println("Below is a partial list of compilation options used for this binary.\n");
  Console::set_colour('w');
  // Waits for the user after the introduction, before the long listing starts.
  Console::pause(' ');
  Console::newline();
  // Sections print in a fixed order from feature controls down to the modules library.
  print_feature_controls();
  print_public_library();
  print_private_library();
  print_external_dependencies();
  print_application_options();
  print_objects_library();
  print_modules_library();
}

ActionMenu advanced_options_menu() {
  ActionMenu menu;
  menu.title = "Advanced Options";
  // Items are listed in the same order as the menu's declaration in the header. The fourth field
  // of each item is null, and only Test Swap Multiply uses 'Y'.
  menu.items = {
      {"Benchmark Validator", 'T', [] { validate_benchmark(); }, nullptr},
      {"Log(n) Formula Generator", 'T', print_log_formula, nullptr},
      {"Hardware Features", 'T', Environment::show_processor_features, nullptr},
      {"Compilation Options", 'T', show_compilation_options, nullptr},
      {"Test Swap Multiply", 'Y', test_swap_multiply, nullptr},
  };
  return menu;
}

}  // namespace tarnex
