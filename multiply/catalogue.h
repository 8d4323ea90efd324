// The algorithm catalogue: the static multiplier object of an algorithm by its
// catalogue code, one object per algorithm, word size and storage, created on the
// first request.
//
// Codes: in memory "BKT", "FFT", "NTT32", "NTT64", "HNT", "VST", "C17"; over swap
// "NTT64", "HNT", "VST", "C17". A code matches only with the same bytes (case
// matters, no trimming); an unknown code is fatal ("Invalid Algorithm: " code).
// A known code whose algorithm this build does not contain answers null.
#pragma once
#include <string>
#include <vector>
#include "multiply/multiplier.h"
#include "platform/types.h"

namespace kzp {

const Multiplier32* get_multiplier_ram32(std::string code);
const Multiplier64* get_multiplier_ram64(std::string code);
const SwapMultiplier* get_multiplier_swap32(std::string code);
const SwapMultiplier* get_multiplier_swap64(std::string code);

// The components of the stress tester: every in-memory algorithm over 64-bit
// words, with what it stresses most.
enum : u64_t { STRESS_CPU = 1, STRESS_MEMORY = 2 };
struct StressComponent {
  const char* code;
  const char* display_name;
  const char* components;
  u64_t category;  // STRESS_CPU | STRESS_MEMORY
  // Null when this build does not contain the algorithm ("Unavailable").
  const Multiplier64* multiplier;
};
const std::vector<StressComponent>& stress_components();
// The codes of the components that only the other program has (corvo has no
// C17): named on the command line, they are said to be missing here.
const std::vector<std::string>& stress_components_elsewhere();

}  // namespace kzp
