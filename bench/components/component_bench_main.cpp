// component_bench <member>: one member of the component multiplication
// benchmarks, its prompts answered on standard input.
//   fft    the floating-point FFT over its size table (vesk)
//   n32    the 32-bit NTT over its (f, m) pairs
//   n64    the 64-bit NTT over its (f, m) pairs
//   hnt    the hybrid NTT over its length rows
//   vst    the 48-bit-prime NTT in doubles over its (f, m) pairs
//   c17    the 48-bit-prime NTT over its (f, m) pairs (vesk)
//   mul1   the basecase product of 2 to 100 words, 32-bit and 64-bit words
#include <cstring>
#include "bench/components/component_bench.h"
#include "platform/console/console.h"
#include "platform/errors.h"

int main(int argc, char** argv) {
  using namespace tarnex;
  kzp::init_arguments_utf8(argc, argv);
  const char* member = argc == 2 ? argv[1] : "";
  if (std::strcmp(member, "n64") == 0) {
    prompt_n64_benchmark();
  } else if (std::strcmp(member, "n32") == 0) {
    prompt_n32_benchmark();
  } else if (std::strcmp(member, "hnt") == 0) {
    prompt_hnt_benchmark();
  } else if (std::strcmp(member, "vst") == 0) {
    prompt_vst_benchmark();
#if defined(TARNEX_X64)
  } else if (std::strcmp(member, "fft") == 0) {
    prompt_fft_benchmark();
  } else if (std::strcmp(member, "c17") == 0) {
    prompt_c17_benchmark();
#endif
  } else if (std::strcmp(member, "mul1") == 0) {
    bench_mul1_all();
  } else {
#if defined(TARNEX_X64)
    kzp::Console::println("Usage: component_bench fft|n32|n64|hnt|vst|c17|mul1");
#else
    kzp::Console::println("Usage: component_bench n32|n64|hnt|vst|mul1");
#endif
    return 2;
  }
  return 0;
}
