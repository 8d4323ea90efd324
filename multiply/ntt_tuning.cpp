/*
 * Implements the shared NTT tuning routines: the vector-entry parameter search, the error thrown
 * when no entry fits, the rounding-mode test, and the redundancy check of a finished product.
 */
#include "multiply/ntt_tuning.h"
#include <cfenv>
#include <string>
#if defined(TARNEX_X64)
#include <immintrin.h>
#endif
#include "platform/errors.h"

namespace kzp {

bool VST_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& vector) {
  return ntt_search_list(p, bits, vector.entries, vector.count, vst_capacity);
}

void ntt_no_parameters() {
  kz_exception e(std::string(), -4);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

bool ntt_rounds_to_nearest() {
#if defined(TARNEX_X64)
  // Bits 13 and 14 of MXCSR hold the SSE rounding control; both clear means round to nearest.
  return (_mm_getcsr() & 0x6000) == 0;
#else
  return std::fegetround() == FE_TONEAREST;
#endif
}

void ntt_check_redundancy(u64_t top, u64_t bound) {
  // Top equal to bound already fails the check.
  if (top < bound) return;
  print_error(std::string("Redundancy Check Failed:  ") + "Coefficient is too large.");
  // Only adds a hint; the code stays 1 either way.
  if (!ntt_rounds_to_nearest()) print_error("The FPU Control Word has been corrupted.");
  kz_exception e(std::string(), 1);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

}  // namespace kzp
