/*
 * Turns each point's per-prime residues into signed 48-bit digit planes using exact 128-bit sums.
 * It returns the OR of any top digits outside their bound, and C17_check_redundancy turns a
 * nonzero result into an error.
 */
#include "multiply/c17/c17_recombine.h"
#include <immintrin.h>
#include <cmath>
#include <string>
#include "multiply/c17/c17_residue.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

u64_t C17_recombine(const C17_Entry* e, u32_t kb, u64_t P, const u64_t* res, s64_t* coefs) {
  const u32_t f = e->f, lanes = 4 * e->groups;
  u64_t top = 0;
  for (u64_t i = 0; i < P; i++) {
    const u64_t* y = res + lanes * i;
    double s = 0;
    for (u32_t j = 0; j < f; j++) s += (double)y[j] * e->recip[j];
    const s64_t q = (s64_t)std::nearbyint(s);
    __int128 acc = 0;
    for (u32_t d = 0; d < f; d++) {
      for (u32_t j = 0; j < f; j++) acc += (__int128)((c17_u128)y[j] * e->cofactor[j][d]);
      acc -= (__int128)q * (__int128)e->modulus[d];
      if (d + 1 < f) {
        // Lower digits stay in [0, 2^48); the arithmetic shift carries the rest, sign included,
        // into the next column.
        coefs[d * P + i] = (s64_t)(acc & (__int128)C17_MASK48);
        acc >>= 48;
      } else {
        const s64_t L = (s64_t)acc;
        coefs[d * P + i] = L;
        // Nonzero when L lies outside [-2^kb, 2^kb): with kb = 10, L = 1024 gives 2048 >> 11 = 1.
        top |= (u64_t)(L + ((s64_t)1 << kb)) >> (kb + 1);
      }
    }
  }
  return top;
}

void C17_check_redundancy(u64_t top) {
  if (top == 0) return;
  print_error(std::string("Redundancy Check Failed:  ") + "Coefficient is too large.");
  // Nonzero rounding-control bits in MXCSR would make the quotient's rounding differ from
  // round-to-nearest.
  if ((_mm_getcsr() & 0x6000) != 0) print_error("The FPU Control Word has been corrupted.");
  kz_exception e(std::string(), 1);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

}  // namespace kzp
