/*
 * Maps algorithm codes to multiplier objects for in-RAM products of 32-bit or 64-bit words and for
 * swap products. Each getter compares the code against its branches in turn and hands out a
 * function-local static object, built on the first request and at the same address on every later
 * one. A code listed in the catalogue arrays whose class is not compiled in returns null, and any
 * other code is fatal. The stress table is built from the 64-bit RAM getters, and a
 * namespace-scope initializer builds it during static initialization.
 */
#include "multiply/catalogue.h"
#include "multiply/bkt_multiplier.h"
#if defined(TARNEX_X64)
#include "multiply/c17/c17_multiplier.h"
#include "multiply/c17/c17_swap_multiplier.h"
#endif
#include "multiply/fft/fft_multiplier.h"
#include "multiply/fft/x87/x87_multiplier.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/hnt/hnt_swap_multiplier.h"
#include "multiply/ntt32/n32_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/ntt64/n64_swap_multiplier.h"
#include "multiply/vst/vst_multiplier.h"
#include "multiply/vst/vst_swap_multiplier.h"
#include "platform/errors.h"

namespace kzp {

namespace {

// The catalogue codes, in the order they are compared.
const char* const RAM_CODES[] = {"BKT", "FFT", "NTT32", "NTT64", "HNT", "VST", "C17"};
// Only these four codes have swap multipliers, so "BKT", "FFT" or "NTT32" passed to a swap getter
// is fatal rather than null.
const char* const SWAP_CODES[] = {"NTT64", "HNT", "VST", "C17"};

// The message carries the rejected code as given, for example "Invalid Algorithm: ABC".
[[noreturn]] void invalid_algorithm(const std::string& code) { fatal_error("Invalid Algorithm: " + code); }

// The comparison is of std::string with a C string, so it matches on contents, not on pointers.
template <size_t N>
bool known(const char* const (&codes)[N], const std::string& code) {
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}

}  // namespace

// Algorithms that this build does not contain answer null for their code; the
// registries skip them.
const Multiplier32* get_multiplier_ram32(std::string code) {
  // Static locals are initialized once even when several threads ask at the same time, and the
  // returned pointer stays valid for the whole run.
  if (code == "BKT") {
    static const BKT_Multiplier<u32_t> m;
    return &m;
  }
  if (code == "FFT") {
#if defined(TARNEX_X64)
    static const FFT_Multiplier32 m;
#else
    // corvo's FFT: the x87 transform.
    static const x87::FFT_Multiplier32 m;
#endif
    return &m;
  }
  if (code == "NTT32") {
    static const N32_Multiplier32 m;
    return &m;
  }
  if (code == "NTT64") {
    static const N64_Multiplier32 m;
    return &m;
  }
  if (code == "VST") {
    static const VST_Multiplier32 m;
    return &m;
  }
  if (code == "HNT") {
    static const HNT_Multiplier32 m;
    return &m;
  }
#if defined(TARNEX_X64)
  // Without TARNEX_X64 this branch is absent, and "C17" falls through to the known() check below,
  // which finds it in RAM_CODES and returns null.
  if (code == "C17") {
    static const C17_Multiplier32 m;
    return &m;
  }
#endif
  // Reached only by codes that no branch above took: a catalogued code from another build gives
  // null, while an unlisted code never returns.
  if (!known(RAM_CODES, code)) invalid_algorithm(code);
  return nullptr;
}

const Multiplier64* get_multiplier_ram64(std::string code) {
  if (code == "BKT") {
    static const BKT_Multiplier<u64_t> m;
    return &m;
  }
  if (code == "FFT") {
#if defined(TARNEX_X64)
    static const FFT_Multiplier64 m;
#else
    // corvo's FFT: the x87 transform.
    static const x87::FFT_Multiplier64 m;
#endif
    return &m;
  }
  if (code == "NTT32") {
    static const N32_Multiplier64 m;
    return &m;
  }
  if (code == "NTT64") {
    static const N64_Multiplier64 m;
    return &m;
  }
  if (code == "VST") {
    static const VST_Multiplier64 m;
    return &m;
  }
  if (code == "HNT") {
    static const HNT_Multiplier64 m;
    return &m;
  }
#if defined(TARNEX_X64)
  if (code == "C17") {
    static const C17_Multiplier64 m;
    return &m;
  }
#endif
  if (!known(RAM_CODES, code)) invalid_algorithm(code);
  return nullptr;
}

// The swap getters use SWAP_CODES for their check, so the RAM-only codes are rejected here even
// though they are valid RAM codes.
const SwapMultiplier* get_multiplier_swap32(std::string code) {
  if (code == "NTT64") {
    static const N64_SwapMultiplier32 m;
    return &m;
  }
  if (code == "HNT") {
    static const HNT_SwapMultiplier32 m;
    return &m;
  }
  if (code == "VST") {
    static const VST_SwapMultiplier32 m;
    return &m;
  }
#if defined(TARNEX_X64)
  if (code == "C17") {
    static const C17_SwapMultiplier32 m;
    return &m;
  }
#endif
  if (!known(SWAP_CODES, code)) invalid_algorithm(code);
  return nullptr;
}

const SwapMultiplier* get_multiplier_swap64(std::string code) {
  if (code == "NTT64") {
    static const N64_SwapMultiplier64 m;
    return &m;
  }
  if (code == "HNT") {
    static const HNT_SwapMultiplier64 m;
    return &m;
  }
  if (code == "VST") {
    static const VST_SwapMultiplier64 m;
    return &m;
  }
#if defined(TARNEX_X64)
  if (code == "C17") {
    static const C17_SwapMultiplier64 m;
    return &m;
  }
#endif
  if (!known(SWAP_CODES, code)) invalid_algorithm(code);
  return nullptr;
}

// Every row takes its multiplier from the 64-bit RAM getter. In the TARNEX_X64 build each code is
// compiled in, so no row holds null, and the other build leaves out the C17 row.
const std::vector<StressComponent>& stress_components() {
  // The 64-bit-word objects in both programs; corvo's forward to its 32-bit
  // forms. corvo's kernels are scalar and it has no C17.
#if defined(TARNEX_X64)
  static const std::vector<StressComponent> rows = {
      {"BKT", "Basecase + Karatsuba", "Scalar Integer", 0, get_multiplier_ram64("BKT")},
      {"FFT", "Floating-Point FFT", "256-bit FMA3 + Memory", STRESS_MEMORY, get_multiplier_ram64("FFT")},
      {"N32", "Classic NTT (32-bit)", "AVX2 Integer", STRESS_CPU | STRESS_MEMORY, get_multiplier_ram64("NTT32")},
      {"N64", "Classic NTT (64-bit)", "AVX2 Integer", STRESS_CPU, get_multiplier_ram64("NTT64")},
      {"HNT", "Hybrid NTT", "CPU + Cache + Memory", STRESS_CPU | STRESS_MEMORY, get_multiplier_ram64("HNT")},
      {"VST", "Vector Transform", "AVX2 Floating-Point", STRESS_CPU | STRESS_MEMORY, get_multiplier_ram64("VST")},
      {"C17", "Code 17 Experiment", "Mixed AVX2", STRESS_CPU, get_multiplier_ram64("C17")},
  };
#else
  static const std::vector<StressComponent> rows = {
      {"BKT", "Basecase + Karatsuba", "Scalar Integer", 0, get_multiplier_ram64("BKT")},
      {"FFT", "Floating-Point FFT", "Scalar Float + Memory", STRESS_MEMORY, get_multiplier_ram64("FFT")},
      {"N32", "Classic NTT (32-bit)", "Scalar Integer", STRESS_CPU, get_multiplier_ram64("NTT32")},
      {"N64", "Classic NTT (64-bit)", "Scalar Integer", STRESS_CPU, get_multiplier_ram64("NTT64")},
      {"HNT", "Hybrid NTT", "CPU + Cache + Memory", STRESS_CPU | STRESS_MEMORY, get_multiplier_ram64("HNT")},
      {"VST", "Vector Transform", "Floating-Point", STRESS_CPU, get_multiplier_ram64("VST")},
  };
#endif
  return rows;
}

// Lists the codes whose stress row this build lacks: none when TARNEX_X64 is defined, otherwise
// only "C17".
const std::vector<std::string>& stress_components_elsewhere() {
#if defined(TARNEX_X64)
  static const std::vector<std::string> codes;
#else
  static const std::vector<std::string> codes = {"C17"};
#endif
  return codes;
}

namespace {
// The stress components are ready before the program's own code runs.
const bool components_built = (stress_components(), true);
}  // namespace

}  // namespace kzp
